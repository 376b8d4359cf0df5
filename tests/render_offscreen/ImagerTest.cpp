// The page imager and the print renderers.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImager.h"
#include "render/RZPDFRenderer.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace offscreentest;
using ledrintest::PdfFixtureBuilder;

namespace {

// Page 0 keeps the builder's default size, which the bounds test shows to be 612 by 792, and has a
// red square from (0, 0) to (50, 50). Page 1 has no content and is 792 by 612, so a mixed-up index
// shows in the size.
QByteArray twoPages()
{
    PdfFixtureBuilder builder;
    PdfFixtureBuilder::Page portrait;
    portrait.content = "1 0 0 rg 0 0 50 50 re f\n";
    builder.addPage(portrait);
    PdfFixtureBuilder::Page landscape;
    landscape.size = QSizeF(792, 612);
    builder.addPage(landscape);
    return builder.data();
}

QImage transparentImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    // QImage leaves new pixels uninitialised, so this fill has to come before drawing. Alpha 0
    // then marks a pixel that nothing has painted.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST(PDFImager, NeedsADocumentItCanDraw)
{
    EXPECT_FALSE(RZPDFImager::imagerForDocument(nullptr));
    // The check is run for its third argument, which tells whether qpdf could be used at all. The
    // locked file below is made with the same tool, so a missing tool is reported here first.
    bool available = false;
    PdfFixtureBuilder::qpdfCheck(pagePdf(""), QString(), &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    const QByteArray locked = PdfFixtureBuilder::encryptWithQpdf(pagePdf(""), QStringLiteral("u"),
                                                                 QStringLiteral("o"), 128);
    auto doc = KWPDFDocument::initWithData(locked);
    // Without a document that is really locked, the refusal below would prove nothing about
    // locking.
    ASSERT_TRUE(doc && doc->isLocked());
    EXPECT_FALSE(RZPDFImager::imagerForDocument(doc));
    EXPECT_TRUE(RZPDFImager::imagerForDocument(KWPDFDocument::initWithData(twoPages())));
}

TEST(PDFImager, BoundsAreTheUnionOfTheCropBoxes)
{
    auto imager = RZPDFImager::imagerForDocument(KWPDFDocument::initWithData(twoPages()));
    ASSERT_TRUE(imager);
    EXPECT_EQ(imager->pageCount(), 2);
    EXPECT_EQ(imager->boundsOfPage(1), QRectF(0, 0, 792, 612));
    // The union can be larger than each page: 612 by 792 joined with 792 by 612 gives 792 by 792.
    EXPECT_EQ(imager->bounds(), QRectF(0, 0, 792, 792));
    // The imager is constructed directly here, not through imagerForDocument, and a document
    // without pages yields a zero rectangle.
    EXPECT_EQ(RZPDFImager(KWPDFDocument::emptyDocument()).bounds(), QRectF(0, 0, 0, 0));
}

TEST(PDFImager, AQuarterTurnKeepsThePageCentre)
{
    EXPECT_EQ(RZPDFImager::rotationAboutCenter(QSizeF(612, 792), 90).map(QPointF(306, 396)), QPointF(306, 396));
    auto imager = RZPDFImager::imagerForDocument(KWPDFDocument::initWithData(twoPages()));
    QImage image = transparentImage(800, 800);
    {
        // The inner scope destroys the canvas, and so finishes the painting, before the pixels are
        // read.
        auto canvas = RZCanvas::forImage(image, QRectF(0, 0, 800, 800));
        // The turn is counterclockwise about (306, 396). The square's centre (25, 25) lies (-281,
        // -371) from there, a quarter turn makes that (371, -281), and the sum is (677, 115).
        imager->drawPageRotatedBy(*canvas, 0, 90);
    }
    // The red square at the lower left, (25, 25), turns to (677, 115).
    EXPECT_TRUE(near(pixel(image, 677, 800 - 115), QColor(255, 0, 0)));
    // The turned page spans y from 90 to 702, so the square's old place is now off the page and
    // stays untouched.
    EXPECT_EQ(pixel(image, 25, 800 - 25).alpha(), 0);
}

TEST(PDFImager, OnlyTheScreenGetsAWhitePageBackground)
{
    auto document = KWPDFDocument::initWithData(twoPages());
    struct Case {
        RZCanvas::Target target;
        bool skip;
        int alpha;
    };
    // Skipping the background matters for the screen target alone; bitmap and print leave the
    // paper transparent without being asked.
    for (const Case &c : {Case{RZCanvas::Target::Screen, false, 255}, Case{RZCanvas::Target::Screen, true, 0},
                          Case{RZCanvas::Target::Bitmap, false, 0}, Case{RZCanvas::Target::Print, false, 0}}) {
        QImage image = transparentImage(100, 100);
        QPainter painter(&image);
        // The canvas is built on the test's own painter so that the target can be chosen, which
        // means the page-to-image transform has to be set by hand.
        painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 100, 100), QSizeF(100, 100)));
        RZCanvas canvas(painter, c.target);
        RZPDFImager imager(document);
        imager.setSkipDrawingPageBackground(c.skip);
        imager.drawPageRotatedBy(canvas, 0, 0);
        painter.end();
        // Pixel (80, 20) is page point (80, 80), on the page but outside the red square, so its
        // alpha comes from the background alone. The red at (10, 10) must appear in each case.
        EXPECT_EQ(pixel(image, 80, 20).alpha(), c.alpha) << int(c.target);
        EXPECT_TRUE(near(pixel(image, 10, 90), QColor(255, 0, 0)));
    }
}

