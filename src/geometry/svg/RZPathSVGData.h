#pragma once

#include "geometry/RZSVGBezierPath.h"

#include <QString>

// Bezier paths from SVG path data and point lists. The reading follows the
// drawings the application ships, not the whole SVG grammar: a move command
// with several points makes several moves, quadratic curves become cubics
// with both controls on the quadratic control point, and elliptical arcs are
// passed over.
namespace rzpath {

// A new path, filled and stroked as RZSVGBezierPath starts, from `data`.
RZSVGBezierPath bezierPathWithSVGPathDataString(const QString &data);
// A new path from the "points" of a polyline.
RZSVGBezierPath bezierPathWithPolylineDataString(const QString &points);

// Appends the drawing of path data to `path`, command by command:
//  M  upper case: a move to every point; lower case: every point a relative
//     move, except the first on an empty path, which is absolute.
//  L H V  lines to every point (H and V values through single precision).
//  C  a curve per three points; Q a curve per two points; a count that does
//     not fit draws nothing and the next command is read.
//  S T  smooth curves reflecting the last curve's second control point; after
//     anything but a curve, the rest of the data is ignored.
//  A  passed over (logged); Z closes; any other character is passed over.
// A command reads at most 1000 numbers; the rest of its numbers are passed
// over. Drawing before any move starts from (0, 0).
void setupFromString(RZBezierPath &path, const QString &data);
// A move to the first point and a line to each following one; nothing
// without points.
void setupFromPolylineString(RZBezierPath &path, const QString &points);

} // namespace rzpath
