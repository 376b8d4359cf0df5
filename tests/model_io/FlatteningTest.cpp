// Flattened copies, mailed flattened copies, page bitmaps and rectangle
// copies through the off-screen document renderer the application installs.
#include "ModelIOTestSupport.h"

#include "app/CompositionRoot.h"
#include "model/ModelFixtures.h"
#include "model/ModelTestSupport.h"
#include "render_offscreen/OffscreenFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentExport.h"
#include "model/RZPDFDocumentRenderer.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "platform/DocumentController.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFOffscreenDocumentRenderer.h"
#include "render/RZPDFRenderer.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "support/HiddenLayerPage.h"
#include "support/ImageCompare.h"
#include "support/OtherReaders.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

using ledrin::CompositionRoot;

using modeliotest::ModelIOTest;
using platform::Error;

namespace {

const QColor blue(0, 0, 255);
const QColor green(0, 255, 0);
const QColor red(255, 0, 0);

class FlatteningTest : public ModelIOTest {
protected:
    void SetUp() override
    {
        ModelIOTest::SetUp();
        // As at start-up: the off-screen renderer is installed.
        platform::DocumentController controller;
        CompositionRoot::install(&controller);
        ASSERT_TRUE(dynamic_cast<RZPDFOffscreenDocumentRenderer *>(&RZPDFDocumentRenderer::shared()));
    }
    void TearDown() override
    {
        RZPDFDocumentRenderer::setShared(nullptr);
        RZPDFDocumentExport::setMailProgram(QString());
        ModelIOTest::TearDown();
    }

