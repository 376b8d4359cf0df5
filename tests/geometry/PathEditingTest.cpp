/*
 * Covers the path type itself and the free functions that edit and query it: adding and replacing
 * points, closing polygons, walking subpaths, testing containment, clipping and finding shared
 * edges. Paths are built from short point lists whose results can be worked out by hand, then
 * checked by element types, bounds, area or sample points. Element indices matter throughout, as a
 * close counts as an element and as a segment back to the start of its subpath.
 */
#include "geometry/RZPathEditing.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QTransform>

using geometrytest::near;
using geometrytest::polyline;
using geometrytest::types;
using ElementType = RZBezierPath::ElementType;

TEST(RZBezierPath, ElementsAfterCloseAndWithoutCurrentPoint)
{
    RZBezierPath path;
    path.lineTo({5, 5}); // no current point: starts a subpath there
    path.lineTo({10, 5});
    path.closePath();
    path.lineTo({10, 10}); // after a close: back to the subpath's start first
    EXPECT_EQ(types(path), (std::vector<ElementType>{ElementType::MoveTo, ElementType::LineTo,
                                                     ElementType::ClosePath, ElementType::MoveTo,
                                                     ElementType::LineTo}));
    // The inserted move goes to (5, 5), where the closed subpath began, not to (10, 5), where its
    // last line ended.
    EXPECT_EQ(path.elementAt(3).points[0], QPointF(5, 5));
    EXPECT_EQ(path.currentPoint(), QPointF(10, 10));

    // Closing also takes the current point back to the start of the subpath.
    RZBezierPath closed = polyline({{1, 1}, {4, 1}});
    closed.closePath();
    EXPECT_EQ(closed.currentPoint(), QPointF(1, 1));
}

TEST(RZBezierPath, BoundsFollowTheCurveNotItsControlPoints)
{
    RZBezierPath path;
    path.moveTo({0, 0});
    // The end point comes first, then the two control points. The height is 300t(1 - t), which
    // peaks at 75 for t = 0.5, while the control points reach 100.
    path.curveTo({100, 0}, {0, 100}, {100, 100});
    EXPECT_TRUE(near(path.bounds(), QRectF(0, 0, 100, 75)));
    EXPECT_TRUE(near(path.controlPointBounds(), QRectF(0, 0, 100, 100)));
    // Flattening keeps every point within the flatness of the curve.
    const RZBezierPath flat = path.flattened();
    EXPECT_GT(flat.elementCount(), 4);
    for (const RZBezierPath::Element &e : flat.elements())
        EXPECT_NE(e.type, ElementType::CurveTo);
    // The flattened outline may miss the true peak by a little, hence the wide tolerance.
    EXPECT_TRUE(near(flat.bounds(), path.bounds(), 0.6));
    EXPECT_TRUE(RZBezierPath().bounds().isNull());
}

TEST(RZBezierPath, ConvertsToAndFromQPainterPath)
{
    RZBezierPath path = polyline({{0, 0}, {10, 0}, {10, 10}});
    path.closePath();
    path.setWindingRule(RZBezierPath::WindingRule::EvenOdd);
    const QPainterPath qpath = path.toQPainterPath();
    EXPECT_EQ(qpath.fillRule(), Qt::OddEvenFill);
    const RZBezierPath back = RZBezierPath::fromQPainterPath(qpath);
    // QPainterPath has no close element, only a line back to the start, so the conversion has to
    // recognise that line and restore the close.
    EXPECT_EQ(back.elements().last().type, ElementType::ClosePath);
    EXPECT_EQ(back.windingRule(), RZBezierPath::WindingRule::EvenOdd);
    EXPECT_TRUE(near(back.bounds(), QRectF(0, 0, 10, 10)));
    EXPECT_EQ(path.transformed(QTransform::fromTranslate(5, 0)).elementAt(1).points[0], QPointF(15, 0));
}

