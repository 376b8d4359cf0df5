/*
 * Builds outlines for rounded rectangles, selection areas, waves and clouds, and paints the
 * handles of a path. The selection area of a whole path is put together from the quadrilaterals of
 * its flattened segments. The wave and cloud builders walk along an edge in steps and add a curve
 * per step, so their loop conditions decide where the outline ends. Apart from squiggleToPoint,
 * which extends the path it is given, the path builders return a new path.
 */
#include "geometry/RZPathShapes.h"

#include "geometry/RZGraphicsUtil.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QtMath>

#include <cmath>

namespace rzpath {

// The arc centres lie `radius` inside the rectangle, and each straight side starts where the
// previous arc ended. For a 100 by 50 rectangle at the origin with radius 10, the first centre is
// (10, 10) and the sides are 80 and 30 long. The radius is not clamped, so it must not exceed half
// the shorter side, or the side lengths turn negative.
RZBezierPath bezierPathWithRoundRectInRect(const QRectF &rect, float radius)
{
    const qreal r = radius;
    const qreal x = rect.x() + r, y = rect.y() + r;
    const qreal w = rect.width() - 2 * r, h = rect.height() - 2 * r;
    RZBezierPath path;
    path.appendArc({x, y}, r, 180, 270);
    path.lineTo(path.currentPoint() + QPointF(w, 0));
    path.appendArc({x + w, y}, r, 270, 360);
    path.lineTo(path.currentPoint() + QPointF(0, h));
    path.appendArc({x + w, y + h}, r, 0, 90);
    path.lineTo(path.currentPoint() + QPointF(-w, 0));
    path.appendArc({x, y + h}, r, 90, 180);
    path.closePath();
    return path;
}

RZBezierPath bezierPathSelectingLine(const QPointF &from, const QPointF &to, float stretch)
{
    // The ends are ordered by y so that p1 is the lower one; only the sign of fx then depends on
    // the direction.
    const QPointF p1 = from.y() <= to.y() ? from : to;
    const QPointF p2 = from.y() <= to.y() ? to : from;
    const qreal n = std::trunc(qreal(stretch) + 1);
    const qreal fx = p2.x() >= p1.x() ? -n : n;
    const qreal fy = -n;
    RZBezierPath path;
    // For (0, 0) to (10, 0) with stretch 2, n is 3 and the corners are (-3, -3), (-3, 3), (13, 3)
    // and (13, -3). Equal extents take the other branch, so a segment of no length still gives a 6
    // by 6 square that can be hit.
    if (std::abs(p1.x() - p2.x()) > std::abs(p1.y() - p2.y())) {
        path.moveTo({p1.x() + fx, p1.y() + fy});
        path.lineTo({p1.x() + fx, p1.y() - fy});
        path.lineTo({p2.x() - fx, p2.y() - fy});
        path.lineTo({p2.x() - fx, p2.y() + fy});
    } else {
        path.moveTo({p1.x() + fx, p1.y() + fy});
        path.lineTo({p1.x() - fx, p1.y() + fy});
        path.lineTo({p2.x() - fx, p2.y() - fy});
        path.lineTo({p2.x() + fx, p2.y() - fy});
    }
    path.closePath();
    return path;
}

RZBezierPath bezierPathSelectingPath(const RZBezierPath &path)
{
    const RZBezierPath flat = path.flattened();
    RZBezierPath outline;
    QPointF current, subpathStart;
    for (const RZBezierPath::Element &e : flat.elements()) {
        switch (e.type) {
        case RZBezierPath::ElementType::MoveTo:
            // The start is kept because a close element draws a segment back to it, and that
            // segment needs an outline too.
            subpathStart = e.points[0];
            break;
        case RZBezierPath::ElementType::LineTo:
        case RZBezierPath::ElementType::CurveTo:
            outline.appendBezierPath(bezierPathSelectingLine(current, e.endPoint(), 2.0f));
            break;
        case RZBezierPath::ElementType::ClosePath:
            outline.appendBezierPath(bezierPathSelectingLine(current, subpathStart, 2.0f));
            break;
        }
        current = e.endPoint();
    }
    return outline;
}

QRectF selectingRect(const QRectF &rect, float zoom)
{
    // Dividing by the zoom keeps the margin the same size in the scaled view: 1.5 at zoom 2. The
    // zoom must not be 0.
    const qreal grow = 3.0 / zoom;
    return rect.adjusted(-grow, -grow, grow, grow);
}

void squiggleToPoint(RZBezierPath &path, const QPointF &target, float length)
{
    const float L = length;
    const float cx = float(path.currentPoint().x()), cy = float(path.currentPoint().y());
    const float dx = float(target.x()) - cx, dy = float(target.y()) - cy;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A target no farther away than one wave, or a length that is not positive, leaves the path
    // unchanged. This also ensures that the loop below can run its first wave without a test.
    if (!(len > L) || !(L > 0))
        return;
    const float theta = float(qDegreesToRadians(
        RZGraphicsUtil::angleDegreesOfLineSegmentFrom(path.currentPoint(), target)));
    // Zeroes a step along an axis on which the target does not move, where the rounded sine or
    // cosine would leave a small drift.
    auto sgnAbs = [](float v) { return v == 0 ? 0.0f : 1.0f; };
    const float sx = std::cos(theta) * L * sgnAbs(dx);
    const float sy = std::sin(theta) * L * sgnAbs(dy);
    const float ySide = dy > 0 ? 1.0f : -1.0f;
    const float xSide = dx > 0 ? 1.0f : -1.0f;
    const float quarter = float(M_PI / 2);
    const float oy = std::sin(theta + quarter) * ySide * L / 3;
    // Across a sloped or vertical segment the waves bulge sideways too, by
    // the same third and alternating like the vertical offset; a horizontal
    // segment gets none.
    const float ox = std::cos(theta + quarter) * xSide * L / 3 * sgnAbs(dy);
    float k = -1;
    float remaining = len;
    float x = cx, y = cy;
    // Both control points of a wave coincide beside its middle, and k swaps the side each time.
    // From (0, 0) to (20, 0) with length 6, waves end at x = 6, 12 and 18 with controls at y = 2,
    // -2 and 2; the 2 left over are not drawn.
    do {
        const float ex = x + sx, ey = y + sy;
        const QPointF control(ex - sx / 2 + k * ox, ey - sy / 2 + k * oy);
        path.curveTo(QPointF(ex, ey), control, control);
        x = ex;
        y = ey;
        k = -k;
        remaining -= L;
    } while (remaining > L);
}

RZBezierPath bezierCloudWithRect(const QRectF &rect, float border, int cloudSize)
{
    Q_UNUSED(cloudSize);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const qreal r = border;
    // R is the inset of the corner scallops and t the nominal scallop width. D comes out equal to
    // the border.
    const qreal R = 1.5 * r, D = 2 * R / 3, t = 2 * r;
    RZBezierPath path;
    // A step too small to move a coordinate would loop for ever: every loop
    // also stops when its position no longer changes.
    path.moveTo({x, y + R});
    path.curveTo({x + R, y}, {x - r, y + R / 3}, {x + R / 3, y - r});

    // The step is stretched so that a whole number fits: width 100 and border 5 leave 85 between
    // the corners, so n is 8 and C is 10.625. If the space is shorter than t, n is 0 and C is
    // unusable, but the loops that use C are then skipped as well.
    const qreal n = std::trunc((w - 2 * R) / t);
    const qreal C = (w - 2 * R) / n;
    qreal B = x + R, A = B + t;
    while (A < x + w - R) {
        path.curveTo({A, y}, {B + r / 2, y - r}, {A - r / 2, y - r});
        B = A;
        if (A + C <= A)
            break;
        A = A + C;
    }
    path.curveTo({x + w, y + R}, {B + D, y - r}, {x + w + r, y + R - D});

    const qreal m = std::trunc((h - 2 * R) / t);
    const qreal C2 = (h - 2 * R) / m;
    qreal I = y + R, H = I + t;
    const qreal G = y + h - R;
    while (H < G) {
        path.curveTo({x + w, H}, {x + w + r, I + r / 2}, {x + w + r, H - r / 2});
        I = H;
        if (H + C2 <= H)
            break;
        H = H + C2;
    }
    path.curveTo({x + w - R, y + h}, {x + w + r, I + D}, {x + w - R + D, y + h + r});

    qreal P = x + w - R, L = P - t;
    while (L >= x + R) {
        path.curveTo({L, y + h}, {P - R / 3, y + h + r}, {L + R / 3, y + h + r});
        P = L;
        if (L - C >= L)
            break;
        L = L - C;
    }
    // With no room for a scallop on the left side, the corner curve runs straight to the starting
    // point at y + R.
    const bool leftEdge = G - (y + R) >= t;
    const qreal E = leftEdge ? G : y + R;
    path.curveTo({x, E}, {P - D, y + h + r}, {x - r, E + D});

    if (leftEdge && E - t >= y) {
        qreal prev = E, M = E - t, next = 0;
        do {
            next = M - C2;
            // When another step would pass the starting point, this scallop is lengthened to end
            // on it, so closePath adds no visible edge.
            const qreal end = next < y + R ? y + R : M;
            path.curveTo({x, end}, {x - r, prev - r / 2}, {x - r, end + r / 2});
            prev = end;
            if (next >= M)
                break;
            M = next;
        } while (next >= y);
    }
    path.closePath();
    return path;
}

void drawControlPointsWithZoom(const RZBezierPath &path, QPainter *painter, float zoom)
{
    const qreal side = 6.0 / zoom;
    const QColor color = painter->pen().color();
    painter->save();
    QPen pen(color, 0.5 / zoom);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const int last = path.elementCount() - 1;
    for (int i = 0; i <= last; ++i) {
        const RZBezierPath::Element &e = path.elementAt(i);
        // Curves and closes get no handle, so a path that ends in one of them has no filled
        // square.
        if (e.type != RZBezierPath::ElementType::MoveTo && e.type != RZBezierPath::ElementType::LineTo)
            continue;
        const QRectF square(e.points[0].x() - side / 2, e.points[0].y() - side / 2, side, side);
        if (i == last) {
            painter->fillRect(square, color);
        } else {
            QPainterPath circle;
            circle.addEllipse(square);
            painter->strokePath(circle, pen);
        }
    }
    painter->restore();
}

} // namespace rzpath
