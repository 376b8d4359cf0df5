/*
 * Feeds point chains to rzpath::smoothPath and checks the structure of the result, its end points
 * and how closely it follows the input. Three helpers reduce a path to a single answer: its number
 * of curves, whether its coordinates are finite, and its worst distance from the original points.
 * The cases run from an empty path and a single click through short runs to long strokes, then to
 * repeated points and mixed elements. Each test builds its own input, so they can run in any
 * order.
 */
#include "geometry/RZPathSmoothing.h"
#include "geometry/RZPathText.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using geometrytest::near;
using geometrytest::polyline;
using ElementType = RZBezierPath::ElementType;

namespace {

int curveCount(const RZBezierPath &path)
{
    int n = 0;
    for (const RZBezierPath::Element &e : path.elements())
        n += e.type == ElementType::CurveTo;
    return n;
}

bool allFinite(const RZBezierPath &path)
{
    for (const RZBezierPath::Element &e : path.elements()) {
        for (const QPointF &p : e.points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                return false;
        }
    }
    return true;
}

// Largest distance from any of the points to the flattened chain.
qreal worstDistance(const RZBezierPath &chain, const std::vector<QPointF> &points)
{
    // Work on a copy, so the caller's chain keeps its own flatness. At 0.01 the flattening error
    // is tiny beside the tolerance of 2 that the tests allow.
    RZBezierPath fine = chain;
    fine.setFlatness(0.01);
    fine = fine.flattened();
    qreal worst = 0;
    for (const QPointF &p : points) {
        // Starting at infinity makes a chain without segments fail the distance checks instead of
        // passing them.
        qreal best = qInf();
        QPointF current;
        for (const RZBezierPath::Element &e : fine.elements()) {
            if (e.type != ElementType::MoveTo) {
                const QPointF a = current, b = e.endPoint(), d = b - a;
                const qreal len2 = QPointF::dotProduct(d, d);
                // Project p onto the segment and clamp to its ends; a zero-length segment uses its
                // start, which avoids 0/0. With a = (0, 0), d = (10, 0) and p = (13, 4), 130/100
                // clamps to 1, so q is (10, 0) and the distance is 5.
                const qreal t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
                const QPointF q = a + t * d;
                best = std::min(best, std::hypot(p.x() - q.x(), p.y() - q.y()));
            }
            // Moves update the position too, or the next segment would start from the previous
            // subpath.
            current = e.endPoint();
        }
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

TEST(RZPathSmoothing, AClickBecomesADot)
{
    RZBezierPath click;
    click.moveTo({10, 20});
    const RZBezierPath dot = rzpath::smoothPath(click);
    // The dot is 0.1 across and centred on the click: 10 - 0.05 = 9.95.
    EXPECT_TRUE(near(dot.bounds(), QRectF(9.95, 19.95, 0.1, 0.1), 1e-9));
    EXPECT_EQ(dot.elements().last().type, ElementType::ClosePath);
    EXPECT_TRUE(rzpath::smoothPath(RZBezierPath()).isEmpty());
}

TEST(RZPathSmoothing, ShortRunsGiveOneCurve)
{
    // Two points: control points a third of the chord along the line.
    const RZBezierPath two = rzpath::smoothPath(polyline({{0, 0}, {10, 0}}));
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_EQ(two.elementAt(0).points[0], QPointF(0, 0));
    EXPECT_TRUE(near(two.elementAt(1).points[0], {10.0 / 3, 0}, 1e-9));
    EXPECT_TRUE(near(two.elementAt(1).points[1], {20.0 / 3, 0}, 1e-9));
    EXPECT_EQ(two.elementAt(1).points[2], QPointF(10, 0));

    // Three equally spaced collinear points: zero tangent lengths are kept,
    // so the control points sit on the ends.
    const RZBezierPath three = rzpath::smoothPath(polyline({{0, 0}, {5, 0}, {10, 0}}));
    ASSERT_EQ(three.elementCount(), 2);
    EXPECT_TRUE(near(three.elementAt(1).points[0], {0, 0}, 1e-9));
    EXPECT_TRUE(near(three.elementAt(1).points[1], {10, 0}, 1e-9));
}

TEST(RZPathSmoothing, HalfCircleGivesTwoCurvesWithinTwoPoints)
{
    std::vector<QPointF> points;
    // The last angle is 62 * 0.05 = 3.1 radians, just short of a half turn.
    for (int i = 0; i < 63; ++i)
        points.push_back({100 * std::cos(i * 0.05), 100 * std::sin(i * 0.05)});
    const RZBezierPath smooth = rzpath::smoothPath(polyline(points));
    EXPECT_EQ(curveCount(smooth), 2);
    EXPECT_EQ(smooth.elementAt(0).points[0], points.front());
    EXPECT_TRUE(near(smooth.currentPoint(), points.back(), 1e-9));
    EXPECT_LE(worstDistance(smooth, points), 2.0);
}

TEST(RZPathSmoothing, WigglyStrokeStaysWithinTwoPoints)
{
    std::vector<QPointF> points;
    for (int i = 0; i < 300; ++i)
        points.push_back({i * 1.5, 40 * std::sin(i * 0.11) + 15 * std::sin(i * 0.37)});
    const RZBezierPath smooth = rzpath::smoothPath(polyline(points));
    // The lower bound shows that the stroke is split. The upper one shows real reduction: 300
    // points have 299 gaps, so fewer than 150 curves must span more than two gaps each on average.
    EXPECT_GT(curveCount(smooth), 2);
    EXPECT_LT(curveCount(smooth), 150);
    EXPECT_LE(worstDistance(smooth, points), 2.0);
    EXPECT_TRUE(allFinite(smooth));
}

TEST(RZPathSmoothing, DegenerateSpansStayFinite)
{
    // The chord lies entirely in the first segment: the least-squares system
    // is singular. The fit falls back to the chord thirds, so no "nan"
    // reaches the path text.
    const RZBezierPath singular = rzpath::smoothPath(polyline({{0, 0}, {10, 0}, {10, 0}, {10, 0}}));
    EXPECT_TRUE(allFinite(singular));
    ASSERT_EQ(singular.elementCount(), 2);
    EXPECT_TRUE(near(singular.elementAt(1).points[0], {10.0 / 3, 0}, 1e-9));
    EXPECT_FALSE(RZPathText::pathStringFromBezier(singular).contains(QStringLiteral("nan")));

    // A stroke that never moved.
    const RZBezierPath still = rzpath::smoothPath(polyline({{5, 5}, {5, 5}, {5, 5}, {5, 5}}));
    // All points coincide, so the stroke has no length to divide by.
    EXPECT_TRUE(allFinite(still));
    EXPECT_EQ(still.currentPoint(), QPointF(5, 5));

    // Repeated points inside a real stroke.
    const RZBezierPath repeats =
        rzpath::smoothPath(polyline({{0, 0}, {0, 0}, {10, 5}, {10, 5}, {10, 5}, {20, 0}, {30, 10}, {30, 10}}));
    EXPECT_TRUE(allFinite(repeats));
    EXPECT_EQ(repeats.currentPoint(), QPointF(30, 10));
}

TEST(RZPathSmoothing, SubpathsJoinAndCurvesAreIgnored)
{
    RZBezierPath path = polyline({{0, 0}, {10, 0}});
    // The end point comes first in curveTo, so this curve ends at (500, 500); using that point
    // would push the bounds far past 30.
    path.curveTo({500, 500}, {400, 0}, {0, 400}); // contributes no point
    path.moveTo({20, 0});
    path.lineTo({30, 0});
    const RZBezierPath smooth = rzpath::smoothPath(path);
    int moves = 0;
    for (const RZBezierPath::Element &e : smooth.elements())
        moves += e.type == ElementType::MoveTo;
    // A single move means the second subpath's start was joined on as an ordinary point.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(smooth.currentPoint(), QPointF(30, 0));
    EXPECT_LE(smooth.bounds().right(), 30.0001);
    EXPECT_EQ(path.elementCount(), 5); // the receiver is unchanged
}
