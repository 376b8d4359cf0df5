#pragma once

#include "geometry/RZBezierPath.h"
#include "geometry/RZShadow.h"

class QPainter;
class QPainterPath;
class RZColorRamp;

// Bezier paths handed to QPainter, and gradient fills of a path.
namespace rzpath {

// The elements in order as a QPainterPath (empty for an empty path).
QPainterPath newQuartzPath(const RZBezierPath &path);
// Sets the painter's pen width, join, cap, miter limit and (with more than
// one length) dash from the path, keeping its colour; returns the path to
// draw.
QPainterPath loadQuartzPIntoContext(const RZBezierPath &path, QPainter *painter);
// The outline of the path's stroke with its own line attributes.
QPainterPath quartzStrokePath(const RZBezierPath &path);

// Fills the path with the ramp's colours from `start` to `end`, extended
// beyond both ends. With `hasShadow` and a cast shadow, the shadow the path
// casts is drawn outside it first (QPainter has no shadow state to take it
// from).
void axialFillFrom(const RZBezierPath &path, QPainter *painter, const QPointF &start, const QPointF &end,
                   const RZColorRamp &ramp, bool hasShadow = true,
                   const RZShadow::DropShadow *castShadow = nullptr);
// Radial from `center` (radius 0) to the circle through `rim`.
void radialFillFrom(const RZBezierPath &path, QPainter *painter, const QPointF &center, const QPointF &rim,
                    const RZColorRamp &ramp, bool hasShadow = true,
                    const RZShadow::DropShadow *castShadow = nullptr);
// Radial from a circle at `from` whose radius is the distance between the
// points to a circle of `radius` at `to`; no shadow.
void radialFillFromToRadius(const RZBezierPath &path, QPainter *painter, const QPointF &from, const QPointF &to,
                            float radius, const RZColorRamp &ramp);

} // namespace rzpath
