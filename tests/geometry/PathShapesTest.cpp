/*
 * Checks the outlines built for rounded rectangles, selections, squiggles and cloud borders, the
 * handles drawn while editing, and the passing of line attributes to a painter. Shapes are
 * compared by element count, end points and bounds, so both the geometry and the order of elements
 * are fixed. The dash tests follow a pattern from style number to stored lengths to the pen, where
 * QPen wants lengths in units of the line width.
 */
#include "geometry/RZPathDash.h"
#include "geometry/RZPathQuartz.h"
#include "geometry/RZPathShapes.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

using geometrytest::near;
using ElementType = RZBezierPath::ElementType;

TEST(RZPathShapes, RoundRectFillsItsRectCounterClockwise)
{
    const RZBezierPath path = rzpath::bezierPathWithRoundRectInRect(QRectF(10, 20, 100, 50), 8);
    EXPECT_TRUE(near(path.bounds(), QRectF(10, 20, 100, 50)));
    // The outline starts on the left side, one radius above the lower corner: 20 + 8 = 28.
    EXPECT_TRUE(near(path.elementAt(0).points[0], {10, 28}));
    EXPECT_EQ(path.elements().last().type, ElementType::ClosePath);
    EXPECT_GT(geometrytest::signedArea(path), 0);
    // Corners are cut: the rectangle's own corner is outside.
    EXPECT_FALSE(path.containsPoint({10.5, 20.5}));
    EXPECT_TRUE(path.containsPoint({60, 45}));
}

TEST(RZPathShapes, SegmentOutlineReachesIntegerStretchBeyondTheEnds)
{
    // In each case the bounds reach beyond the segment by the whole part of the stretch plus one:
    // 2.0 and 2.5 both give 3, and 0.5 gives 1. Swapping the ends gives the same bounds.
    const struct {
        QPointF from, to;
        float stretch;
        QRectF bounds;
    } cases[] = {
        {{0, 0}, {10, 0}, 2.0f, {-3, -3, 16, 6}},
        {{10, 0}, {0, 0}, 2.0f, {-3, -3, 16, 6}},
        {{0, 0}, {10, 0}, 2.5f, {-3, -3, 16, 6}}, // n = 3, not 3.5
        {{0, 0}, {0, 10}, 1.0f, {-2, -2, 4, 14}},
        {{5, 5}, {0, 0}, 0.5f, {-1, -1, 7, 7}},
    };
    for (const auto &c : cases) {
        const RZBezierPath outline = rzpath::bezierPathSelectingLine(c.from, c.to, c.stretch);
        // The path outline test below counts on these five elements for each segment.
        EXPECT_EQ(outline.elementCount(), 5);
        EXPECT_TRUE(near(outline.bounds(), c.bounds)) << c.stretch;
        EXPECT_TRUE(outline.containsPoint((c.from + c.to) / 2));
    }
    // A rectangle grows by 1.5 on each side for the same stretch of 2, not by the 3 used for a
    // segment.
    EXPECT_EQ(rzpath::selectingRect(QRectF(0, 0, 10, 10), 2), QRectF(-1.5, -1.5, 13, 13));
}

TEST(RZPathShapes, PathSelectionOutlineCoversEverySegmentAndTheClose)
{
    RZBezierPath triangle = geometrytest::polyline({{0, 0}, {100, 0}, {100, 100}});
    triangle.closePath();
    const RZBezierPath outline = rzpath::bezierPathSelectingPath(triangle);
    // Two lines and the close give three outlines of five elements.
    EXPECT_EQ(outline.elementCount(), 3 * 5);
    EXPECT_TRUE(outline.containsPoint({50, 1}));
    EXPECT_TRUE(outline.containsPoint({99, 50}));
    EXPECT_TRUE(outline.containsPoint({50, 51})); // on the closing diagonal
    // Inside the triangle but far from its sides: the segments are outlined, the area is not
    // covered.
    EXPECT_FALSE(outline.containsPoint({70, 30}));
}

TEST(RZPathShapes, SquiggleWaveCounts)
{
    // A wave is added only while more than one step of 3 remains. Length 9 stops after two waves
    // with exactly 3 left, and length 3 gets none.
    const struct {
        qreal length;
        int waves;
    } cases[] = {{10, 3}, {9, 2}, {3, 0}, {2, 0}, {3.5, 1}};
    for (const auto &c : cases) {
        RZBezierPath path;
        path.moveTo({0, 0});
        rzpath::squiggleToPoint(path, {c.length, 0}, 3);
        // The opening move is not a wave.
        EXPECT_EQ(path.elementCount() - 1, c.waves) << c.length;
        // The path ends after its last whole wave, short of the point asked for.
        EXPECT_TRUE(near(path.currentPoint(), {3.0 * c.waves, 0})) << c.length;
    }

    RZBezierPath path;
    path.moveTo({0, 0});
    rzpath::squiggleToPoint(path, {10, 0}, 3);
    // Waves alternate sides a third of the step above and below the line,
    // with their control points over the middle of each step.
    EXPECT_TRUE(near(path.elementAt(1).points[0], {1.5, 1}));
    EXPECT_TRUE(near(path.elementAt(2).points[0], {4.5, -1}));
    EXPECT_TRUE(near(path.elementAt(3).points[1], {7.5, 1}));

    // Sloped and vertical segments step along the segment and alternate too.
    RZBezierPath up;
    up.moveTo({0, 0});
    rzpath::squiggleToPoint(up, {0, 10}, 3);
    ASSERT_EQ(up.elementCount(), 4);
    EXPECT_TRUE(near(up.currentPoint(), {0, 9}));
    // Which side the first wave takes is left open for a vertical segment; only the change of side
    // is checked.
    const qreal first = up.elementAt(1).points[0].x(), second = up.elementAt(2).points[0].x();
    EXPECT_NEAR(std::abs(first), 1, 1e-5);
    EXPECT_NEAR(first, -second, 1e-5);
}

