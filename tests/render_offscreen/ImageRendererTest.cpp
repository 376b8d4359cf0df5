// The image renderer's sources and options, drawn into bitmaps and PDF.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "graphics/RZStrokeSource.h"
#include "text/RZTextFrame.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTextDocument>

#include <cmath>

using namespace offscreentest;

namespace {

const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

// A stroke object that records how it was asked to draw.
class RecordingStroke : public RZStrokeSource {
public:
    // Public so that a test can give the source another extent, such as one without height.
    QRectF box = QRectF(0, 0, 50, 50);
    int draws = 0;
    float lineScale = 0;
    QRectF strokeBounds() const override { return box; }
    // The paths and width are ignored, so the extent a test sees is the box it set.
    QRectF boundsForPaths(const RZBezierPathList &, float) const override { return box; }
    void drawInternal(RZCanvas &canvas, const RZBezierPathList &, float scale) override
    {
        // The count tells a skipped source from one drawn out of view; the scale kept is that of
        // the latest call.
        ++draws;
        lineScale = scale;
        canvas.painter().fillRect(box, blue);
    }
};

// A bitmap whose top half is red and bottom half blue (rows from the top).
QImage redOverBlue()
{
    // Rows 0 to 4 are red and 5 to 9 blue, so a vertical flip shows in the colour near the top.
    QImage image(10, 10, QImage::Format_RGBA8888);
    image.fill(blue);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, red);
    return image;
}

// The view points at the document, so the document is declared first: it is built before the view
// and destroyed after it.
struct TextFixture {
    QTextDocument text;
    RZTextFrame view{&text};
    TextFixture()
    {
        text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        text.setPlainText(QStringLiteral("Boxed"));
        view.setFrame(QRectF(0, 0, 100, 40));
    }
};

// Rows (from the top) holding a non-transparent, non-white pixel.
std::pair<int, int> inkRows(const QImage &image)
{
    // Both stay -1 when no row holds ink, so a caller must check for that before comparing rows.
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Yellow has a grey value of 215 and does not count as ink, while pure red has 87 and
            // does. The alpha limit drops faint edge pixels.
            if (c.alpha() > 60 && qGray(c.rgb()) < 200) {
                if (first < 0)
                    first = y;
                last = y;
                // One such pixel settles the row.
                break;
            }
        }
    return {first, last};
}

} // namespace

TEST(ImageRenderer, WithoutASourceNothingIsDrawn)
{
    RZPDFImageRenderer renderer(QRectF(0, 0, 60, 40));
    // Both colours are set so that a fill or border drawn without a source would show up as ink.
    renderer.setColor(red);
    renderer.setFillColor(blue);
    const QImage image = renderer.imageOfRect(QRectF(0, 0, 60, 40), 1);
    ASSERT_EQ(image.size(), QSize(60, 40));
    EXPECT_EQ(inkPixels(image), 0);
    const QByteArray pdf = renderer.dataWithPDFInsideRect(QRectF(0, 0, 60, 40));
    EXPECT_EQ(inkPixels(renderPdf(pdf)), 0);
}

TEST(ImageRenderer, PageModeDrawsTheWholePageOrShiftsTheClipToTheOrigin)
{
    auto document = openDocument(pagePdf("1 0 0 rg 100 100 20 20 re f\n", QSizeF(200, 200)));
    ASSERT_TRUE(document);
    // Only the raw pointer is kept, so the document has to keep the page alive through both
    // blocks.
    RZPDFPage *page = document->pageAtIndex(0).get();
    {
        RZPDFImageRenderer renderer(QRectF(0, 0, 400, 400));
        renderer.setRZPDFPage(page->pdfPage(), 2, nullptr);
        const QImage image = renderer.imageOfRect(QRectF(0, 0, 400, 400), 1);
        // Page y runs up and bitmap rows run down: 115 · 2 = 230 from the bottom is row 400 - 230
        // = 170. The second sample is page x 95, left of the square, which starts at 100.
        EXPECT_TRUE(near(pixel(image, 210, 170), red));   // page (105, 115) at scale 2
        EXPECT_EQ(pixel(image, 190, 170).alpha(), 0);     // no background off screen
    }
    {
        RZPDFImageRenderer renderer(QRectF(0, 0, 50, 50));
        renderer.setRZPDFPage(page->pdfPage(), 1, nullptr);
        renderer.setClipRect(QRectF(100, 100, 50, 50));
        const QImage image = renderer.imageOfRect(QRectF(0, 0, 50, 50), 1);
        // Row 45 is 5 above the bottom, so the sample is page point (105, 105). The next one is
        // page x 125, past the square's right edge at 120.
        EXPECT_TRUE(near(pixel(image, 5, 45), red));      // the clip's origin is at (0, 0)
        EXPECT_EQ(pixel(image, 25, 45).alpha(), 0);
    }
}

