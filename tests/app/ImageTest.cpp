/*
 * Checks tinting, template drawing and template colours on tiny images made in code, so that
 * single pixels can be compared with known values.
 */
#include "foundation/RZImage.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QPainter>

namespace {

QImage fourPixels()
{
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255)); // white
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));       // black
    image.setPixel(2, 0, qRgba(128, 128, 128, 255)); // mid grey
    image.setPixel(3, 0, qRgba(255, 255, 255, 0));   // transparent
    return image;
}

} // namespace

TEST(RZImage, TintMultipliesTheGreyByTheColour)
{
    const QImage tinted = rzimage::imageTintedWithColor(fourPixels(), QColor(255, 0, 0));
    ASSERT_EQ(tinted.size(), QSize(4, 1));
    // Full white times the tint gives the tint itself, and black stays black whatever the tint.
    EXPECT_EQ(tinted.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(tinted.pixel(1, 0), qRgba(0, 0, 0, 255));
    const QRgb mid = tinted.pixel(2, 0);
    EXPECT_GT(qRed(mid), 128);  // the 0.75 monochrome lightens mid-tones
    EXPECT_LT(qRed(mid), 255);
    EXPECT_EQ(qGreen(mid), 0);
    EXPECT_EQ(qAlpha(tinted.pixel(3, 0)), 0); // the shape is kept

    const QImage blue = rzimage::imageTintedWithColor(fourPixels(), QColor(0, 0, 255));
    EXPECT_EQ(blue.pixel(0, 0), qRgba(0, 0, 255, 255));
}

TEST(RZImage, TintWithoutColourIsAnEqualCopy)
{
    const QImage image = fourPixels();
    const QImage copy = rzimage::imageTintedWithColor(image, QColor());
    EXPECT_EQ(copy, image);
    // Different buffers show a deep copy. constBits is used because bits would detach, which would
    // part even a shared image.
    EXPECT_NE(copy.constBits(), image.constBits());
}

TEST(RZImage, TemplateDrawingFillsOnlyTheShape)
{
    // Left half an opaque black square, right half transparent.
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the icon is finished before it is drawn.
    QPainter(&icon).fillRect(0, 0, 4, 8, Qt::black);

    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setPen(Qt::green);
    // 8 pixels are scaled to 16, so the square covers x 0 to 7 on the canvas. The samples at 2 and
    // 13 stay clear of the edge at 8, where smoothing could mix colours. The icon's black must not
    // show, since its shape alone counts.
    rzimage::drawAsTemplateInRect(icon, &p, QRectF(0, 0, 16, 16), QColor(255, 0, 0));
    EXPECT_EQ(p.pen().color(), QColor(Qt::green)); // state restored
    EXPECT_EQ(p.opacity(), 1.0);
    p.end();

    EXPECT_EQ(canvas.pixel(2, 8), qRgb(255, 0, 0));      // inside the shape: the colour
    EXPECT_EQ(canvas.pixel(13, 8), qRgb(255, 255, 255)); // outside: untouched
}

TEST(RZImage, TemplateColourFromFlags)
{
    const struct {
        bool activated, enabled, selected;
        float r, g, b, a;
    } cases[] = {
        {true, true, true, 0.0f, 0.55f, 0.98f, 1.0f},
        {false, true, true, 0.5f, 0.75f, 0.98f, 1.0f},
        {true, true, false, 0.33f, 0.33f, 0.33f, 1.0f},
        {false, false, false, 0.66f, 0.66f, 0.66f, 0.2f},
    };
    for (const auto &c : cases) {
        const QColor color = rzimage::templateColor(c.activated, c.enabled, c.selected);
        // 0.005 is wider than one step of an 8-bit channel, 1 / 255 or about 0.0039, so rounding
        // to such a step doesn't fail the test.
        EXPECT_NEAR(color.redF(), c.r, 0.005);
        EXPECT_NEAR(color.greenF(), c.g, 0.005);
        EXPECT_NEAR(color.blueF(), c.b, 0.005);
        EXPECT_NEAR(color.alphaF(), c.a, 0.005);
    }
}
