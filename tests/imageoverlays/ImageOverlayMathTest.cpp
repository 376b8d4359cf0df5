// The numbers of the image bars: resolution, description and depth
// choices of the resample bar, the crop of a picture, and the straighten,
// exposure and contrast filters.
#include <gtest/gtest.h>

#include "imageoverlays/RZImageOverlayMath.h"

#include <QColor>
#include <QPainter>

#include <cmath>

namespace {

using Math = RZImageOverlayMath;

TEST(ImageOverlayMath, ResolutionAndLabel)
{
    // A scanned A4 page at 300 dpi, and the same pixels in half the box.
    EXPECT_EQ(Math::ppi(2480, 3508, QSizeF(595.2, 841.92)), 300);
    EXPECT_EQ(Math::ppi(2480, 3508, QSizeF(1190.4, 1683.84)), 150);
    // Different resolutions each way: their quadratic mean.
    EXPECT_EQ(Math::ppi(200, 100, QSizeF(72, 72)), 158);
    EXPECT_EQ(Math::ppi(10, 10, QSizeF(0, 72)), 0);

    Math::ImageFacts colour{2480, 3508, 8, false, qint64(1.4 * 1048576)};
    EXPECT_EQ(Math::label(colour, 300), QStringLiteral("(2480,3508) 300 dpi 8 bits per component, color 1.4M"));
    Math::ImageFacts bitmap{100, 50, 1, true, 5000};
    EXPECT_EQ(Math::label(bitmap, 72), QStringLiteral("(100,50) 72 dpi 1 bit per component 4K"));
}

TEST(ImageOverlayMath, DepthChoicesFollowTheImage)
{
    struct Case {
        const char *what;
        Math::ImageFacts facts;
        std::array<bool, 4> enabled;
        int selected;
        bool jpeg;
    };
    const Case cases[] = {
        {"colour", {10, 10, 8, false, 0}, {true, true, true, true}, 0, true},
        {"grey", {10, 10, 8, true, 0}, {false, true, true, true}, 1, true},
        {"4-bit grey", {10, 10, 4, true, 0}, {false, true, true, true}, 2, false},
        {"1 bit", {10, 10, 1, true, 0}, {false, false, false, false}, 2, false},
    };
    for (const Case &c : cases) {
        const Math::DepthChoices choices = Math::depthChoices(c.facts);
        EXPECT_EQ(choices.enabled, c.enabled) << c.what;
        EXPECT_EQ(choices.selected, c.selected) << c.what;
        EXPECT_EQ(choices.jpegShown, c.jpeg) << c.what;
    }
    EXPECT_TRUE(Math::jpegShownForDepth(0));
    EXPECT_TRUE(Math::jpegShownForDepth(1));
    EXPECT_FALSE(Math::jpegShownForDepth(2));
    EXPECT_FALSE(Math::jpegShownForDepth(3));
}

TEST(ImageOverlayMath, CropKeepsThePartAndItsResolution)
{
    const QRectF box(50, 60, 200, 100);
    const QSize pixels(1000, 500);

    // The rectangle still on the whole object: nothing moves.
    const Math::Crop same = Math::crop(box, box, pixels, false);
    ASSERT_TRUE(same.valid);
    EXPECT_EQ(same.pixels, pixels);
    EXPECT_EQ(same.bounds, box);

    // The left half: 500 x 500 pixels in the left half of the box.
    const QRectF left(50, 60, 100, 100);
    const Math::Crop half = Math::crop(box, left, pixels, false);
    ASSERT_TRUE(half.valid);
    EXPECT_EQ(half.pixels, QSize(500, 500));
    EXPECT_EQ(half.sourcePixels, QRectF(0, 0, 500, 500));
    EXPECT_EQ(half.bounds, left);
    EXPECT_EQ(half.fraction, QRectF(0, 0, 0.5, 1));
    // Scaled to fit: r = max(0.5, 1) = 1, so 100 x 100 centred.
    const Math::Crop fit = Math::crop(box, left, pixels, true);
    EXPECT_EQ(fit.bounds, QRectF(100, 60, 100, 100));
    // A top strip (page y up) is the first rows of the pixels.
    const Math::Crop top = Math::crop(box, QRectF(50, 110, 200, 50), pixels, false);
    EXPECT_EQ(top.sourcePixels, QRectF(0, 0, 1000, 250));
    // A quarter scaled to fit grows to fill the box.
    const Math::Crop quarter = Math::crop(box, QRectF(50, 60, 100, 50), pixels, true);
    EXPECT_EQ(quarter.bounds, box);

    // No area on the object: nothing to store.
    EXPECT_FALSE(Math::crop(box, QRectF(300, 300, 40, 40), pixels, false).valid);
    EXPECT_FALSE(Math::crop(box, QRectF(50, 60, 0, 100), pixels, false).valid);
    // Less than a pixel wide.
    EXPECT_FALSE(Math::crop(box, QRectF(50, 60, 0.1, 100), pixels, false).valid);
    // A vector picture needs only an area.
    EXPECT_TRUE(Math::crop(box, QRectF(50, 60, 0.1, 100), QSize(), false).valid);
}

TEST(ImageOverlayMath, CroppedBitmapHoldsTheChosenPixels)
{
    QImage source(4, 2, QImage::Format_RGB32);
    source.fill(Qt::red);
    source.setPixel(2, 0, qRgb(0, 0, 255));
    source.setPixel(3, 1, qRgb(0, 255, 0));
    // The right half of a 40 x 20 point box.
    const Math::Crop crop = Math::crop(QRectF(0, 0, 40, 20), QRectF(20, 0, 20, 20), source.size(), false);
    const QImage out = Math::cropImage(source, crop);
    ASSERT_EQ(out.size(), QSize(2, 2));
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(255, 0, 0));
}

int greyAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y));
}

TEST(ImageOverlayMath, ContrastFactorLowersBelowZero)
{
    EXPECT_FLOAT_EQ(Math::contrastFactor(0), 1);
    EXPECT_FLOAT_EQ(Math::contrastFactor(1), 4);
    EXPECT_FLOAT_EQ(Math::contrastFactor(-1), 0.25f);
    EXPECT_LT(Math::contrastFactor(-0.5f), 1);
}

TEST(ImageOverlayMath, NeutralValuesGiveTheSameImage)
{
    QImage bits(16, 8, QImage::Format_Mono);
    bits.fill(0);
    const QImage same = Math::straighten(bits, 0, 0, 0);
    EXPECT_EQ(same.cacheKey(), bits.cacheKey());
    // A 1-bit image stays 1 bit when changed too.
    EXPECT_EQ(Math::straighten(bits, 0.5f, 0, 0).depth(), 1);
}

TEST(ImageOverlayMath, ExposureAndContrast)
{
    QImage grey(4, 4, QImage::Format_RGB32);
    grey.fill(QColor(60, 60, 60));
    // +3 EV is eight times the light, -3 EV an eighth (linear values).
    const auto linear = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const int up = greyAt(Math::straighten(grey, 0, 1, 0), 1, 1);
    const int down = greyAt(Math::straighten(grey, 0, -1, 0), 1, 1);
    EXPECT_NEAR(linear(up) / linear(60), 8, 0.4);
    EXPECT_NEAR(linear(60) / linear(down), 8, 0.8);

    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(110, 110, 110));
    two.setPixel(1, 0, qRgb(140, 140, 140));
    const auto spread = [&](float c) {
        const QImage out = Math::straighten(two, 0, 0, c);
        return greyAt(out, 1, 0) - greyAt(out, 0, 0);
    };
    EXPECT_NEAR(spread(1), 4 * 30, 2);
    // Negative values lower the contrast: a quarter at -1.
    EXPECT_NEAR(spread(-1), 30 / 4.0, 1.5);
    EXPECT_LT(spread(-0.5f), 30);
}

TEST(ImageOverlayMath, SkewTurnsClockwiseWithEdgeColours)
{
    // A black bar across the middle of a white image, with a red top edge.
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 45, 200, 10), Qt::black);
    painter.fillRect(QRect(0, 0, 200, 2), Qt::red);
    painter.end();
    const QImage out = Math::straighten(image, 1, 0, 0);
    EXPECT_EQ(out.size(), image.size());
    // 5 degrees clockwise: the bar goes down on the right, up on the left
    // (pixel rows run down): 80 pixels from the centre is 7 rows.
    EXPECT_LT(greyAt(out, 180, 57), 80);
    EXPECT_GT(greyAt(out, 180, 43), 200);
    EXPECT_LT(greyAt(out, 20, 43), 80);
    // The corner left uncovered at the top right takes the red of the edge,
    // not transparency or black.
    const QRgb corner = out.pixel(199, 0);
    EXPECT_EQ(qAlpha(corner), 255);
    EXPECT_GT(qRed(corner), 200);
    EXPECT_LT(qGreen(corner), 60);
}

} // namespace