TEST(PDFImager, FullDrawingMovesTheCropBoxAndClipsToIt)
{
    // The crop box starts at (100, 100). The blue square sits just inside that corner, and the red
    // one ends where the crop box begins.
    auto document = pageDocument("0 0 1 rg 100 100 20 20 re f 1 0 0 rg 0 0 100 100 re f\n", QSizeF(300, 300), 0,
                                 QRectF(100, 100, 100, 100));
    ASSERT_TRUE(document);
    QImage image = transparentImage(100, 100);
    {
        auto canvas = RZCanvas::forImage(image, QRectF(0, 0, 100, 100));
        // The last argument moves the crop box's corner to the origin, so blue from (100, 100)
        // lands at (0, 0) and shows at page point (5, 5).
        RZPDFImager(document).drawPageRotatedByApplyTranslation(*canvas, 0, 0, true);
    }
    EXPECT_TRUE(near(pixel(image, 5, 95), QColor(0, 0, 255)));
    // The red outside the crop box stays out even though it lies in the area.
    QImage unmoved = transparentImage(200, 200);
    {
        auto canvas = RZCanvas::forImage(unmoved, QRectF(0, 0, 200, 200));
        RZPDFImager(document).drawPageRotatedBy(*canvas, 0, 0);
    }
    // Row 150 of 200 is page y 50, inside the red square but outside the crop box.
    EXPECT_EQ(pixel(unmoved, 50, 150).alpha(), 0);
    EXPECT_TRUE(near(pixel(unmoved, 105, 95), QColor(0, 0, 255)));
}

TEST(PDFImager, AlphaIsLeftSetOnlyBelowOne)
{
    auto document = KWPDFDocument::initWithData(twoPages());
    RZPDFImager imager(document);
    for (float alpha : {1.0f, 0.5f}) {
        QImage image = transparentImage(10, 10);
        auto canvas = RZCanvas::forImage(image, QRectF(0, 0, 10, 10));
        imager.drawPageAlpha(*canvas, 0, alpha);
        // The opacity outlasts the call: after drawing at 0.5, whatever a caller paints next on
        // this canvas is half transparent too, unless it resets the opacity.
        EXPECT_EQ(canvas->painter().opacity(), alpha);
        // Releasing the canvas ends its painter, so the image is complete when the pixel is read.
        canvas.reset();
        EXPECT_NEAR(pixel(image, 5, 5).alpha(), int(255 * alpha), 2);
    }
}

TEST(PDFRenderer, ObjectsMakeOnePrintPageAndPagesOneEach)
{
    auto document = openDocument(twoPages() /* two pages */);
    ASSERT_TRUE(document);
    RZPDFRenderer renderer(QRectF(0, 0, 612, 792));
    int location = 0, length = 0;
    auto a = std::make_shared<RZPDFImprint>();
    a->setControlPointsNoSideEffects({{0, 0}, {0, 10}, {20, 10}, {20, 0}});
    // The second object has no control points and must not stretch the print page, which stays at
    // the first object's 20 by 10 and ignores the rectangle given to the constructor.
    renderer.setImprints({a, std::make_shared<RZPDFImprint>()});
    ASSERT_TRUE(renderer.knowsPageRange(&location, &length));
    EXPECT_EQ(location, 1);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(renderer.rectForPage(1), QRectF(0, 0, 20, 10));

    const RZPDFPageList pages = {document->pageAtIndex(0), document->pageAtIndex(1), document->pageAtIndex(0)};
    // Pages take over from the objects set earlier, so the count is 3 and not 4. A page listed
    // twice is printed twice.
    renderer.setPages(pages);
    renderer.knowsPageRange(&location, &length);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(renderer.rectForPage(2), QRectF(0, 0, 792, 612));
    // Print pages count from 1, so page 2 is index 1, and numbers on both sides of the range 1 to
    // 3 give an empty rectangle.
    EXPECT_EQ(renderer.rectForPage(4), QRectF(0, 0, 0, 0));
    EXPECT_EQ(renderer.rectForPage(0), QRectF(0, 0, 0, 0));
}

TEST(PDFRenderer, APageGoesToPdfWithItsTextAndObjects)
{
    auto document = openDocument(pagePdf(PdfFixtureBuilder::textOp(QStringLiteral("Page words"), 20, 150),
                                         QSizeF(200, 200)));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    auto object = RZPDFImprint::imprintWithImageRep(picture, page.get());
    ASSERT_TRUE(object && page->insertImprint(object, 0));
    // The picture covers x 100 to 130 and y 20 to 50. Its middle, (115, 35), is row 165 of the
    // 200-row rendering checked below.
    object->setRectControlPointsOrigin(QPointF(100, 20), QPointF(130, 50), 0);

    for (bool withObjects : {true, false}) {
        RZPDFRenderer renderer(page->bounds());
        renderer.setPages({page});
        renderer.setDrawImprints(withObjects);
        const QByteArray pdf = renderer.dataWithPDFInsideRect(page->bounds());
        // Extracting the words shows that the page went into the PDF as text and not as a bitmap,
        // with or without its objects.
        EXPECT_TRUE(pageText(pdf).contains(QStringLiteral("Page words")));
        const QImage image = renderPdf(pdf);
        EXPECT_EQ(near(pixel(image, 115, 165), QColor(0, 160, 0), 12), withObjects);
    }
}
