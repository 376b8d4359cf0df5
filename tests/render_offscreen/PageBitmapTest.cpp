// Page bitmaps for recognition and export, and a page with objects drawn
// against a reference.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFPageBitmap.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace offscreentest;
using ledrintest::imageMismatch;

namespace {

// Puts a picture of one plain colour at the end of the page's object list, one pixel to the point.
// Null when the object can't be made or inserted.
RZPDFImprintPtr placePicture(RZPDFPage *page, const QColor &color, const QRectF &rect)
{
    QImage image(rect.size().toSize(), QImage::Format_RGB32);
    image.fill(color);
    const RZPDFImprintPtr object = RZPDFImprint::imprintWithImageRep(image, page);
    if (!object || !page->insertImprint(object, int(page->imprints().size())))
        return nullptr;
    // Page space is y-up, so the rectangle's topLeft() is its lower left corner here. QRectF(300,
    // 600, 100, 80) spans (300, 600) to (400, 680).
    object->setRectControlPointsOrigin(rect.topLeft(), rect.topLeft() + QPointF(rect.width(), rect.height()), 0);
    return object;
}

} // namespace

TEST(PageBitmap, SizeFollowsTheResolutionAndTheRecognitionLimit)
{
    struct Case {
        QSizeF page;
        float dpi;
        bool limit;
        QSize expected;
    };
    // A side is points / 72 * dpi, rounded up: 100.5 x 50.2 at 72 dpi gives 101 x 51. The limit
    // holds the width to 2550 and scales the height with it: 3300 x 2550 becomes 2550 x 1970.45,
    // so 1971. The portrait page keeps its height of 3300, as its width is just 2550.
    const Case cases[] = {
        {QSizeF(612, 792), 300, true, QSize(2550, 3300)},
        {QSizeF(792, 612), 300, true, QSize(2550, 1971)},
        {QSizeF(792, 612), 300, false, QSize(3300, 2550)},
        {QSizeF(100.5, 50.2), 72, false, QSize(101, 51)},
    };
    for (const Case &c : cases) {
        auto doc = pageDocument("", c.page);
        const QImage image = RZPDFPageBitmap::imageForKWPDFPageRetained(
            doc->pageAtIndex(0), QRectF(QPointF(0, 0), c.page), 32, {}, c.dpi, false, c.limit);
        EXPECT_EQ(image.size(), c.expected) << c.page.width() << " " << c.dpi;
    }
}

TEST(PageBitmap, EightBitsGiveGreyAndTheRestColourOnWhite)
{
    // The square lies at the page's lower left, which is rows 40 to 49 of the image: (5, 45) is
    // inside it and (40, 10) is on bare paper.
    auto doc = pageDocument("1 0 0 rg 0 0 10 10 re f\n", QSizeF(50, 50));
    const auto page = doc->pageAtIndex(0);
    const QImage grey = RZPDFPageBitmap::imageForKWPDFPageRetained(page, QRectF(0, 0, 50, 50), 8, {}, 72, false, true);
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(qGray(grey.pixel(40, 10)), 255);
    // Qt's qGray() weighs pure red as 255 * 11 / 32, about 87, hence a bound of 100 rather than
    // black.
    EXPECT_LT(qGray(grey.pixel(5, 45)), 100);
    const QImage colour = RZPDFPageBitmap::imageForKWPDFPageRetained(page, QRectF(0, 0, 50, 50), 32, {}, 72, false,
                                                                     true);
    EXPECT_EQ(colour.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(pixel(colour, 40, 10), QColor(Qt::white));
    EXPECT_TRUE(near(pixel(colour, 5, 45), QColor(255, 0, 0)));
    EXPECT_TRUE(RZPDFPageBitmap::imageForKWPDFPageRetained(nullptr, QRectF(0, 0, 50, 50), 8, {}, 72, false, true)
                    .isNull());
    // A resolution of zero has to give a null image, as a missing page does.
    EXPECT_TRUE(RZPDFPageBitmap::imageForKWPDFPageRetained(page, QRectF(0, 0, 50, 50), 8, {}, 0, false, true).isNull());
}

TEST(PageBitmap, APageWithObjectsMatchesItsReference)
{
    // Annotation flag 4 is Print and 2 is Hidden, so the second square, with 6, must leave no
    // magenta behind.
    auto document = openDocument(annotatedPdf(
        {{"/Subtype /Square /F 4 /C [0 0.6 0] /BS << /W 4 >>", "[20 300 120 400]"},
         {"/Subtype /Square /F 6 /C [1 0 1] /BS << /W 4 >>", "[300 300 400 400]"}},  // hidden
        "0 0 1 rg 50 500 200 100 re f\n"));
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    ASSERT_TRUE(placePicture(page.get(), QColor(255, 0, 0), QRectF(300, 600, 100, 80)));
    // Annotations are kept out of this list, yet the reference has the green frame: it must come
    // from the drawing of the page itself.
    RZPDFImprintList content;
    for (const auto &object : page->imprints())
        if (!object->isAnnotation())
            content.push_back(object);

    const QImage image = RZPDFPageBitmap::imageForKWPDFPageRetained(page->pdfPage(), page->bounds(), 32, content, 72,
                                                                    true, false);
    ASSERT_EQ(image.size(), QSize(612, 792));
    QImage reference(612, 792, QImage::Format_RGBA8888_Premultiplied);
    reference.fill(Qt::white);
    {
        // The block ends the painter before the image is compared. Rows are flipped by hand: a box
        // whose top is at y = 600 starts at row 792 - 600 = 192.
        QPainter p(&reference);
        p.fillRect(QRectF(50, 792 - 600, 200, 100), QColor(0, 0, 255));
        p.fillRect(QRectF(300, 792 - 680, 100, 80), QColor(255, 0, 0));
        p.setPen(QPen(QColor(0, 153, 0), 4));
        // The 4-unit pen straddles its path, so the path is inset by 2: 20..120 becomes 22..118,
        // 96 wide, and the outer edge falls on the annotation's /Rect.
        p.drawRect(QRectF(22, 792 - 398, 96, 96));
    }
    EXPECT_LT(imageMismatch(image, reference), 0.005);
}

TEST(PageBitmap, ATurnedPageIsDrawnAsShown)
{
    auto doc = pageDocument("0 0 1 rg 0 0 20 20 re f\n", QSizeF(200, 100), 90);
    const auto page = doc->pageAtIndex(0);
    // The area is given in the turned page's size, 100 x 200, not the 200 x 100 of its media box.
    const QImage image = RZPDFPageBitmap::imageForKWPDFPageRetained(page, QRectF(0, 0, 100, 200), 32, {}, 72, false,
                                                                    false);
    ASSERT_EQ(image.size(), QSize(100, 200));
    // The page's lower left shows at the top left once turned clockwise.
    EXPECT_TRUE(near(pixel(image, 5, 5), QColor(0, 0, 255)));
    // Without the turn the blue square would show in this corner.
    EXPECT_EQ(pixel(image, 5, 195), QColor(Qt::white));
    // The same as the engine draws the page.
    EXPECT_LT(imageMismatch(image, page->image(1, false)), 0.002);
}