TEST(ImageRenderer, CropBoxAndRotationMoveTheCropBoxOriginBeforeTurning)
{
    auto doc = pageDocument("", QSizeF(300, 400), 90, QRectF(10, 20, 200, 100));
    ASSERT_TRUE(doc);
    const auto page = doc->pageAtIndex(0);
    const QTransform t = RZPDFImageRenderer::transformForDrawing(*page, false);
    const QTransform turn = KWPDFPage::pageTransformForRotation(270, page->mediaBox(), page->cropBox());
    // In a QTransform product the left factor applies first, so the shift acts on the turned page.
    // A quarter turn swaps the axes, which is why the crop origin (10, 20) comes back as (-20,
    // -10).
    EXPECT_EQ(t, turn * QTransform::fromTranslate(-20, -10));
    // The turned crop box lands on the origin, upright.
    EXPECT_EQ(t.mapRect(page->croppedMediaBox()), QRectF(0, 0, 100, 200));
    // With the flag set, the same shift is applied with the opposite signs.
    EXPECT_EQ(RZPDFImageRenderer::transformForDrawing(*page, true), turn * QTransform::fromTranslate(20, 10));

    // Without a rotation the axes are not swapped, and the crop origin is simply subtracted.
    auto plain = pageDocument("", QSizeF(300, 400), 0, QRectF(10, 20, 200, 100));
    EXPECT_EQ(RZPDFImageRenderer::transformForDrawing(*plain->pageAtIndex(0), false),
              QTransform::fromTranslate(-10, -20));
}

TEST(ImageRenderer, ImagesFlipForANegativeHeightAndTakeTheColoursAlpha)
{
    struct Case {
        QSizeF imaged;
        QPointF origin;
        QColor color;
        QColor top;
        int alpha;
    };
    // A height of -100 from origin y = 100 covers the same square as the first case but upside
    // down, so blue ends up on top. In the last case the colour lends only its alpha: the red
    // stays red.
    const Case cases[] = {
        {QSizeF(100, 100), QPointF(0, 0), QColor(), red, 255},
        {QSizeF(100, -100), QPointF(0, 100), QColor(), blue, 255},
        {QSizeF(100, 100), QPointF(0, 0), QColor(0, 0, 0, 128), red, 128},
    };
    for (const Case &c : cases) {
        RZPDFImageRenderer renderer(QRectF(0, 0, 100, 100));
        renderer.setImageRep(redOverBlue(), c.origin);
        renderer.setImagedSize(c.imaged);
        if (c.color.isValid())
            renderer.setColor(c.color);
        // ARGB32 is not premultiplied, so half-transparent red keeps its full red channel.
        const QImage image = renderer.imageOfRect(QRectF(0, 0, 100, 100), 1).convertToFormat(QImage::Format_ARGB32);
        // Ten source rows cover 100 output rows, so row 10 is well inside the upper half.
        const QColor top = pixel(image, 50, 10);
        EXPECT_NEAR(top.alpha(), c.alpha, 3);
        // The colour is compared without its alpha, which was checked on its own above.
        EXPECT_TRUE(near(QColor(top.red(), top.green(), top.blue()), c.top, 12)) << top.name().toStdString();
    }
}