TEST(RZPathShapes, CloudBorderScallopEnds)
{
    const RZBezierPath cloud = rzpath::bezierCloudWithRect(QRectF(0, 0, 200, 100), 7, 0);
    std::vector<QPointF> expected;
    expected.push_back({0, 10.5});  // start
    expected.push_back({10.5, 0});  // lower-left corner
    // Between the corners 200 - 2 * 10.5 = 179 remain, which hold 12 scallops of at least 14,
    // spaced 179 / 12 apart. The first ends 14 after the corner, at 24.5.
    for (int k = 0; k < 12; ++k)
        expected.push_back({24.5 + k * 179.0 / 12, 0});
    expected.push_back({200, 10.5}); // lower-right corner
    // The same rule on the short side: 100 - 21 = 79 holds 5 scallops, 15.8 apart.
    for (qreal y : {24.5, 40.3, 56.1, 71.9, 87.7})
        expected.push_back({200, y});
    expected.push_back({189.5, 100}); // upper-right corner
    for (int k = 0; k < 12; ++k)
        expected.push_back({175.5 - k * 179.0 / 12, 100});
    expected.push_back({0, 89.5}); // upper-left corner
    // The last scallop ends at 10.5, the starting point, where the even spacing would have given
    // 28.1 - 15.8 = 12.3.
    for (qreal y : {75.5, 59.7, 43.9, 28.1, 10.5})
        expected.push_back({0, y});

    // One more element for the close. The loop below indexes by this count, so a mismatch must end
    // the test here.
    ASSERT_EQ(cloud.elementCount(), int(expected.size()) + 1);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(near(cloud.elementAt(int(i)).endPoint(), expected[i])) << "element " << i;
    // Element 13 is the last scallop of the lower side: 24.5 + 11 * 179 / 12 = 188.583.
    EXPECT_TRUE(near(cloud.elementAt(13).endPoint(), {188.583, 0}));
    EXPECT_TRUE(near(cloud.elementAt(32).endPoint(), {11.417, 100}));
    EXPECT_EQ(cloud.elements().last().type, ElementType::ClosePath);
    // Scallops bulge outwards by the border.
    EXPECT_TRUE(near(cloud.elementAt(2).points[0], {14, -7}));
    EXPECT_TRUE(near(cloud.controlPointBounds(), QRectF(-7, -7, 214, 114)));
}

TEST(RZPathShapes, CloudBorderOfSmallOrFarAwayRectsEnds)
{
    // Sides shorter than 2R + t get only the four corners.
    const RZBezierPath small = rzpath::bezierCloudWithRect(QRectF(0, 0, 30, 30), 7, 0);
    // A start, four corners and a close. The corners need 21 and one scallop 14, more than the
    // side of 30.
    EXPECT_EQ(small.elementCount(), 6);
    // The fourth corner ends at the start, as no scallops follow to lead back there.
    EXPECT_TRUE(near(small.elementAt(4).endPoint(), {0, 10.5}));
    // Far from the origin a step no longer moves a coordinate: it still ends.
    const RZBezierPath far = rzpath::bezierCloudWithRect(QRectF(0, 1e17, 200, 100), 7, 0);
    // Only an upper limit, since rounding at this distance affects the count; the same rectangle
    // at the origin gives 40 elements.
    EXPECT_LT(far.elementCount(), 100);
}

TEST(RZPathShapes, HandlesWhileDrawing)
{
    QImage image = geometrytest::whiteImage(60, 60);
    {
        // The painter must be finished before the pixels are sampled.
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black));
        rzpath::drawControlPointsWithZoom(geometrytest::polyline({{10, 10}, {30, 10}, {30, 30}}), &painter, 1);
    }
    // The last point is a filled square, the others hollow circles.
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(30, 10), QColor(Qt::white));
    // Counts painted pixels in a box around the first point, because exactly which ones a circle
    // touches depends on how it is drawn.
    int ring = 0;
    for (int y = 5; y <= 15; ++y) {
        for (int x = 5; x <= 15; ++x)
            ring += image.pixelColor(x, y) != QColor(Qt::white);
    }
    EXPECT_GT(ring, 4);
    EXPECT_EQ(image.pixelColor(45, 45), QColor(Qt::white));
}

