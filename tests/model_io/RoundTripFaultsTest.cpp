// Faults found by opening other programs' files, editing, saving and reading
// the result with other readers: each fixture is built here and shows one.
#include "ModelIOTestSupport.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/ModelFixtures.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QTransform>
#include <QUrl>

using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;
using modeliotest::ModelIOTest;

namespace {

using RoundTripFaultsTest = ModelIOTest;

// An A4 page with drawn content and one annotation of each kind people
// rotate pages with: a link, a square, free text, a text field holding
// "Ada Lovelace", a ticked check box and a note, each with its appearance.
QByteArray annotatedPage()
{
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve(), font = b.reserve();
    b.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const QByteArray fontRes = "<< /Font << /Helv " + QByteArray::number(font) + " 0 R >> >>";
    const int content = b.addStream("0.2 0.4 0.8 rg 40 720 200 80 re f 0.9 0.5 0.1 rg 400 60 150 100 re f\n"
                                    "BT /Helv 24 Tf 0 g 60 760 Td (Rotated page text) Tj ET\n");
    const auto appearance = [&](const QByteArray &ops, double w, double h) {
        return b.addStream(ops, "<< /Type /XObject /Subtype /Form /BBox [0 0 " + QByteArray::number(w) + ' '
                                    + QByteArray::number(h) + "] /Resources " + fontRes + " >>");
    };
    const QByteArray p = " /P " + QByteArray::number(page) + " 0 R";
    const int link = b.add("<< /Type /Annot /Subtype /Link /Rect [77 636 195 649] /Border [0 0 0]"
                           " /A << /S /URI /URI (https://example.org/) >>" + p + " >>");
    const int square = b.add("<< /Type /Annot /Subtype /Square /Rect [300 560 400 660] /C [1 0 0] /BS << /W 4 >>"
                             " /F 4 /AP << /N " + QByteArray::number(appearance("1 0 0 RG 4 w 2 2 96 96 re S", 100, 100))
                             + " 0 R >>" + p + " >>");
    const int freeText = b.add("<< /Type /Annot /Subtype /FreeText /Rect [60 400 260 440] /F 4"
                               " /DA (/Helv 14 Tf 0 0 1 rg) /Contents (Free words here) /AP << /N "
                               + QByteArray::number(appearance("1 1 0 rg 0 0 200 40 re f 0 0 1 rg BT /Helv 14 Tf 4 14 Td (Free words here) Tj ET",
                                                               200, 40))
                               + " 0 R >>" + p + " >>");
    const int field = b.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /F 4"
                            " /Rect [60 300 260 330] /DA (/Helv 14 Tf 0 g) /AP << /N "
                            + QByteArray::number(appearance("0.5 0.5 1 rg 0 0 200 30 re f /Tx BMC BT /Helv 14 Tf 0 g 4 9 Td (Ada Lovelace) Tj ET EMC",
                                                            200, 30))
                            + " 0 R >>" + p + " >>");
    const int box = b.add("<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /F 4"
                          " /Rect [60 200 80 220] /MK << /CA (4) >> /AP << /N << /Yes "
                          + QByteArray::number(appearance("0 0.6 0 rg 2 2 16 16 re f", 20, 20)) + " 0 R /Off "
                          + QByteArray::number(appearance("", 20, 20)) + " 0 R >> >>" + p + " >>");
    const int note = b.add("<< /Type /Annot /Subtype /Text /Rect [400 200 420 220] /F 4 /Contents (A note) /AP << /N "
                           + QByteArray::number(appearance("1 0.8 0 rg 0 0 20 20 re f", 20, 20)) + " 0 R >>" + p + " >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    b.set(page, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 595 842] /Contents " + ref(content)
                    + "/Resources " + fontRes + " /Annots [" + ref(link) + ref(square) + ref(freeText) + ref(field)
                    + ref(box) + ref(note) + "] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + "/AcroForm << /Fields [" + ref(field) + ref(box)
                       + "] /DA (/Helv 0 Tf 0 g) /DR " + fontRes + " >> >>");
    b.setRoot(catalog);
    return b.data();
}

QImage turned(const QImage &image, int degrees)
{
    return image.transformed(QTransform().rotate(degrees));
}

// How far the drawing of the saved page differs from the upright drawing
// turned clockwise by `degrees`, inside `rect` (PDF space of the upright
// page of height `pageHeight`): the share of pixels that differ there.
double mismatchAt(const QImage &saved, const QImage &upright, int degrees, const QRectF &rect, double pageHeight)
{
    const QRect inUpright = QRectF(rect.x(), pageHeight - rect.bottom(), rect.width(), rect.height()).toAlignedRect();
    const QTransform turn = QImage::trueMatrix(QTransform().rotate(degrees), upright.width(), upright.height());
    const QRect inSaved = turn.mapRect(QRectF(inUpright)).toAlignedRect();
    // Only differences of ink against no ink count: the readers smooth the
    // edges of turned glyphs a little differently.
    return ledrintest::imageMismatch(saved.copy(inSaved), turned(upright.copy(inUpright), degrees), 100);
}

} // namespace

