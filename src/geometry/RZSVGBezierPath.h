#pragma once

#include "geometry/RZBezierPath.h"

class QColor;
class QPainter;

// A bezier path that knows whether its drawing fills it and strokes it (from
// an SVG drawing, or from the "filled"/"stroked" lines of the path text).
// It adds no data to RZBezierPath: the flags are kept there, so storing one
// in a list of plain paths keeps what it is.
class RZSVGBezierPath : public RZBezierPath {
public:
    // Not filled, stroked, line width 1.
    RZSVGBezierPath();
    // The elements and line attributes of `path`; an SVG path keeps its
    // flags, any other starts not filled and stroked.
    explicit RZSVGBezierPath(const RZBezierPath &path);

    void setFilled(bool filled) { m_filled = filled; }
    void setStroke(bool stroked) { m_stroked = stroked; }

    // Fills in `color` when filled; strokes in `color` at `factor` times the
    // path's own line width when stroked.
    void draw(QPainter *painter, const QColor &color, float factor) const;
};
