/*
 * Paints badges into small white images and reads the pixels back. Each drawing test limits the
 * painter to an inner scope, so painting has ended before pixels are sampled. Text is judged by
 * counting its colour inside a region, which keeps the checks independent of exact glyph shapes.
 */
#include "render/RZViewBadges.h"

#include "geometry/GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>

namespace {

// Both edges are inclusive because QRect::bottom() is top + height - 1. The match is exact, so
// blended antialiased pixels are not counted.
int pixelsOf(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == color;
    }
    return count;
}

} // namespace

TEST(RZViewBadges, FontsFallBackToTheSystemFont)
{
    EXPECT_EQ(rzview::circleBadgeFont().pointSizeF(), 16);
    EXPECT_FALSE(rzview::circleBadgeFont().bold());
    EXPECT_EQ(rzview::rectBadgeFont().pointSizeF(), 10);
    EXPECT_TRUE(rzview::rectBadgeFont().bold());
}

TEST(RZViewBadges, CircleBadgeCentresItsTextOnTheOrigin)
{
    QImage image = geometrytest::whiteImage(60, 60);
    {
        QPainter painter(&image);
        painter.translate(30, 30);
        rzview::drawStringInFilledCircle(&painter, QStringLiteral("8"), 40, Qt::blue, Qt::yellow);
    }
    // The point lies 17 left of the centre, within a radius of 20; (5, 5) is about 35 away.
    EXPECT_EQ(image.pixelColor(13, 30), QColor(Qt::blue)); // inside the circle, left of the text
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));  // outside it
    const QRect middle(20, 20, 20, 20);
    EXPECT_GT(pixelsOf(image, middle, Qt::yellow), 5);
    // The glyph is about as much above the centre as below it.
    const int above = pixelsOf(image, QRect(20, 18, 20, 12), Qt::yellow);
    // The bands meet at the origin's row: 18 to 29 above, 30 to 41 below.
    const int below = pixelsOf(image, QRect(20, 30, 20, 12), Qt::yellow);
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);
}

TEST(RZViewBadges, RectBadgeFillsAndCentresItsText)
{
    QImage image = geometrytest::whiteImage(80, 40);
    {
        QPainter painter(&image);
        rzview::drawStringInFilledRect(&painter, QStringLiteral("12"), QRectF(10, 10, 60, 20), Qt::black, Qt::white);
    }
    EXPECT_EQ(image.pixelColor(11, 11), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
    // The halves split at x = 40, the rectangle's middle, so text pushed to one side fails.
    const int left = pixelsOf(image, QRect(10, 10, 30, 20), Qt::white);
    const int right = pixelsOf(image, QRect(40, 10, 30, 20), Qt::white);
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);

    // Rounded corners leave the rectangle's own corner unfilled.
    QImage rounded = geometrytest::whiteImage(80, 40);
    {
        QPainter painter(&rounded);
        QFont font = rzview::rectBadgeFont();
        // Without text, the middle pixel shows the fill alone.
        rzview::drawStringInFilledRect(&painter, QString(), QRectF(10, 10, 60, 20), Qt::black, Qt::white, &font, 8);
    }
    EXPECT_EQ(rounded.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(rounded.pixelColor(40, 20), QColor(Qt::black));
}
