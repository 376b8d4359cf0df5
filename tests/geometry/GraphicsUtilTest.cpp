/*
 * Pins down the limits of the plane geometry helpers: segment angles, crossings, distances,
 * coincidence, near equality and the largest rotated rectangle. Inputs are set just inside and
 * just outside each tolerance, so changing a tolerance constant shows up here.
 */
#include "geometry/RZGraphicsUtil.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

using geometrytest::near;

TEST(RZGraphicsUtil, AngleOfSegmentIsAboveZeroUpTo360)
{
    const struct {
        QPointF to;
        qreal degrees;
    } cases[] = {
        {{5, 0}, 360}, {{0, 5}, 90}, {{-5, 0}, 180}, {{0, -5}, 270},
        {{1, 1}, 45},  {{0, 0}, 360}, {{-1, -1}, 225}, {{1, -1}, 315},
    };
    // Plain atan2 would give 0 for (5, 0) and -90 for (0, -5); the results wanted are 360 and 270.
    // A segment of no length also counts as 360.
    for (const auto &c : cases)
        EXPECT_NEAR(RZGraphicsUtil::angleDegreesOfLineSegmentFrom({0, 0}, c.to), c.degrees, 1e-9)
            << c.to.x() << ", " << c.to.y();
    // Relative to the start point, not the origin.
    EXPECT_NEAR(RZGraphicsUtil::angleDegreesOfLineSegmentFrom({10, 10}, {10, 20}), 90, 1e-9);
}

TEST(RZGraphicsUtil, SegmentIntersectionAndItsTolerances)
{
    // No crossing tested here lies at (-1, -1), so finding it afterwards shows the out point was
    // not written.
    QPointF out(-1, -1);
    // Crossing at (1/3, 1/3), reported cut to three decimals.
    EXPECT_TRUE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {1, 1}, {0, 2.0 / 3}, {2.0 / 3, 0}, &out));
    EXPECT_EQ(out, QPointF(0.333, 0.333));

    // Parallel (cross product below 0.001): no, and the out point is kept.
    out = QPointF(-1, -1);
    // The cross product is 10 * 0.00005 = 0.0005, so these count as parallel although they are not
    // quite.
    EXPECT_FALSE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {10, 0}, {0, 1}, {10, 1.00005}, &out));
    EXPECT_EQ(out, QPointF(-1, -1));

    // A crossing 0.002 beyond an end is outside, 0.0005 beyond still inside;
    // the out point is written either way.
    out = QPointF(-1, -1);
    EXPECT_FALSE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {10, 0}, {10.002, -1}, {10.002, 1}, &out));
    EXPECT_EQ(out, QPointF(10.002, 0));
    EXPECT_TRUE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {10, 0}, {10.0005, -1}, {10.0005, 1}, &out));
    // The same tolerance holds for the second segment, whose start is now what falls short of the
    // crossing at (5, 0).
    EXPECT_FALSE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {10, 0}, {5, 0.002}, {5, 5}, &out));
    EXPECT_TRUE(RZGraphicsUtil::intersectionOfLineFrom({0, 0}, {10, 0}, {5, 0.0005}, {5, 5}, &out));
}

TEST(RZGraphicsUtil, DistancesAndCoincidence)
{
    EXPECT_DOUBLE_EQ(RZGraphicsUtil::squaredDistanceFrom({1, 1}, {4, 5}), 25);
    EXPECT_DOUBLE_EQ(RZGraphicsUtil::distanceFrom({1, 1}, {4, 5}), 5);
    EXPECT_EQ(RZGraphicsUtil::midPointBetween({0, 0}, {4, 2}), QPointF(2, 1));
    // To the infinite line, beyond the segment's ends too.
    EXPECT_DOUBLE_EQ(RZGraphicsUtil::distanceToLineFrom({0, 0}, {1, 0}, {20, 3}), 3);

    EXPECT_TRUE(RZGraphicsUtil::coincidentLinesDrawnOutFrom({0, 0}, {1, 1}, {5, 5}, {6, 6}));
    // Parallel but 0.1 higher, so not the same line.
    EXPECT_FALSE(RZGraphicsUtil::coincidentLinesDrawnOutFrom({0, 0}, {1, 1}, {5, 5.1}, {6, 6.1}));
    // Same line: overlapping segments are coincident, separate ones are not.
    EXPECT_TRUE(RZGraphicsUtil::coincidentSegmentsFrom({0, 0}, {10, 0}, {5, 0}, {20, 0}));
    // Both lie on y = 0 with a gap from 10 to 11.
    EXPECT_FALSE(RZGraphicsUtil::coincidentSegmentsFrom({0, 0}, {10, 0}, {11, 0}, {20, 0}));
    EXPECT_FALSE(RZGraphicsUtil::coincidentSegmentsFrom({0, 0}, {10, 0}, {5, 1}, {20, 1}));
}

TEST(RZGraphicsUtil, ApproximateEqualityAtThousandths)
{
    EXPECT_TRUE(RZGraphicsUtil::pointApproxEqualToPoint({1.0001, 2}, {1.0004, 2}));
    // The gap is 0.0005, against 0.0003 above: one under a thousandth may still count as
    // different.
    EXPECT_FALSE(RZGraphicsUtil::pointApproxEqualToPoint({1.0001, 2}, {1.0006, 2}));
    EXPECT_TRUE(RZGraphicsUtil::sizeApproxEqualToSize({10, 5.00049}, {10, 5}));
    EXPECT_FALSE(RZGraphicsUtil::sizeApproxEqualToSize({10, 5.002}, {10, 5}));
}

TEST(RZGraphicsUtil, LargestCenteredRectStaysInsideWhenRotated)
{
    EXPECT_EQ(RZGraphicsUtil::largestCenteredRectSize({200, 100}, 0), QSizeF(200, 100));
    // At 30 degrees the height is the tighter limit: 100 * (0.5 + 0.866) exceeds nothing yet, but
    // 200 * 0.5 + 100 * 0.866 = 186.6 must shrink to 100, giving about 107.2 by 53.6.
    const QSizeF s = RZGraphicsUtil::largestCenteredRectSize({200, 100}, M_PI / 6);
    const qreal c = std::cos(M_PI / 6), n = std::sin(M_PI / 6);
    EXPECT_LE(s.width() * c + s.height() * n, 200 + 1e-9);
    EXPECT_LE(s.width() * n + s.height() * c, 100 + 1e-9);
    // The result keeps the 2 to 1 proportions of the outer size.
    EXPECT_NEAR(s.width() / s.height(), 2, 1e-9);
    // One of the two sides touches.
    EXPECT_NEAR(std::max((s.width() * c + s.height() * n) / 200, (s.width() * n + s.height() * c) / 100), 1, 1e-9);
}
