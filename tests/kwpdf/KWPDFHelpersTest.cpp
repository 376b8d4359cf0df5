/*
 * Checks the small helpers around the PDF classes: font names, points and rectangles, relative
 * paths, the blank page resource, painted PDFs and the encryption of page objects. The first test
 * compares plain return values, while the others open a document and look at its pages. The
 * encryption test depends on order: the document must be unlocked before an object is added, and
 * each saved copy is opened afresh to see what was written.
 */
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFont.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFKit.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPainting.h"
#include "kwpdf/KWPDFURLs.h"
#include "support/PdfFixtureBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

TEST(KWPDFHelpers, FontNamesGeometryAndPaths)
{
    // Each pair is a font name and its regular form. A style after a hyphen or comma goes, as does
    // a subset prefix such as "ABCDEF+". Times-Italic becomes Times-Roman, not Times, and
    // Open-Sans stays whole because Sans is not a style.
    const std::pair<const char *, const char *> fonts[] = {
        {"Helvetica-BoldOblique", "Helvetica"}, {"Arial,Bold", "Arial"},       {"ABCDEF+Times-Italic", "Times-Roman"},
        {"Courier", "Courier"},                 {"MyFont-Regular", "MyFont"}, {"Zapfino", "Zapfino"},
        {"Open-Sans", "Open-Sans"},
    };
    for (const auto &[name, regular] : fonts)
        EXPECT_EQ(KWPDFFont::regularName(QString::fromLatin1(name)), QString::fromLatin1(regular)) << name;

    EXPECT_TRUE(KWPDFCGPointIsValid(QPointF(1, 2)));
    // One coordinate that is not finite, in either place, makes the whole point invalid.
    EXPECT_FALSE(KWPDFCGPointIsValid(QPointF(NAN, 2)));
    EXPECT_FALSE(KWPDFCGPointIsValid(QPointF(1, INFINITY)));
    // Points are taken four at a time, one group for each rectangle. The first group spans x 0 to
    // 5 and y 0 to 10; the second contains a NAN, and the ninth point completes no group.
    const QList<QRectF> rects = CGRectArrayFromNSPointArray(
        {{0, 10}, {5, 10}, {0, 0}, {5, 0}, {NAN, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 9}});
    ASSERT_EQ(rects.size(), 1);   // the invalid group and the trailing point are skipped
    EXPECT_EQ(rects[0], QRectF(0, 0, 5, 10));
    // The two corners may come in either order: 10, 20, 0, 5 gives the origin (0, 5), width 10 and
    // height 15. Too short an array gives a null rectangle.
    EXPECT_EQ(CGRectFromPDFArray(KWPDFMakeArray({KWPDFMakeInteger(10), KWPDFMakeInteger(20), KWPDFMakeReal(0), KWPDFMakeReal(5)})),
              QRectF(0, 5, 10, 15));
    EXPECT_TRUE(CGRectFromPDFArray(KWPDFMakeArray({KWPDFMakeInteger(1)})).isNull());

    // The second path is a file, so its folder, /a/b, is the starting point. A path that is
    // already relative comes back unchanged.
    EXPECT_EQ(kwpdfurl::pathStringRelativeToFileURL(QStringLiteral("/a/b/c/file.pdf"), QStringLiteral("/a/b/doc.pdf")),
              QStringLiteral("c/file.pdf"));
    EXPECT_EQ(kwpdfurl::pathStringRelativeToFileURL(QStringLiteral("/a/x.pdf"), QStringLiteral("/a/b/doc.pdf")),
              QStringLiteral("../x.pdf"));
    EXPECT_EQ(kwpdfurl::pathStringRelativeToFileURL(QStringLiteral("rel.pdf"), QStringLiteral("/a/doc.pdf")),
              QStringLiteral("rel.pdf"));
}