// Rotating a page with annotations keeps /Rotate and leaves the annotations
// where they are in the page's own space, so every reader turns content and
// annotations together.
TEST_F(RoundTripFaultsTest, RotatedPageKeepsItsAnnotationsOnTheirContent)
{
    const QString source = write(QStringLiteral("annotated.pdf"), annotatedPage());
    const auto saveRotated = [&](int degrees) {
        std::unique_ptr<RZPDFDocument> document(open(source));
        EXPECT_TRUE(document);
        if (!document)
            return QByteArray();
        if (degrees)
            document->pageAtIndex(0)->setRotationAngle(degrees);
        platform::Error error;
        const QString saved = path(QStringLiteral("rotated%1.pdf").arg(degrees));
        EXPECT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedDescription().toStdString();
        return read(saved);
    };
    // The unrotated save is the reference: the same appearances, written the same way.
    const QByteArray upright = saveRotated(0);
    ASSERT_FALSE(upright.isEmpty());
    bool haveMutool = false, havePoppler = false;
    const QImage mutoolUpright = ledrintest::renderWithMutool(upright, 1, &haveMutool);
    const QImage popplerUpright = ledrintest::renderWithPoppler(upright, 1, &havePoppler);
    auto original = KWPDFDocument::initWithData(upright);
    ASSERT_TRUE(original);
    std::vector<QRectF> rects;
    for (const auto &annotation : original->pageAtIndex(0)->annotationImprints())
        rects.push_back(annotation->rect());
    ASSERT_EQ(rects.size(), 6u);
    // Each drawn annotation has enough ink that one missing from its place
    // shows far beyond the differences allowed below.
    if (haveMutool) {
        QImage blank(mutoolUpright.size(), mutoolUpright.format());
        blank.fill(Qt::white);
        for (size_t i = 1; i < rects.size(); ++i)
            EXPECT_GT(mismatchAt(mutoolUpright, blank, 0, rects[i], 842), 0.15) << "annotation " << i;
    }

    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const QByteArray saved = saveRotated(degrees);
        ASSERT_FALSE(saved.isEmpty());
        QString qpdfOutput;
        bool haveQpdf = false;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, {}, &haveQpdf, &qpdfOutput)) << qpdfOutput.toStdString();

        auto reopened = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->pageAtIndex(0)->rotationAngle(), degrees);
        const auto annotations = reopened->pageAtIndex(0)->annotationImprints();
        ASSERT_EQ(annotations.size(), rects.size());
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_EQ(annotations[i]->rect(), rects[i]) << i;

        // Both readers draw the page as the upright page turned clockwise,
        // each annotation on its own place (the link draws nothing).
        // Poppler keeps every note upright at its corner, as Acrobat does
        // (notes are treated as not rotating), so it is left out there.
        const struct {
            bool available;
            QImage upright, saved;
            size_t annotations;
            double allowed;   // Poppler places turned glyphs a pixel apart
        } readers[] = {{haveMutool, mutoolUpright, ledrintest::renderWithMutool(saved), rects.size(), 0.02},
                       {havePoppler, popplerUpright, ledrintest::renderWithPoppler(saved), rects.size() - 1, 0.06}};
        for (const auto &reader : readers) {
            if (!reader.available)
                continue;
            EXPECT_LT(ledrintest::imageMismatch(reader.saved, turned(reader.upright, degrees), 100), 0.005);
            for (size_t i = 1; i < reader.annotations; ++i)
                EXPECT_LT(mismatchAt(reader.saved, reader.upright, degrees, rects[i], 842), reader.allowed)
                    << "annotation " << i;
        }
        bool available = false;
        const QString drawnText = ledrintest::textWithMutool(saved, 1, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(drawnText.contains(QStringLiteral("Ada Lovelace"))) << drawnText.toStdString();
        EXPECT_TRUE(drawnText.contains(QStringLiteral("Free words here"))) << drawnText.toStdString();
        const QString pageText = ledrintest::textWithPoppler(saved, 1, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(pageText.contains(QStringLiteral("Rotated page text"))) << pageText.toStdString();
    }
}