TEST(ImageRenderer, APdfImageKeepsItsOwnSizeWithoutScalingAndStaysVector)
{
    const auto square = pageDocument("0 0 1 rg 0 0 40 40 re f BT /F1 8 Tf 2 20 Td (Inside) Tj ET\n", QSizeF(40, 40));
    ASSERT_TRUE(square);
    RZPDFImageRenderer own(QRectF(0, 0, 100, 100));
    own.setPDFImage(square, QPointF(10, 10));
    own.setDoScale(false);
    QImage image = own.imageOfRect(QRectF(0, 0, 100, 100), 1);
    // Unscaled at (10, 10), the square covers 10 to 50 on both axes. Row 88 is 12 above the bottom
    // and so inside it, while x = 60 is beyond it.
    EXPECT_TRUE(near(pixel(image, 12, 88), blue));
    EXPECT_EQ(pixel(image, 60, 30).alpha(), 0);

    RZPDFImageRenderer scaled(QRectF(0, 0, 100, 100));
    scaled.setPDFImage(square, QPointF(10, 10));
    scaled.setImagedSize(QSizeF(80, 80));
    image = scaled.imageOfRect(QRectF(0, 0, 100, 100), 1);
    // Scaled to 80, the square reaches 90 on both axes, so this point, 85 across and 85 up, is
    // covered only if the scaling took place.
    EXPECT_TRUE(near(pixel(image, 85, 15), blue));

    const QByteArray pdf = scaled.dataWithPDFInsideRect(QRectF(0, 0, 100, 100));
    // Text that can be extracted, with no image object in the file, shows that the page was not
    // turned into a bitmap on the way.
    EXPECT_TRUE(pageText(pdf).contains(QStringLiteral("Inside")));
    EXPECT_EQ(imageObjectCount(pdf), 0);
}

TEST(ImageRenderer, StrokeLineScaleFollowsTheTransform)
{
    // Moves and turns keep the width; a scale is undone.
    EXPECT_FLOAT_EQ(RZPDFImageRenderer::lineScaleForTransform(std::nullopt), 1.0f);
    EXPECT_FLOAT_EQ(RZPDFImageRenderer::lineScaleForTransform(QTransform::fromTranslate(3, 4)), 1.0f);
    EXPECT_FLOAT_EQ(RZPDFImageRenderer::lineScaleForTransform(QTransform().rotate(30)), 1.0f);
    // Doubling the drawing would double the line width, so the factor is 1 / 2.
    EXPECT_FLOAT_EQ(RZPDFImageRenderer::lineScaleForTransform(QTransform::fromScale(2, 2)), 0.5f);

    RecordingStroke stroke;
    RZPDFImageRenderer renderer(QRectF(0, 0, 100, 100));
    // The renderer gets a plain pointer, so the stroke is declared first and outlives it.
    renderer.setStroke(&stroke, nullptr, QPointF(0, 0));
    renderer.setTransform(QTransform::fromScale(2, 2));
    renderer.setImagedSize(QSizeF(50, 50));
    const QImage image = renderer.imageOfRect(QRectF(0, 0, 100, 100), 1);
    EXPECT_EQ(stroke.draws, 1);
    EXPECT_FLOAT_EQ(stroke.lineScale, 0.5f);
    // The 50 × 50 box doubled by the transform fills the whole image, so even this far corner is
    // covered.
    EXPECT_TRUE(near(pixel(image, 90, 10), blue));
}

TEST(ImageRenderer, ASourceWithoutExtentIsNotScaled)
{
    RecordingStroke flat;
    // With a height of 0 there is no factor that could stretch the box to a given size.
    flat.box = QRectF(0, 0, 50, 0);
    RZPDFImageRenderer renderer(QRectF(0, 0, 100, 100));
    renderer.setStroke(&flat, nullptr, QPointF(0, 0));
    renderer.imageOfRect(QRectF(0, 0, 100, 100), 1);
    EXPECT_EQ(flat.draws, 0);
    // The same renderer then draws the source once scaling is off, so it was the scaling that held
    // it back.
    renderer.setDoScale(false);
    renderer.imageOfRect(QRectF(0, 0, 100, 100), 1);
    EXPECT_EQ(flat.draws, 1);
}

TEST(ImageRenderer, CloudOutlineNeedsAColourAndAWidth)
{
    struct Case {
        QColor color;
        qint64 width;
        bool ink;
    };
    // The first two cases each lack one of the two requirements, the third has both.
    for (const Case &c : {Case{red, 0, false}, Case{QColor(), 2, false}, Case{red, 2, true}}) {
        QImage image(100, 100, QImage::Format_RGBA8888_Premultiplied);
        // A new QImage has undefined contents, so it has to be cleared before ink is counted.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RZPDFImageRenderer::drawCloudOutline(painter, QRectF(10, 10, 80, 80), c.color, QColor(), c.width);
        painter.end();
        EXPECT_EQ(inkPixels(image) > 0, c.ink) << c.width;
    }
}