TEST(KWPDFHelpers, BlankPageResourceIsAOnePageDocument)
{
    const QString path = KWPDFURLForBundleResource(QStringLiteral("blankpage"), QStringLiteral("pdf"));
    ASSERT_FALSE(path.isEmpty());
    auto doc = KWPDFDocument::initWithURL(path);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1);
    // 612 by 792 points is US Letter.
    EXPECT_EQ(doc->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 612, 792));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(f.readAll()));
}

// A painted appearance keeps the size asked for, even one within a few points
// of a paper size or one in fractions of a point, and what is painted at its
// top left stays there.
TEST(KWPDFHelpers, PaintedPDFHasExactlyTheSizeAskedFor)
{
    // 596 x 841 lies one point away from A4 in each direction, and 613 x 791 one point from
    // Letter, so snapping to a paper size would be noticed.
    const QSizeF sizes[] = {{100, 37}, {596, 841}, {283, 416}, {613, 791}, {600.5, 401}, {40.25, 30.75}};
    for (const QSizeF &size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        const QByteArray pdf = kwpdf::paintedPDF(size, [](QPainter &p, const QRectF &bounds) {
            p.fillRect(QRectF(bounds.topLeft(), QSizeF(8, 8)), Qt::black);
        });
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(pdf));
        auto doc = KWPDFDocument::initWithData(pdf);
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageCount(), 1);
        const auto page = doc->pageAtIndex(0);
        EXPECT_EQ(page->mediaBox(), QRectF(QPointF(0, 0), size));
        const QImage image = page->image(1.0).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        // Alpha is tested as well as gray, because a fully transparent pixel may have gray 0 and
        // would otherwise pass for black.
        const auto inked = [&](int x, int y) {
            const QRgb px = image.pixel(x, y);
            return qAlpha(px) > 200 && qGray(px) < 60;
        };
        // The square covers 8 by 8 points at the top left, so (3, 3) lies inside and (12, 12)
        // outside. Ink near the bottom left would mean that the page was painted upside down.
        EXPECT_TRUE(inked(3, 3));
        EXPECT_FALSE(inked(12, 12));
        EXPECT_FALSE(inked(3, image.height() - 3));
    }
}

TEST(KWPDFHelpers, PageObjectsOfAnEncryptedDocumentStayEncrypted)
{
    const QByteArray plain = PdfFixtureBuilder().addTextPage(QStringLiteral("Secret page")).data();
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(plain, QStringLiteral("user"), QStringLiteral("owner"), 256);
    if (locked.isEmpty())
        FAIL() << "qpdf is not available";
    auto doc = KWPDFDocument::initWithData(locked);
    ASSERT_TRUE(doc);
    // Unlocked with the owner password here, while the saved copies are opened with the user
    // password, so both must survive the save.
    ASSERT_TRUE(doc->unlockWithPassword(QStringLiteral("owner")));
    auto object = KWPDFImprint::imprintWithData({}, QPointF(5, 5));
    object->setSize(QSizeF(30, 30));
    object->setDictionary({{QStringLiteral("secret"), QStringLiteral("private words")}});
    ASSERT_TRUE(doc->pageAtIndex(0)->addImprint(object));
    // Both ways of saving are tried, and the object's private text must not be readable in the
    // bytes of either.
    for (const QByteArray &saved : {doc->dataRepresentation(), doc->dataRepresentationForUpdatedDocument()}) {
        EXPECT_FALSE(saved.contains("private words"));
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, QStringLiteral("user")));
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        // The copy must ask for a password again; unlocking the source must not leave the saved
        // file open.
        EXPECT_TRUE(reread->isLocked());
        ASSERT_TRUE(reread->unlockWithPassword(QStringLiteral("user")));
        const auto objects = reread->pageAtIndex(0)->contentImprints();
        // The object is looked for among the page's content, not its annotations, and its text and
        // position must return intact after decryption.
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->dictionary().value(QStringLiteral("secret")), QStringLiteral("private words"));
        EXPECT_EQ(objects[0]->rect(), QRectF(5, 5, 30, 30));
    }
}