// After a permission edit on an AES-256 file opened with the owner password
// alone, every later save failed (the user password was wanted and cannot be
// derived from the owner's). Both passwords are kept, the permission goes
// out, and later saves of other edits work.
TEST_F(RoundTripFaultsTest, PermissionEditOnAes256OpenedByTheOwnerSavesAgainAndAgain)
{
    const QByteArray source = PdfFixtureBuilder::encryptWithQpdf(modeliotest::pagesPdf(1), QStringLiteral("u"),
                                                                 QStringLiteral("o"), 256);
    if (source.isEmpty())
        FAIL() << "qpdf is needed to build the encrypted file";
    RZPDFDocumentReading::setScriptedPasswordSource([] { return QStringLiteral("o"); });
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("aes256.pdf"), source)));
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(); });
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->pdfDocument()->isOwner());
    document->setCanPrint(false);
    document->setCanCopy(false);
    const QString saved = path(QStringLiteral("saved.pdf"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_TRUE(modeltest::placePicture(document->pageAtIndex(0).get(), Qt::red, QRectF(50, 50 * round, 40, 40)));
        }
        platform::Error error;
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedDescription().toStdString();
        const QByteArray data = read(saved);
        QString output;
        bool available = false;
        const bool clean = PdfFixtureBuilder::qpdfCheck(data, QStringLiteral("u"), &available, &output);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(clean && !output.contains(QStringLiteral("WARNING"))) << output.toStdString();
        auto reopened = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(reopened);
        ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("u")));
        EXPECT_FALSE(reopened->isOwner());
        EXPECT_FALSE(reopened->canPrint());
        EXPECT_FALSE(reopened->canCopy());
        EXPECT_TRUE(reopened->canModify());
        EXPECT_EQ(reopened->pageAtIndex(0)->contentImprints().size(), size_t(round));
        ASSERT_TRUE(reopened->unlockWithPassword(QStringLiteral("o")));
        EXPECT_TRUE(reopened->isOwner());
    }
}

// Permission edits on a document without an owner password were taken, then
// dropped at save while the save reported success. Without an owner password
// they are not taken at all; once one is set they are written with it.
TEST_F(RoundTripFaultsTest, PermissionsNeedAnOwnerPasswordToBeTaken)
{
    std::unique_ptr<RZPDFDocument> document(open(write(QStringLiteral("plain.pdf"), modeliotest::pagesPdf(1))));
    ASSERT_TRUE(document);
    document->setCanPrint(false);
    EXPECT_TRUE(document->canUserPrint());
    EXPECT_FALSE(document->pdfDocument()->accessPermissionsChanged());
    EXPECT_FALSE(document->isDocumentEdited());

    // An owner password first: then the restriction is taken and written.
    ASSERT_TRUE(document->pdfDocument()->setUserPassword(QStringLiteral(""), QStringLiteral("o"), 0xFFFFFFFCu, false,
                                                         KWPDFEncryptionAES128, true, QString()));
    document->setCanPrint(false);
    EXPECT_FALSE(document->canUserPrint());
    platform::Error error;
    const QString saved = path(QStringLiteral("restricted.pdf"));
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                    platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    auto reopened = KWPDFDocument::initWithData(read(saved));
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isLocked());
    EXPECT_FALSE(reopened->canPrint());
    EXPECT_TRUE(reopened->unlockWithPassword(QStringLiteral("o")));
    EXPECT_TRUE(reopened->canPrint());
}