TEST(ImageRenderer, TextBoxesGetFillBorderAndUprightText)
{
    struct Case {
        qint64 cloud;
        float strokeWidth;
        QList<qreal> pattern;
        bool filled;
        bool solidBorder;
        bool dashedBorder;
    };
    // Only a pattern with at least two entries, a dash and a gap, gives a dashed border here. The
    // cloud case expects neither border flag, so its top row must be almost free of red.
    const Case cases[] = {
        {0, 2, {}, true, true, false},
        {1, 0, {}, false, false, false},        // a cloud without width: no fill, no border
        {0, 2, {3}, true, true, false},          // one dash entry: solid
        {0, 2, {4, 4}, true, false, true},
    };
    for (const Case &c : cases) {
        // The renderer points into this fixture, so each case builds its own and declares it
        // before the renderer.
        TextFixture text;
        RZPDFImageRenderer renderer(QRectF(0, 0, 100, 40));
        renderer.setTextView(&text.view, QPointF(0, 0), QPointF(0, 0));
        renderer.setColor(red);
        renderer.setFillColor(QColor(255, 255, 0));
        renderer.setStrokeWidth(c.strokeWidth);
        renderer.setPatternArray(c.pattern);
        renderer.setCloudOutline(c.cloud);
        const QImage image = renderer.imageOfRect(QRectF(0, 0, 100, 40), 1);
        EXPECT_EQ(near(pixel(image, 50, 20), QColor(255, 255, 0)), c.filled) << c.cloud;
        int redOnTopRow = 0;
        for (int x = 0; x < 100; ++x)
            redOnTopRow += near(pixel(image, x, 0), red, 30) ? 1 : 0;
        // Two pixels are allowed to miss at the corners.
        EXPECT_EQ(redOnTopRow >= 98, c.solidBorder) << redOnTopRow;
        // Equal dashes and gaps colour about half of the row, near 50 of 100 pixels; the limits
        // leave room for blended dash ends.
        EXPECT_EQ(redOnTopRow > 30 && redOnTopRow < 70, c.dashedBorder) << redOnTopRow;
        // The text starts at the top of the box.
        QImage inner = image.copy(4, 4, 92, 32);
        // The copy leaves out the outer 4 pixels because the red border would count as ink, while
        // the yellow fill does not.
        const auto rows = inkRows(inner);
        // Text that was not drawn gives -1 and fails here.
        EXPECT_GE(rows.first, 0);
        EXPECT_LT(rows.first, 12);
    }
    TextFixture text;
    RZPDFImageRenderer renderer(QRectF(0, 0, 100, 40));
    renderer.setTextView(&text.view, QPointF(0, 0), QPointF(0, 0));
    // The string is found only if it was written to the PDF as text rather than as an outline or a
    // picture.
    EXPECT_TRUE(pageText(renderer.dataWithPDFInsideRect(QRectF(0, 0, 100, 40))).contains(QStringLiteral("Boxed")));
}

TEST(ImageRenderer, RecognisedStringsGoToTheirRectanglesOverThePage)
{
    auto doc = pageDocument("0 0 1 rg 0 0 200 100 re f\n", QSizeF(200, 100));
    ASSERT_TRUE(doc);
    const auto page = doc->pageAtIndex(0);
    QTextDocument words;
    words.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    words.setPlainText(QStringLiteral("Seen"));
    RZPDFImageRenderer renderer(QRectF(0, 0, 200, 100));
    // The first string has no rectangle and takes the default place; the second goes where its
    // rectangle says.
    renderer.setStringsAndRects({{QTextDocumentFragment(&words), std::nullopt},
                                 {QTextDocumentFragment(&words), QRectF(120, 60, 50, 20)}},
                                page);
    const QByteArray pdf = renderer.dataWithPDFInsideRect(QRectF(0, 0, 200, 100));
    // Both copies must be extractable, and neither they nor the page may become an image.
    EXPECT_EQ(pageText(pdf).count(QStringLiteral("Seen")), 2);
    EXPECT_EQ(imageObjectCount(pdf), 0);

    const QImage image = renderer.imageOfRect(QRectF(0, 0, 200, 100), 1);
    // This point lies between the two strings, so it shows the page underneath.
    EXPECT_TRUE(near(pixel(image, 100, 50), blue));
    // The string without a rectangle sits at the lower left.
    int dark = 0;
    // The blue page has a grey value of 39, so a limit of 20 counts the dark text alone.
    for (int y = 80; y < 100; ++y)
        for (int x = 0; x < 40; ++x)
            dark += qGray(image.pixel(x, y)) < 20 ? 1 : 0;
    EXPECT_GT(dark, 5);
}
