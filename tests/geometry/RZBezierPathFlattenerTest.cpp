/*
 * Checks how a QPainterPath is cut into straight segments, and how distances along it turn into
 * segments, points, angles and underlines. A second group links flatteners into a list ordered by
 * y and searches it; there the head's unique_ptr is the owning handle and the other nodes are
 * reached through raw pointers. Small helpers build the input paths. Edge cases set the contract
 * for callers: empty paths answer with zeros, and distances past the end wrap unless the call says
 * otherwise.
 */
#include <gtest/gtest.h>

#include "geometry/RZBezierPathFlattener.h"

#include <QPainterPath>

#include <cmath>

namespace {

QPainterPath line(QPointF a, QPointF b)
{
    QPainterPath p;
    p.moveTo(a);
    p.lineTo(b);
    return p;
}

QPainterPath square(double side)
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(side, 0);
    p.lineTo(side, side);
    p.lineTo(0, side);
    p.closeSubpath();
    return p;
}

std::unique_ptr<RZBezierPathFlattener> flattenerAtY(float y)
{
    auto f = RZBezierPathFlattener::init(line({0, y + 10}, {100, y + 10}), 12);
    // The list orders and finds entries by this value, which is set separately from the line's own
    // y of y + 10.
    f->setYLocation(y);
    return f;
}

} // namespace

TEST(RZBezierPathFlattener, StraightLineHasOneSegmentPointsAndOffsets)
{
    auto f = RZBezierPathFlattener::init(line({0, 10}, {200, 10}), 3);
    ASSERT_EQ(f->count(), 1);
    EXPECT_FLOAT_EQ(f->length(), 200);
    EXPECT_FLOAT_EQ(f->lineSegment(0).startDistance, 0);
    // Pointing right is 360, not 0; an empty path is what answers 0.
    EXPECT_FLOAT_EQ(f->angleDegreesOfLineSegment(0), 360);
    EXPECT_FLOAT_EQ(f->yOffset(), 3);
    EXPECT_FALSE(f->pathIsClosed());
    // The last argument shifts the point sideways from the path, here down from 10 to 14.
    const QPointF p = f->pointAtDistance(50, 0, 4);
    EXPECT_NEAR(p.x(), 50, 1e-9);
    EXPECT_NEAR(p.y(), 14, 1e-9);
    // Wrapping against extrapolation past the end.
    EXPECT_NEAR(f->pointAtDistance(250, 0).x(), 50, 1e-4);
    EXPECT_NEAR(f->pointAtDistanceIgnoreDrop(250, 0).x(), 250, 1e-4);
}

TEST(RZBezierPathFlattener, DirectionsFollowTheYDownConvention)
{
    struct Case { QPointF to; float angle; };
    for (const Case &c : {Case{{10, 0}, 360}, Case{{-10, 0}, 180}, Case{{0, 10}, 90}, Case{{0, -10}, 270}}) {
        auto f = RZBezierPathFlattener::init(line({0, 0}, c.to), 0);
        EXPECT_NEAR(f->angleDegreesOfLineSegment(0), c.angle, 1e-3) << c.to.x() << "," << c.to.y();
    }
}

TEST(RZBezierPathFlattener, RepeatedPointsAreDroppedWithoutGaps)
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 5);
    auto f = RZBezierPathFlattener::init(p, 0);
    // The repeated (10, 0) would make a segment without length or direction. Segments of 10 and 5
    // remain, and the second starts at 10.
    ASSERT_EQ(f->count(), 2);
    EXPECT_FLOAT_EQ(f->lineSegment(1).startDistance, 10);
    EXPECT_FLOAT_EQ(f->length(), 15);
}

TEST(RZBezierPathFlattener, ClosedSquareWrapsDistances)
{
    auto f = RZBezierPathFlattener::init(square(10), 0);
    // Closing the subpath supplies the fourth side.
    EXPECT_EQ(f->count(), 4);
    EXPECT_FLOAT_EQ(f->length(), 40);
    EXPECT_TRUE(f->pathIsClosed());
    EXPECT_EQ(f->lineSegmentAtDistance(45), 0);  // 45 wraps to 5
    EXPECT_EQ(f->lineSegmentAtDistance(15), 1);
    EXPECT_EQ(f->lineSegmentAtDistance(39.5f), 3);
    EXPECT_EQ(f->lineSegmentAtDistance(0), 0);
    // A negative distance does not wrap: -3 gives the first segment, not the last one, where 37
    // lies.
    EXPECT_EQ(f->lineSegmentAtDistance(-3), 0);
    // Starting at 0.25 in steps of 0.5 keeps every sample off the corners, where two segments
    // meet. Both numbers are exact in binary, so no error builds up in d.
    for (float d = 0.25f; d < 40; d += 0.5f)
        EXPECT_EQ(f->lineSegmentAtDistance(d), int(d / 10)) << d;
}

TEST(RZBezierPathFlattener, CurvesFlattenWithinTheFlatness)
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.cubicTo(0, 50, 100, 50, 100, 0);
    auto f = RZBezierPathFlattener::init(p, 0);
    EXPECT_GT(f->count(), 8);
    for (int i = 0; i < f->count(); ++i) {
        const QPointF mid = (f->lineSegment(i).start + f->lineSegment(i).end) / 2;
        // Every chord lies close to the curve it stands for.
        double best = 1e9;
        // The curve is only sampled, so best can come out slightly above the true distance, never
        // below it.
        for (int k = 0; k <= 400; ++k) {
            const double t = k / 400.0;
            const QPointF c = p.pointAtPercent(t);
            best = std::min(best, std::hypot(c.x() - mid.x(), c.y() - mid.y()));
        }
        EXPECT_LT(best, 0.3);
    }
}

