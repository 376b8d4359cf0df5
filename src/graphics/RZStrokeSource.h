#pragma once

#include "geometry/RZBezierPath.h"

#include <QRectF>

class RZCanvas;

// What the image renderer needs of a stroke object (freehand, line and
// highlight strokes): its bounds, the bounds of a set of its paths and the
// drawing of those paths with a line-width factor.
class RZStrokeSource {
public:
    virtual ~RZStrokeSource() = default;
    virtual QRectF strokeBounds() const = 0;
    virtual QRectF boundsForPaths(const RZBezierPathList &paths, float strokeWidth) const = 0;
    // Draws `paths` with every stroke width multiplied by `lineScale`.
    virtual void drawInternal(RZCanvas &canvas, const RZBezierPathList &paths, float lineScale) = 0;
};
