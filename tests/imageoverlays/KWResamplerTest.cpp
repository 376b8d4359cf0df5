/*
 * Runs KWResampler::resampleImprint() on painted pictures and checks pixel size, bit depth and
 * size in points. picture() and grey() make the sources with their resolution set, and points()
 * turns pixels and resolution back into a size on paper. The other tests cover what comes back
 * unchanged or null, and how the two 1-bit codes differ.
 */
#include "graphics/KWResampler.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// At 300 dots per inch: 600 x 400 pixels are 144 x 96 points.
QImage picture(QImage::Format format, int w = 600, int h = 400)
{
    QImage image(w, h, format);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, w / 2, h), QColor(30, 30, 30));
    painter.fillRect(QRect(w / 2, 0, w / 4, h), QColor(200, 60, 60));
    painter.end();
    // 300 / 0.0254 is 11811.02, stored as the whole number 11811.
    image.setDotsPerMeterX(int(300 / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(300 / 0.0254 + 0.5));
    return image;
}

QImage grey(bool transparentCorner)
{
    QImage image = picture(QImage::Format_Grayscale8);
    if (!transparentCorner)
        return image;
    // Grayscale8 has no alpha, so the picture needs another format before a pixel can be made
    // transparent.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return image;
}

QSizeF points(const QImage &image)
{
    return QSizeF(image.width() / (image.dotsPerMeterX() * 0.0254) * 72,
                  image.height() / (image.dotsPerMeterY() * 0.0254) * 72);
}

} // namespace

TEST(KWResampler, SizesDepthsAndPointSizesFollowTheTable)
{
    const QImage colour = picture(QImage::Format_RGB32);
    const QImage mono = picture(QImage::Format_RGB32).convertToFormat(QImage::Format_Mono);
    // The expected size is the source times dpi / max, never enlarged: 400 x 100 / 300 = 133.3
    // gives 133. Code 0 keeps the depth, 1 asks for grey, 2 and 3 for one bit. At 1 / 10000 the
    // width would be 0.06 pixels, so the size stays.
    struct Case {
        const char *what;
        QImage source;
        int dpi, max, code;
        bool engineGrey;
        QSize size;
        int depth;
    } cases[] = {
        {"halved", colour, 150, 300, 0, false, QSize(300, 200), 32},
        {"a third, rounded", colour, 100, 300, 0, false, QSize(200, 133), 32},
        {"never upsampled", colour, 600, 300, 0, false, QSize(600, 400), 32},
        {"same size, 1 bit", colour, 300, 300, 2, false, QSize(600, 400), 1},
        {"same size, dithered", colour, 300, 300, 3, false, QSize(600, 400), 1},
        {"same size, grey", colour, 300, 300, 1, false, QSize(600, 400), 8},
        {"1 bit stays 1 bit", mono, 150, 300, 0, false, QSize(300, 200), 1},
        {"1 bit is never grey", mono, 150, 300, 1, false, QSize(300, 200), 1},
        {"grey stays grey", grey(false), 150, 300, 0, true, QSize(300, 200), 8},
        {"grey with holes is RGBA", grey(true), 150, 300, 0, true, QSize(300, 200), 32},
        // Nothing empty comes back: the size is kept instead.
        {"no pixel left", colour, 1, 10000, 0, false, QSize(600, 400), 32},
        {"no resolution", colour, 0, 300, 2, false, QSize(600, 400), 1},
        {"below zero", colour, -5, 300, 0, false, QSize(600, 400), 32},
    };
    for (const Case &c : cases) {
        const QImage out = KWResampler::resampleImprint(c.source, c.dpi, c.max, c.code, c.engineGrey);
        ASSERT_FALSE(out.isNull()) << c.what;
        EXPECT_EQ(out.size(), c.size) << c.what;
        EXPECT_EQ(out.depth(), c.depth) << c.what;
        // The resolution has to shrink along with the pixels. Rounding costs a little: 133 pixels
        // at 100 dpi are 95.8 points instead of 96, within the half point allowed.
        EXPECT_NEAR(points(out).width(), points(c.source).width(), 0.5) << c.what;
        EXPECT_NEAR(points(out).height(), points(c.source).height(), 0.5) << c.what;
    }
}

TEST(KWResampler, KeepingTheDepthAtFullResolutionGivesTheObjectsOwnBitmap)
{
    const QImage colour = picture(QImage::Format_RGB32);
    // Equal cache keys mean the same shared pixel data, not merely equal pixels.
    EXPECT_EQ(KWResampler::resampleImprint(colour, 300, 300, 0, false).cacheKey(), colour.cacheKey());
    EXPECT_TRUE(KWResampler::resampleImprint(QImage(), 150, 300, 2, false).isNull());
}

TEST(KWResampler, ThresholdIsFlatWhereDitheringMixes)
{
    // Grey 110 lies below the middle, so a threshold turns all 40 x 40 = 1600 pixels black.
    // Dithering blackens about (255 - 110) / 255, or 57 percent, some 910 pixels.
    QImage midGrey(40, 40, QImage::Format_Grayscale8);
    midGrey.fill(QColor(110, 110, 110));
    const auto blacks = [](const QImage &image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    EXPECT_EQ(blacks(KWResampler::resampleImprint(midGrey, 300, 300, 2, true)), 1600);
    const int dithered = blacks(KWResampler::resampleImprint(midGrey, 300, 300, 3, true));
    EXPECT_GT(dithered, 600);
    EXPECT_LT(dithered, 1400);
}
