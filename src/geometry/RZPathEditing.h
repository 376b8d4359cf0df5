#pragma once

#include "geometry/RZBezierPath.h"

#include <optional>

// Element-level queries and edits of bezier paths used while polygons and
// strokes are drawn, hit-tested and clipped.
namespace rzpath {

// The path's bounds when it has a line or curve element, else (0, 0, 1, 1).
QRectF safeBounds(const RZBezierPath &path);
// Moves to `p` on an empty path, else lines to it unless it is the point of
// the last element.
void addPoint(RZBezierPath &path, const QPointF &p);
// Index of the last move element before `index`, or 0.
int lastMoveBeforeElement(const RZBezierPath &path, int index);
// Index of the last element of the subpath holding `index`.
int elementEndingSubpath(const RZBezierPath &path, int index);
// From element `*index` on, the first line or close segment that meets the
// segment from-to; sets `*index` to that element and `*intersection` to the
// crossing (cut to three decimals).
bool intersectionOfLineFrom(const RZBezierPath &path, const QPointF &from, const QPointF &to,
                            QPointF *intersection, int *index);
// Containment; under the even-odd rule the platform's answer is confirmed by
// counting crossings of a horizontal ray from left of the path.
bool trueContainsPoint(const RZBezierPath &path, const QPointF &p);
// Appends to `target`, closed, every subpath of `path` with at least four
// elements that lies wholly inside `container` without crossing it.
void addFullyEnclosedSubpathsWithin(const RZBezierPath &path, const RZBezierPath &container,
                                    RZBezierPath &target);
// Whether a straight segment of the path lies along the segment from-to.
bool hasAlignmentOfLineFrom(const RZBezierPath &path, const QPointF &from, const QPointF &to);
// Whether any straight segment of `path` lies along one of `other`.
bool hasAlignmentWithPath(const RZBezierPath &path, const RZBezierPath &other);
// The area of a closed path that lies inside a rectangle, as a path; none
// when that area has no more than two elements.
std::optional<RZBezierPath> bezierPathIntersectingClosedPath(const RZBezierPath &closedPath,
                                                             const RZBezierPath &rectPath);
std::optional<RZBezierPath> bezierPathIntersectingClosedPathWithRect(const RZBezierPath &closedPath,
                                                                     const QRectF &rect);

// A copy of the move, line and close elements (curves are left out) with the
// point of the last one replaced.
RZBezierPath replacingLastPointWith(const RZBezierPath &path, const QPointF &p);
// A copy of every element but the last (curves left out), closed.
RZBezierPath removeLastAndClosePath(const RZBezierPath &path);
// The point of element 0; (0, 0) for an empty path.
QPointF firstPoint(const RZBezierPath &path);
// Same element types with equal points.
bool isIdenticalTo(const RZBezierPath &path, const RZBezierPath &other);

// A polygon being drawn can close on its first point when it has at least
// three elements and its current point lies within 2.0 of the first point.
bool canConsolidateLastPoint(const RZBezierPath &path);
// Closes it there (the last point becomes the first point); false, and the
// path unchanged, when it cannot.
bool consolidateLastPoint(RZBezierPath &path);

} // namespace rzpath