    // A program that writes its arguments, one a line, into `record`.
    QString fakeMailer(const QString &record) const
    {
        const QString program = write(QStringLiteral("xdg-email"),
                                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                          + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '"
                                          + record.toUtf8() + "'\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    }
};

// One Letter page with text, a printing square annotation (green), a hidden
// one and one not to be viewed but printing (both magenta), a blue picture
// and a red stroke.
std::unique_ptr<RZPDFDocument> objectsDocument()
{
    const QByteArray square = "0 0 50 50 re f";
    auto document = offscreentest::openDocument(offscreentest::annotatedPdf(
        {{"/Subtype /Square /F 4", "[100 100 150 150]", "0 1 0 rg " + square},
         {"/Subtype /Square /F 6", "[200 100 250 150]", "1 0 1 rg " + square},
         {"/Subtype /Square /F 36", "[300 100 350 150]", "1 0 1 rg " + square}},
        "BT /F1 24 Tf 72 700 Td (Flat text) Tj ET"));
    if (!document)
        return nullptr;
    const RZPDFPagePtr page = document->pageAtIndex(0);
    if (!modeltest::placePicture(page.get(), blue, QRectF(200, 680, 50, 40)))
        return nullptr;
    auto stroke = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    stroke->stillBeingInitialized();
    stroke->setColor(red);
    stroke->setStrokeWidthF(6);
    RZBezierPath path;
    path.moveTo(QPointF(100, 400));
    path.lineTo(QPointF(400, 400));
    stroke->setBezierPath(path);
    stroke->setBeingInitialized(false);
    stroke->sizeToFit();
    if (!page->insertImprint(stroke, int(page->imprints().size())))
        return nullptr;
    return document;
}

// The page as the screen shows it: its content and its objects by the
// screen's rules, at one pixel per point.
QImage screenImage(const RZPDFPagePtr &page)
{
    const QRectF bounds = page->bounds();
    QImage image(bounds.size().toSize(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(RZCanvas::transformForArea(bounds, bounds.size()));
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    RZPDFRenderer::drawPage(canvas, page->pdfPage(), page->imprints());
    return image;
}

TEST_F(FlatteningTest, AFlattenedCopyShowsThePageAsOnScreenAndKeepsItsText)
{
    auto document = objectsDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QString target = path(QStringLiteral("flat.pdf"));
    std::vector<int> progress;
    Error error;
    ASSERT_TRUE(document->exports().flattenToURL(
        target,
        [&](int done) {
            progress.push_back(done);
            return true;
        },
        &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(progress, std::vector<int>{1});

    const QByteArray flat = read(target);
    const QImage drawn = offscreentest::renderPdf(flat);
    const QImage screen = screenImage(page);
    ASSERT_EQ(drawn.size(), QSize(612, 792));
    EXPECT_LT(ledrintest::imageMismatch(drawn, screen), 0.003);
    // Objects hidden on screen are left out, even one that would print.
    EXPECT_TRUE(offscreentest::near(offscreentest::pixel(drawn, 125, 792 - 125), green));
    EXPECT_EQ(offscreentest::pixel(drawn, 225, 792 - 125), QColor(Qt::white));
    EXPECT_EQ(offscreentest::pixel(drawn, 325, 792 - 125), QColor(Qt::white));
    EXPECT_TRUE(offscreentest::near(offscreentest::pixel(drawn, 225, 792 - 700), blue));
    EXPECT_TRUE(offscreentest::near(offscreentest::pixel(drawn, 250, 792 - 400), red));
    // The page content stays text and the stroke stays a path: the picture
    // is the only image in the file.
    EXPECT_TRUE(offscreentest::pageText(flat).contains(QStringLiteral("Flat text")));
    EXPECT_EQ(offscreentest::imageObjectCount(flat), 1);
    // Nothing is left to edit: the copy holds no annotations.
    auto reopened = modeltest::openDocument(flat);
    ASSERT_TRUE(reopened);
    for (const RZPDFImprintPtr &object : reopened->pageAtIndex(0)->imprints())
        EXPECT_FALSE(object->isAnnotation());

    // Page bitmaps show the objects the same way.
    const QImage bitmap = document->exports().imageDataForPage(page, 72, 32);
    EXPECT_LT(ledrintest::imageMismatch(bitmap.convertToFormat(screen.format()), screen), 0.003);
}

// A layer that is off by default stays out of sight in every copy drawn of
// the page, as in the window: the flattened copy and a rectangle copied as
// PDF neither show nor hold what it hides, and the page pictures of an
// export (and of the TIFF image) have nothing where it would be drawn.
TEST_F(FlatteningTest, ALayerThatIsOffIsLeftOutOfTheCopiesAndPicturesOfThePage)
{
    auto document = modeltest::openDocument(ledrintest::HiddenLayerPage::pdf());
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QString target = path(QStringLiteral("layered-flat.pdf"));
    ASSERT_TRUE(document->exports().flattenToURL(target));
    const std::pair<const char *, QByteArray> copies[] = {
        {"flattened copy", read(target)},
        {"rectangle copy", document->exports().PDFdataInRect(page->bounds(), true, page)},
    };
    for (const auto &[name, copy] : copies) {
        SCOPED_TRACE(name);
        const QString text = ledrintest::textWithPoppler(copy);
        const QByteArray bytes = ledrintest::uncompressedWithQpdf(copy);
        ASSERT_FALSE(bytes.isEmpty());
        for (const QString &word : ledrintest::HiddenLayerPage::hiddenWords()) {
            EXPECT_FALSE(text.contains(word)) << word.toStdString();
            EXPECT_FALSE(bytes.contains(word.toLatin1())) << word.toStdString();
        }
        for (const QString &word : ledrintest::HiddenLayerPage::shownWords())
            EXPECT_TRUE(text.contains(word)) << word.toStdString();
    }
    const QImage picture = document->exports().imageDataForPage(page, 72, 32);
    ASSERT_EQ(picture.size(), QSize(612, 792));
    for (const QRectF &area : ledrintest::HiddenLayerPage::shownAreas())
        EXPECT_GT(ledrintest::HiddenLayerPage::darkPixels(picture, area), 0) << area.x() << "," << area.y();
    for (const QRectF &area : ledrintest::HiddenLayerPage::hiddenAreas())
        EXPECT_EQ(ledrintest::HiddenLayerPage::darkPixels(picture, area), 0) << area.x() << "," << area.y();
}

TEST_F(FlatteningTest, EveryPageIsFlattenedInOrderAndAStoppedCopyWritesNothing)
{
    auto document = modeltest::openDocument(modeliotest::pagesPdf(3));
    ASSERT_TRUE(document);
    const QString target = write(QStringLiteral("flat.pdf"), "what was here");
    std::vector<int> progress;
    Error error;
    EXPECT_FALSE(document->exports().flattenToURL(
        target,
        [&](int done) {
            progress.push_back(done);
            return done < 2;
        },
        &error));
    EXPECT_EQ(progress, (std::vector<int>{1, 2}));
    EXPECT_EQ(error.code(), Error::UserCancelled);
    EXPECT_EQ(read(target), QByteArray("what was here"));

    ASSERT_TRUE(document->exports().flattenToURL(target));
    const QByteArray flat = read(target);
    ASSERT_EQ(KWPDFDocument::initWithData(flat)->pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(offscreentest::pageText(flat, i).contains(QStringLiteral("Page %1").arg(i + 1)));
}

TEST_F(FlatteningTest, AFlattenedCopyIsMailedWhenTheDocumentMayBePrinted)
{
    const QString record = path(QStringLiteral("arguments.txt"));
    RZPDFDocumentExport::setMailProgram(fakeMailer(record));
    auto document = objectsDocument();
    ASSERT_TRUE(document);
    Error error;
    ASSERT_TRUE(document->exports().mailFlattenedDocument(&error)) << error.localizedDescription().toStdString();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(record).size() > 0; }));
    const QStringList arguments = QString::fromUtf8(read(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(arguments.size(), 2);
    EXPECT_EQ(arguments[0], QStringLiteral("--attach"));
    const QByteArray mailed = read(arguments[1]);
    EXPECT_TRUE(offscreentest::pageText(mailed).contains(QStringLiteral("Flat text")));
    EXPECT_TRUE(offscreentest::near(offscreentest::pixel(offscreentest::renderPdf(mailed), 250, 792 - 400), red));

    const QByteArray restricted = modeltest::restrictedPdf(QStringLiteral("--print=none"));
    if (restricted.isEmpty())
        FAIL() << "qpdf is not installed";
    QFile::remove(record);
    auto locked = modeltest::openDocument(restricted);
    ASSERT_TRUE(locked);
    EXPECT_FALSE(locked->exports().mailFlattenedDocument(&error));
    EXPECT_EQ(error.code(), Error::FileReadNoPermission);
    EXPECT_EQ(error.domain(), RZPDFDocumentExportErrorDomain);
    EXPECT_TRUE(locked->exports().temporaryFolders().isEmpty());
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(FlatteningTest, ARectangleOfAPageIsCopiedWithItsObjects)
{
    auto document = objectsDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const QRectF rect(50, 650, 300, 100);
    // The picture at (200, 680) shows at (150, 30) of the copy: rows 30 to
    // 70 from its top.
    const auto pictureShown = [](const QByteArray &pdf) {
        return offscreentest::near(offscreentest::pixel(offscreentest::renderPdf(pdf), 175, 50), blue);
    };

    const QByteArray withObjects = document->exports().PDFdataInRect(rect, true, page);
    const auto copy = KWPDFDocument::initWithData(withObjects);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->pageCount(), 1);
    EXPECT_EQ(copy->pageAtIndex(0)->mediaBox(), QRectF(0, 0, 300, 100));
    EXPECT_TRUE(offscreentest::pageText(withObjects).contains(QStringLiteral("Flat text")));
    EXPECT_TRUE(pictureShown(withObjects));
    const QByteArray contentOnly = document->exports().PDFdataInRect(rect, false, page);
    EXPECT_TRUE(offscreentest::pageText(contentOnly).contains(QStringLiteral("Flat text")));
    EXPECT_FALSE(pictureShown(contentOnly));

    // A document copy takes the content and puts copies of the objects back,
    // moved with the rectangle.
    std::unique_ptr<RZPDFDocument> copied = document->exports().documentCopyWithPages({page}, &rect);
    ASSERT_EQ(copied->pageCount(), 1);
    const RZPDFPagePtr copiedPage = copied->pageAtIndex(0);
    EXPECT_EQ(copiedPage->bounds(), QRectF(0, 0, 300, 100));
    QRectF picture;
    for (const RZPDFImprintPtr &object : copiedPage->imprints())
        if (object->kind() == RZPDFImprint::Kind::Image)
            picture = object->drawnBounds();
    EXPECT_EQ(picture, QRectF(150, 30, 50, 40));
    copiedPage->pdfPage()->prepareForSelection();
    EXPECT_TRUE(copiedPage->pdfPage()->pageString().contains(QStringLiteral("Flat text")));
    EXPECT_TRUE(copied->pageListIsConsistent());
}

} // namespace