TEST(RZPathDash, StylesAndPatternArrays)
{
    // The stored dash is the style's pattern times the line width of 2, so 7, 2 for style 4
    // becomes 14, 4.
    const struct {
        int style;
        std::vector<qreal> dash;
    } styles[] = {{2, {2, 2}}, {3, {2, 4}}, {4, {14, 4}}, {5, {16, 4, 2, 4}}};
    for (const auto &c : styles) {
        RZBezierPath path;
        rzpath::setLinePattern(path, c.style, 2);
        EXPECT_EQ(path.lineWidth(), 2);
        EXPECT_EQ(path.lineDash(), c.dash) << c.style;
        EXPECT_EQ(rzpath::styleFromPatternArray(rzpath::patternArrayFromStyle(c.style)), c.style);
    }
    // Solid styles set the width and leave the dash as it was.
    RZBezierPath path;
    path.setLineDash({5, 5}, 0);
    rzpath::setLinePattern(path, 1, 3);
    EXPECT_EQ(path.lineWidth(), 3);
    EXPECT_EQ(path.lineDash(), (std::vector<qreal>{5, 5}));

    EXPECT_EQ(rzpath::patternArrayFromStyle(5), (QVariantList{8.0, 2.0, 1.0, 2.0}));
    // Two-part patterns are filled up with zeros to four entries.
    EXPECT_EQ(rzpath::patternArrayFromStyle(4), (QVariantList{7.0, 2.0, 0.0, 0.0}));
    EXPECT_TRUE(rzpath::patternArrayFromStyle(1).isEmpty());
    EXPECT_TRUE(rzpath::patternArrayFromStyle(6).isEmpty());

    // Only arrays of exactly four entries are looked up. Four entries that match no style give 1,
    // and any other length here gives 0, even 7, 2 without its zeros.
    const struct {
        QVariantList pattern;
        int style;
    } arrays[] = {
        {{7, 2, 0, 0}, 4}, {{7, 2}, 0}, {{3, 3, 0, 0}, 1}, {{}, 0}, {{1, 1, 0, 0}, 2}, {{8, 2, 1, 2, 0}, 0},
    };
    for (const auto &c : arrays)
        EXPECT_EQ(rzpath::styleFromPatternArray(c.pattern), c.style);
}

TEST(RZPathDash, PatternArrayIsCappedAndDrawnInLineWidths)
{
    QVariantList seventy;
    // The values count up from 1, so a last value of 64 shows that the first 64 were kept.
    for (int i = 0; i < 70; ++i)
        seventy.append(i + 1);
    RZBezierPath path;
    rzpath::setLinePatternFromArray(path, seventy);
    ASSERT_EQ(path.lineDash().size(), 64u);
    EXPECT_EQ(path.lineDash().back(), 64);

    path.setLineWidth(2);
    rzpath::setLinePatternFromArray(path, {7, 2});
    // The stored lengths 7 and 2 are divided by the line width of 2 for the pen.
    EXPECT_EQ(path.pen(Qt::black).dashPattern(), (QList<qreal>{3.5, 1}));
    // One length is a solid line.
    rzpath::setLinePatternFromArray(path, {7});
    EXPECT_EQ(path.pen(Qt::black).style(), Qt::SolidLine);
}

TEST(RZPathQuartz, PainterTakesThePathsLineAttributes)
{
    RZBezierPath line = geometrytest::polyline({{0, 0}, {10, 0}});
    line.setLineWidth(4);
    // The stroke is 2 thick on either side and the default cap adds no length; the square cap
    // below adds 2 at each end, giving 14.
    EXPECT_TRUE(near(rzpath::quartzStrokePath(line).boundingRect(), QRectF(0, -2, 10, 4)));
    line.setLineCapStyle(RZBezierPath::LineCap::Square);
    EXPECT_TRUE(near(rzpath::quartzStrokePath(line).boundingRect(), QRectF(-2, -2, 14, 4)));

    QImage image = geometrytest::whiteImage(10, 10);
    QPainter painter(&image);
    // The pen's colour must survive the call while its width of 1 is replaced by the path's 4.
    painter.setPen(QPen(Qt::red, 1));
    line.setLineJoinStyle(RZBezierPath::LineJoin::Round);
    line.setLineDash({3, 1}, 0);
    const QPainterPath loaded = rzpath::loadQuartzPIntoContext(line, &painter);
    EXPECT_EQ(loaded.elementCount(), 2);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.pen().widthF(), 4);
    EXPECT_EQ(painter.pen().capStyle(), Qt::SquareCap);
    EXPECT_EQ(painter.pen().joinStyle(), Qt::RoundJoin);
    // 3 / 4 = 0.75 and 1 / 4 = 0.25, in units of the path's line width.
    EXPECT_EQ(painter.pen().dashPattern(), (QList<qreal>{0.75, 0.25}));
    EXPECT_TRUE(rzpath::newQuartzPath(RZBezierPath()).isEmpty());
}
