#pragma once

#include "geometry/RZBezierPath.h"

class QPainter;

// Shapes the drawing and editing code builds as bezier paths. Coordinates
// have y growing upwards.
namespace rzpath {

// Fills `rect` with corners of radius `radius`, counter-clockwise.
RZBezierPath bezierPathWithRoundRectInRect(const QRectF &rect, float radius);
// The hit and selection area of a segment: a quadrilateral reaching
// int(stretch + 1) beyond each end along the major axis and as far to either
// side across it.
RZBezierPath bezierPathSelectingLine(const QPointF &from, const QPointF &to, float stretch);
// The outlines (stretch 2) of every segment of the flattened path, the
// closing segments included, in one path.
RZBezierPath bezierPathSelectingPath(const RZBezierPath &path);
// `rect` grown by 3/zoom on every side.
QRectF selectingRect(const QRectF &rect, float zoom);

// Appends waves of length `length` from the path's current point towards
// `target`, alternating sides with a control offset of length/3, stopping
// short of the target by more than 0 and at most `length`.
void squiggleToPoint(RZBezierPath &path, const QPointF &target, float length);

// A closed cloud outline of scallops bulging `border` outside `rect`; the
// cloud size is accepted but not used.
RZBezierPath bezierCloudWithRect(const QRectF &rect, float border, int cloudSize);

// The handles of a path being drawn: a 6/zoom square for every move or line
// point, the last one filled as a square, the others stroked as circles, in
// the painter's pen colour with line width 0.5/zoom.
void drawControlPointsWithZoom(const RZBezierPath &path, QPainter *painter, float zoom);

} // namespace rzpath