TEST(RZPathEditing, SafeBoundsAndPoints)
{
    RZBezierPath moveOnly;
    moveOnly.moveTo({50, 50});
    // A path with no extent gets a unit rectangle at the origin, not at its own point (50, 50), so
    // callers never receive an empty size here.
    EXPECT_EQ(rzpath::safeBounds(moveOnly), QRectF(0, 0, 1, 1));
    EXPECT_EQ(rzpath::safeBounds(RZBezierPath()), QRectF(0, 0, 1, 1));
    EXPECT_EQ(rzpath::safeBounds(polyline({{2, 3}, {12, 8}})), QRectF(2, 3, 10, 5));

    RZBezierPath path;
    // On an empty path the first point becomes a move; later ones become lines.
    rzpath::addPoint(path, {1, 1});
    rzpath::addPoint(path, {1, 1}); // the same point again adds nothing
    rzpath::addPoint(path, {2, 2});
    EXPECT_EQ(types(path), (std::vector<ElementType>{ElementType::MoveTo, ElementType::LineTo}));
    EXPECT_EQ(rzpath::firstPoint(path), QPointF(1, 1));
    // An empty path has no first point and answers with (0, 0).
    EXPECT_EQ(rzpath::firstPoint(RZBezierPath()), QPointF());
}

TEST(RZPathEditing, ReplacingAndRemovingTheLastPointLeavesCurvesOut)
{
    RZBezierPath path = polyline({{0, 0}, {10, 0}});
    path.curveTo({20, 20}, {12, 0}, {20, 10});
    path.setLineWidth(3);

    // The curve disappears and the line to (10, 0) now ends at (5, 5), so the result has one
    // element fewer than the path passed in.
    const RZBezierPath replaced = rzpath::replacingLastPointWith(path, {5, 5});
    EXPECT_EQ(types(replaced), (std::vector<ElementType>{ElementType::MoveTo, ElementType::LineTo}));
    EXPECT_EQ(replaced.elementAt(1).points[0], QPointF(5, 5));
    // The line width is carried over to the new path.
    EXPECT_EQ(replaced.lineWidth(), 3);

    RZBezierPath polygon = polyline({{0, 0}, {10, 0}, {10, 10}, {3, 3}});
    // The point (3, 3) is dropped and a close takes its place, which leaves the element count at
    // four.
    const RZBezierPath closed = rzpath::removeLastAndClosePath(polygon);
    EXPECT_EQ(types(closed), (std::vector<ElementType>{ElementType::MoveTo, ElementType::LineTo,
                                                       ElementType::LineTo, ElementType::ClosePath}));
    EXPECT_EQ(polygon.elementCount(), 4); // the receiver is unchanged
}

TEST(RZPathEditing, PolygonClosesWithinTwoPointsOfItsStart)
{
    // The limit of 2 is inclusive and measured as a straight distance: (1.2, 1.6) is exactly 2
    // from the start. With only two elements nothing closes, however near the points are.
    const struct {
        std::vector<QPointF> points;
        bool closes;
    } cases[] = {
        {{{0, 0}, {50, 0}, {50, 50}, {0, 2.0}}, true},
        {{{0, 0}, {50, 0}, {50, 50}, {0, 2.01}}, false},
        {{{0, 0}, {50, 0}, {1.2, 1.6}}, true},
        {{{0, 0}, {1, 1}}, false}, // two elements
    };
    for (const auto &c : cases) {
        RZBezierPath path = polyline(c.points);
        EXPECT_EQ(rzpath::canConsolidateLastPoint(path), c.closes) << c.points.back().y();
        // Kept to show that a refused call changes nothing, and that an accepted one moves the
        // last point onto the start without adding an element.
        const RZBezierPath before = path;
        EXPECT_EQ(rzpath::consolidateLastPoint(path), c.closes);
        if (c.closes) {
            EXPECT_EQ(path.currentPoint(), QPointF(0, 0));
            EXPECT_EQ(path.elementCount(), before.elementCount());
        } else {
            EXPECT_EQ(path, before);
        }
    }
}