TEST(RZBezierPathFlattener, ShortOrEmptyPathsAnswerSegmentZeroAndZeroPoints)
{
    auto tiny = RZBezierPathFlattener::init(line({0, 0}, {0.3, 0}), 0);
    EXPECT_EQ(tiny->lineSegmentAtDistance(0.2f), 0);
    auto empty = RZBezierPathFlattener::init(QPainterPath(), 0);
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(empty->length(), 0);
    EXPECT_FALSE(empty->pathIsClosed());
    // With a length of zero there is nothing to wrap by and no segment to index, yet each query
    // still has to answer.
    EXPECT_EQ(empty->lineSegmentAtDistance(5), 0);
    EXPECT_EQ(empty->pointAtDistance(5, 0), QPointF());
    EXPECT_EQ(empty->pointAtDistance(5, 0, 3), QPointF());
    EXPECT_EQ(empty->angleDegreesOfLineSegment(0), 0);
    EXPECT_EQ(empty->angleDegreesOfLineSegment(0, QPointF(1, 1)), 0);
    EXPECT_TRUE(empty->underlinePath(0, 10, 1).isEmpty());
}

TEST(RZBezierPathFlattener, ListLinksByYAndReplacesAtAnEqualY)
{
    std::unique_ptr<RZBezierPathFlattener> head = flattenerAtY(0);
    // linkAfter takes ownership of the new node and returns a raw pointer to it. The head goes in
    // by reference because the call may have to replace it.
    RZBezierPathFlattener *second = RZBezierPathFlattener::linkAfter(flattenerAtY(10), head.get(), head);
    RZBezierPathFlattener *third = RZBezierPathFlattener::linkAfter(flattenerAtY(20), second, head);
    EXPECT_EQ(head->lastPath(), third);
    EXPECT_EQ(third->prevPath(), second);

    // Same y as the one it follows: the new one takes its place.
    auto replacement = flattenerAtY(10);
    replacement->setYOffset(30);
    // From here on second is no longer part of the list, so the test must not follow that pointer.
    RZBezierPathFlattener *r = RZBezierPathFlattener::linkAfter(std::move(replacement), second, head);
    EXPECT_EQ(head->nextPath(), r);
    EXPECT_EQ(r->prevPath(), head.get());
    EXPECT_EQ(r->nextPath(), third);
    EXPECT_EQ(third->prevPath(), r);
    EXPECT_EQ(head->pathForLineAt(10, 30), r);
    // The lookup needs both y and offset to match; offset 12 belonged to the replaced node.
    EXPECT_EQ(head->pathForLineAt(10, 12), nullptr);

    // Replacing the head moves ownership of the list to the new head.
    RZBezierPathFlattener *newHead = RZBezierPathFlattener::linkAfter(flattenerAtY(0), head.get(), head);
    EXPECT_EQ(head.get(), newHead);
    EXPECT_EQ(newHead->nextPath(), r);
    // A stale back link here would point at the old head.
    EXPECT_EQ(newHead->prevPath(), nullptr);
}

TEST(RZBezierPathFlattener, LookupsByY)
{
    std::unique_ptr<RZBezierPathFlattener> head = flattenerAtY(0);
    RZBezierPathFlattener *second = RZBezierPathFlattener::linkAfter(flattenerAtY(10), head.get(), head);
    RZBezierPathFlattener::linkAfter(flattenerAtY(20), second, head);
    EXPECT_EQ(head->pathForYLocation(10.2f), second);
    EXPECT_EQ(head->pathForYLocation(9.6f), second);
    // Half a point above a line is not that line: the line before answers.
    EXPECT_EQ(head->pathForYLocation(9.5f), head.get());
    // Past the last line the answer is null, not the nearest line.
    EXPECT_EQ(head->pathForYLocation(50), nullptr);
    EXPECT_EQ(head->pathBeforeYLocation(12), second);
    // Above the first line the head answers, although it does not lie before that y.
    EXPECT_EQ(head->pathBeforeYLocation(-5), head.get());
    EXPECT_EQ(head->pathBeforeYLocation(25), nullptr);
    // The text is built by walking the list from the head, and it ends in a blank.
    EXPECT_EQ(head->description(), QStringLiteral("0.0 len(100.0) -> 10.0 len(100.0) -> 20.0 len(100.0) "));
}

TEST(RZBezierPathFlattener, UnderlineFollowsThePathAtAnOffset)
{
    auto f = RZBezierPathFlattener::init(line({0, 10}, {200, 10}), 0);
    const QPainterPath u = f->underlinePath(20, 200, 2);
    ASSERT_EQ(u.elementCount(), 2);
    // The path's y of 10 plus the offset of 2 gives 12.
    EXPECT_EQ(QPointF(u.elementAt(0)), QPointF(20, 12));
    // Reaching the very end of the path ends there rather than wrapping.
    EXPECT_EQ(QPointF(u.elementAt(1)), QPointF(200, 12));
}
