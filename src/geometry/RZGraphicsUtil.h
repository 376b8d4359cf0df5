#pragma once

#include <QPointF>
#include <QSizeF>

// Plane geometry of the page objects and their editing. Points are in the
// caller's space with y growing upwards; angles are in degrees.
class RZGraphicsUtil {
public:
    static qreal squaredDistanceFrom(const QPointF &a, const QPointF &b);
    static qreal distanceFrom(const QPointF &a, const QPointF &b);
    static QPointF midPointBetween(const QPointF &a, const QPointF &b);
    // Distance from `p` to the infinite line through `a` and `b`.
    static qreal distanceToLineFrom(const QPointF &a, const QPointF &b, const QPointF &p);
    // Counter-clockwise from the positive x axis, in (0, 360]: a rightward
    // or zero-length segment gives 360, up 90, left 180, down 270.
    static qreal angleDegreesOfLineSegmentFrom(const QPointF &a, const QPointF &b);
    // Whether segments a-b and e-g meet (within 0.001 of both). Unless they
    // are parallel (|cross| < 0.001, out point untouched) the crossing of the
    // two lines is written to `intersection`, cut to three decimals, even
    // when the segments do not meet.
    static bool intersectionOfLineFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                       const QPointF &g, QPointF *intersection);
    // Whether the infinite lines through a-b and e-g are the same line.
    static bool coincidentLinesDrawnOutFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                            const QPointF &g);
    // Whether the segments lie on one line and overlap along more than a
    // point.
    static bool coincidentSegmentsFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                       const QPointF &g);
    // The largest rectangle of `size`'s proportions, centred in `size`, that
    // stays inside it when rotated by `radians` about the centre.
    static QSizeF largestCenteredRectSize(const QSizeF &size, qreal radians);
    // Equal after scaling by 1000 and rounding.
    static bool sizeApproxEqualToSize(const QSizeF &a, const QSizeF &b);
    static bool pointApproxEqualToPoint(const QPointF &a, const QPointF &b);
};
