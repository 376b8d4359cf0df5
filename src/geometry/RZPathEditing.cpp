/*
 * Inspects and edits paths by walking their element lists: subpath limits, crossings, alignment,
 * containment, clipping and joining of ends. The crossing and alignment searches look at line and
 * close elements only, so a curve counts only once it has been flattened. trueContainsPoint
 * resumes one crossing search repeatedly to count hits, and the enclosure test builds on both.
 * Edits that rebuild a path through withoutCurves lose its curve elements.
 */
#include "geometry/RZPathEditing.h"

#include "geometry/RZGraphicsUtil.h"

#include <QPainterPath>

#include <functional>

namespace rzpath {

using ElementType = RZBezierPath::ElementType;

namespace {

// Calls `visit` with the ends of every line and close segment, in order.
void forEachStraightSegment(const RZBezierPath &path,
                            const std::function<bool(const QPointF &, const QPointF &)> &visit)
{
    QPointF current;
    for (const RZBezierPath::Element &e : path.elements()) {
        // A close element is taken to hold the point it returns to in points[0]. A visitor that
        // returns true ends the walk.
        if ((e.type == ElementType::LineTo || e.type == ElementType::ClosePath) && visit(current, e.points[0]))
            return;
        current = e.endPoint();
    }
}

bool boxesMeet(const QPointF &a, const QPointF &b, const QPointF &e, const QPointF &g)
{
    // Comparing with <= lets touching boxes meet, as well as the flat boxes of horizontal and
    // vertical segments. The alignment search runs this first to skip the costlier, logging
    // coincidence test.
    return std::max(std::min(a.x(), b.x()), std::min(e.x(), g.x()))
            <= std::min(std::max(a.x(), b.x()), std::max(e.x(), g.x()))
        && std::max(std::min(a.y(), b.y()), std::min(e.y(), g.y()))
            <= std::min(std::max(a.y(), b.y()), std::max(e.y(), g.y()));
}

// A copy of the path's attributes with its move, line and close elements
// from `first` up to but not including `end`.
RZBezierPath withoutCurves(const RZBezierPath &path, int first, int end)
{
    // Where a curve is left out, the next line starts from the point before that curve.
    RZBezierPath out = path;
    out.removeAllPoints();
    for (int i = first; i < end; ++i) {
        const RZBezierPath::Element &e = path.elementAt(i);
        if (e.type == ElementType::MoveTo)
            out.moveTo(e.points[0]);
        else if (e.type == ElementType::LineTo)
            out.lineTo(e.points[0]);
        else if (e.type == ElementType::ClosePath)
            out.closePath();
    }
    return out;
}

} // namespace

QRectF safeBounds(const RZBezierPath &path)
{
    for (const RZBezierPath::Element &e : path.elements()) {
        if (e.type == ElementType::LineTo || e.type == ElementType::CurveTo)
            return path.bounds();
    }
    // Without a line or curve there is no extent to measure, so a unit rectangle stands in and the
    // size is not zero.
    return QRectF(0, 0, 1, 1);
}

void addPoint(RZBezierPath &path, const QPointF &p)
{
    // A point equal to the last one adds nothing, which avoids zero-length segments.
    if (path.isEmpty())
        path.moveTo(p);
    else if (path.elements().last().endPoint() != p)
        path.lineTo(p);
}

int lastMoveBeforeElement(const RZBezierPath &path, int index)
{
    // The element at `index` itself is not considered: with moves at 0 and 5, index 5 gives 0 and
    // index 6 gives 5.
    for (int i = std::min(index, path.elementCount()) - 1; i >= 0; --i) {
        if (path.elementAt(i).type == ElementType::MoveTo)
            return i;
    }
    return 0;
}

int elementEndingSubpath(const RZBezierPath &path, int index)
{
    const int count = path.elementCount();
    // Starting one past `index` keeps a move there from ending its own subpath. With moves at 0
    // and 5 in nine elements, index 0 gives 4 and index 5 gives 8; an empty path gives -1.
    for (int i = std::max(index, 0) + 1; i < count; ++i) {
        if (path.elementAt(i).type == ElementType::MoveTo)
            return i - 1;
    }
    return count - 1;
}

bool intersectionOfLineFrom(const RZBezierPath &path, const QPointF &from, const QPointF &to,
                            QPointF *intersection, int *index)
{
    // `index` is both the start and the result, and must not be null. It begins at 1 at the lowest
    // because a segment needs the element before it for its start. A hit leaves it on the element
    // found, so a caller must add one before searching on; a miss leaves it unchanged.
    for (int i = std::max(*index, 1); i < path.elementCount(); ++i) {
        const RZBezierPath::Element &e = path.elementAt(i);
        if (e.type != ElementType::LineTo && e.type != ElementType::ClosePath)
            continue;
        const QPointF start = path.elementAt(i - 1).endPoint();
        QPointF crossing;
        if (RZGraphicsUtil::intersectionOfLineFrom(from, to, start, e.points[0], &crossing)) {
            *index = i;
            if (intersection)
                *intersection = crossing;
            return true;
        }
    }
    return false;
}

bool trueContainsPoint(const RZBezierPath &path, const QPointF &p)
{
    if (!path.containsPoint(p))
        return false;
    if (path.windingRule() == RZBezierPath::WindingRule::NonZero)
        return true;
    // Crossings are counted on the flattened form so that curves count too.
    const RZBezierPath flat = path.flattened();
    // The ray starts 10 to the left of the bounds, so it begins outside the path and runs level to
    // the point. In a square from 0 to 10, the point (5, 5) meets just the left edge: one
    // crossing, odd, inside.
    const QPointF rayStart(flat.bounds().x() - 10, p.y());
    int crossings = 0;
    int index = 0;
    QPointF previous;
    bool havePrevious = false;
    QPointF crossing;
    while (intersectionOfLineFrom(flat, rayStart, p, &crossing, &index)) {
        // A ray through a corner meets both neighbouring segments at the same place; consecutive
        // equal crossings are counted once.
        if (!havePrevious || crossing != previous)
            ++crossings;
        previous = crossing;
        havePrevious = true;
        // Without this step the search would find the same element again and never end.
        ++index;
    }
    return crossings % 2 == 1;
}

void addFullyEnclosedSubpathsWithin(const RZBezierPath &path, const RZBezierPath &container,
                                    RZBezierPath &target)
{
    const int count = path.elementCount();
    for (int start = 0; start < count;) {
        const int end = elementEndingSubpath(path, start);
        // Fewer than four elements, such as a move, a line and a close, are not treated as an
        // enclosed shape.
        bool enclosed = end - start + 1 >= 4;
        QPointF current;
        for (int i = start; enclosed && i <= end; ++i) {
            const RZBezierPath::Element &e = path.elementAt(i);
            if (e.type != ElementType::ClosePath && !trueContainsPoint(container, e.endPoint()))
                enclosed = false;
            // `current` holds a real position only after the first element, hence i > start.
            // Points inside are not enough: an edge could leave a hollow container and come back,
            // so a crossing with the container's straight segments also rejects the subpath.
            if (i > start && (e.type == ElementType::LineTo || e.type == ElementType::ClosePath)) {
                int index = 0;
                if (intersectionOfLineFrom(container, current, e.points[0], nullptr, &index))
                    enclosed = false;
            }
            current = e.endPoint();
        }
        if (enclosed) {
            RZBezierPath copy = withoutCurves(path, start, end + 1);
            if (copy.elements().last().type != ElementType::ClosePath)
                copy.closePath();
            target.appendBezierPath(copy);
        }
        start = end + 1;
    }
}

bool hasAlignmentOfLineFrom(const RZBezierPath &path, const QPointF &from, const QPointF &to)
{
    bool aligned = false;
    forEachStraightSegment(path, [&](const QPointF &a, const QPointF &b) {
        aligned = boxesMeet(a, b, from, to) && RZGraphicsUtil::coincidentSegmentsFrom(a, b, from, to);
        return aligned;
    });
    return aligned;
}

bool hasAlignmentWithPath(const RZBezierPath &path, const RZBezierPath &other)
{
    bool aligned = false;
    forEachStraightSegment(path, [&](const QPointF &a, const QPointF &b) {
        // Each segment of one path is tried against those of the other until a pair aligns, so the
        // work grows with the product of their segment counts.
        aligned = hasAlignmentOfLineFrom(other, a, b);
        return aligned;
    });
    return aligned;
}

std::optional<RZBezierPath> bezierPathIntersectingClosedPath(const RZBezierPath &closedPath,
                                                             const RZBezierPath &rectPath)
{
    RZBezierPath flat = closedPath;
    // The flatness is set on a copy, leaving the caller's path as it was.
    flat.setFlatness(0.3);
    flat = flat.flattened();
    // Qt's boolean path operation follows every crossing, however many an
    // edge of the rectangle has.
    const QPainterPath area = flat.toQPainterPath().intersected(rectPath.toQPainterPath());
    RZBezierPath result = RZBezierPath::fromQPainterPath(area);
    // Two elements or fewer enclose no area and are reported as no intersection. Otherwise the
    // result is built from the Qt path alone, so the line width and dash of closedPath do not
    // carry over.
    if (result.elementCount() <= 2)
        return std::nullopt;
    return result;
}

std::optional<RZBezierPath> bezierPathIntersectingClosedPathWithRect(const RZBezierPath &closedPath,
                                                                     const QRectF &rect)
{
    return bezierPathIntersectingClosedPath(closedPath, RZBezierPath::bezierPathWithRect(rect));
}

RZBezierPath replacingLastPointWith(const RZBezierPath &path, const QPointF &p)
{
    RZBezierPath out = withoutCurves(path, 0, path.elementCount());
    if (!out.isEmpty())
        out.setAssociatedPoints(out.elementCount() - 1, &p);
    return out;
}

RZBezierPath removeLastAndClosePath(const RZBezierPath &path)
{
    // The last element gives way to a close: move, line, line, line becomes move, line, line,
    // close.
    RZBezierPath out = withoutCurves(path, 0, path.elementCount() - 1);
    out.closePath();
    return out;
}

QPointF firstPoint(const RZBezierPath &path)
{
    // An empty path gives (0, 0), which looks the same as a path starting at the origin.
    return path.isEmpty() ? QPointF() : path.elementAt(0).points[0];
}

bool isIdenticalTo(const RZBezierPath &path, const RZBezierPath &other)
{
    // Only the elements are compared; line width, dash and winding rule play no part.
    return path.elements() == other.elements();
}

bool canConsolidateLastPoint(const RZBezierPath &path)
{
    // The count is tested first because a lone move is at distance 0 from itself and would
    // otherwise pass.
    return path.elementCount() >= 3
        && RZGraphicsUtil::distanceFrom(path.currentPoint(), firstPoint(path)) <= 2.0;
}

bool consolidateLastPoint(RZBezierPath &path)
{
    if (!canConsolidateLastPoint(path))
        return false;
    // The end is moved onto the start without adding a close element: a path from (0, 0) to a last
    // point (1, 1) is 1.41 apart, within 2, and then ends at (0, 0).
    path = replacingLastPointWith(path, firstPoint(path));
    return true;
}

} // namespace rzpath