TEST(RZPathEditing, SubpathIndices)
{
    RZBezierPath path = polyline({{0, 0}, {1, 0}, {1, 1}});
    path.closePath();
    path.moveTo({5, 5});
    path.lineTo({6, 5});
    // 0 m, 1 l, 2 l, 3 h, 4 m, 5 l
    EXPECT_EQ(rzpath::lastMoveBeforeElement(path, 3), 0);
    EXPECT_EQ(rzpath::lastMoveBeforeElement(path, 5), 4);
    // A move is its own answer, so the index given is included in the search.
    EXPECT_EQ(rzpath::lastMoveBeforeElement(path, 0), 0);
    // The first subpath ends with its close at 3; the open second one ends with the last element,
    // 5.
    EXPECT_EQ(rzpath::elementEndingSubpath(path, 1), 3);
    EXPECT_EQ(rzpath::elementEndingSubpath(path, 4), 5);

    // Crossings are found from the given index on; closes count as segments.
    QPointF at;
    // Goes in as the element to begin at and comes out as the element that was crossed.
    int index = 0;
    ASSERT_TRUE(rzpath::intersectionOfLineFrom(path, {0.5, -1}, {0.5, 2}, &at, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(at, QPointF(0.5, 0));
    // Without this step the next search would begin at the same element and find the same crossing
    // again.
    ++index;
    ASSERT_TRUE(rzpath::intersectionOfLineFrom(path, {0.5, -1}, {0.5, 2}, &at, &index));
    // Element 3 is the close, which runs from (1, 1) to (0, 0) and so meets x = 0.5 at (0.5, 0.5).
    EXPECT_EQ(index, 3);
    EXPECT_EQ(at, QPointF(0.5, 0.5));
    ++index;
    EXPECT_FALSE(rzpath::intersectionOfLineFrom(path, {0.5, -1}, {0.5, 2}, &at, &index));
}

TEST(RZPathEditing, EvenOddContainmentCountsRayCrossings)
{
    RZBezierPath ring = RZBezierPath::bezierPathWithRect({0, 0, 100, 100});
    ring.appendRect({25, 25, 50, 50});
    EXPECT_TRUE(rzpath::trueContainsPoint(ring, {50, 50})); // non-zero: both squares run the same way
    ring.setWindingRule(RZBezierPath::WindingRule::EvenOdd);
    // A ray from the middle crosses one side of each square, and two is even, so the point is
    // outside.
    EXPECT_FALSE(rzpath::trueContainsPoint(ring, {50, 50}));
    // From (10, 50) a ray to the left crosses one side and a ray to the right three; both are odd.
    EXPECT_TRUE(rzpath::trueContainsPoint(ring, {10, 50}));
    EXPECT_FALSE(rzpath::trueContainsPoint(ring, {150, 50}));

    // Curves are counted too.
    RZBezierPath oval = RZBezierPath::bezierPathWithOvalInRect({0, 0, 100, 100});
    oval.appendBezierPath(RZBezierPath::bezierPathWithOvalInRect({30, 30, 40, 40}));
    oval.setWindingRule(RZBezierPath::WindingRule::EvenOdd);
    // The circles have radii 50 and 20, so x = 15 lies in the band between them.
    EXPECT_TRUE(rzpath::trueContainsPoint(oval, {15, 50}));
    EXPECT_FALSE(rzpath::trueContainsPoint(oval, {50, 50}));
}

TEST(RZPathEditing, ClippingToARectangle)
{
    RZBezierPath triangle = polyline({{0, 0}, {100, 0}, {0, 100}});
    triangle.closePath();
    // The corner (50, 50) lies exactly on the slanted side x + y = 100, so the whole square is
    // kept, with area 2500.
    const auto clipped = rzpath::bezierPathIntersectingClosedPathWithRect(triangle, {0, 0, 50, 50});
    ASSERT_TRUE(clipped.has_value());
    // The absolute value leaves the direction of the clipped outline open.
    EXPECT_NEAR(std::abs(geometrytest::signedArea(*clipped)), 2500, 1e-6);
    EXPECT_TRUE(near(clipped->bounds(), QRectF(0, 0, 50, 50)));

    // Many crossings on one edge (a comb of 20 teeth) are all followed.
    RZBezierPath comb;
    comb.moveTo({0, 0});
    // Each tooth is 5 wide and 100 high, followed by a gap of 5 along y = 0.
    for (int i = 0; i < 20; ++i) {
        comb.lineTo({i * 10.0, 100});
        comb.lineTo({i * 10.0 + 5, 100});
        comb.lineTo({i * 10.0 + 5, 0});
        comb.lineTo({i * 10.0 + 10, 0});
    }
    comb.closePath();
    // The rectangle starts at y = 50 and is wider and taller than the comb, so the upper 50 of
    // each tooth remain.
    const auto teeth = rzpath::bezierPathIntersectingClosedPathWithRect(comb, {-10, 50, 300, 100});
    ASSERT_TRUE(teeth.has_value());
    EXPECT_NEAR(std::abs(geometrytest::signedArea(*teeth)), 20 * 5 * 50, 1e-6);
    for (int i = 0; i < 20; ++i) {
        // 2.5 is the middle of a tooth and 7.5 the middle of the gap after it, so teeth joined by
        // mistake would be noticed.
        EXPECT_TRUE(teeth->containsPoint({i * 10.0 + 2.5, 75})) << i;
        EXPECT_FALSE(teeth->containsPoint({i * 10.0 + 7.5, 75})) << i;
    }
    // Inside the first tooth but below the cut at y = 50.
    EXPECT_FALSE(teeth->containsPoint({2.5, 25}));

    // With nothing in common the result is no path at all, not an empty one.
    EXPECT_FALSE(rzpath::bezierPathIntersectingClosedPathWithRect(triangle, {200, 200, 10, 10}).has_value());
}

TEST(RZPathEditing, EnclosedSubpathsAndAlignment)
{
    const RZBezierPath container = RZBezierPath::bezierPathWithRect({0, 0, 100, 100});
    RZBezierPath shapes = RZBezierPath::bezierPathWithRect({10, 10, 10, 10}); // inside
    shapes.appendRect({90, 90, 20, 20});                                         // crosses
    shapes.appendBezierPath(polyline({{30, 30}, {40, 30}}));                     // too short
    RZBezierPath target;
    // Adds to the target the subpaths lying wholly inside the container. Only the first square
    // qualifies, and it arrives with its close.
    rzpath::addFullyEnclosedSubpathsWithin(shapes, container, target);
    EXPECT_TRUE(near(target.bounds(), QRectF(10, 10, 10, 10)));
    EXPECT_EQ(target.elements().last().type, ElementType::ClosePath);

    EXPECT_TRUE(rzpath::hasAlignmentOfLineFrom(container, {20, 0}, {50, 0}));
    EXPECT_TRUE(rzpath::hasAlignmentOfLineFrom(container, {0, 20}, {0, 50})); // along the close
    // Parallel to the bottom side but 1 above it.
    EXPECT_FALSE(rzpath::hasAlignmentOfLineFrom(container, {20, 1}, {50, 1}));
    // The left side of this square runs along x = 100, the container's right side, for y from 20
    // to 70; part of a side is enough.
    EXPECT_TRUE(rzpath::hasAlignmentWithPath(RZBezierPath::bezierPathWithRect({100, 20, 50, 50}), container));
    EXPECT_FALSE(rzpath::hasAlignmentWithPath(RZBezierPath::bezierPathWithRect({101, 20, 50, 50}), container));

    // Two paths built separately are identical if their contents match.
    EXPECT_TRUE(rzpath::isIdenticalTo(container, RZBezierPath::bezierPathWithRect({0, 0, 100, 100})));
    EXPECT_FALSE(rzpath::isIdenticalTo(container, RZBezierPath::bezierPathWithRect({0, 0, 100, 101})));
}
