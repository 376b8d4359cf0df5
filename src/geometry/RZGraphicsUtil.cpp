/*
 * Works out distances, angles, crossings and overlaps of points and segments from the arguments
 * alone, with no state kept between calls. The crossing and coincidence tests use small tolerances
 * instead of exact equality. Both coincidence tests share one collinearity check, with a looser
 * limit for endless lines than for segments, which must also overlap.
 */
#include "geometry/RZGraphicsUtil.h"

#include "foundation/KWLogging.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

qreal cross(const QPointF &u, const QPointF &v)
{
    return u.x() * v.y() - u.y() * v.x();
}

bool collinear(const QPointF &a, const QPointF &b, const QPointF &e, const QPointF &g, qreal tolerance)
{
    return std::abs(cross(b - a, g - e)) < tolerance && std::abs(cross(g - e, a - e)) < tolerance
        && std::abs(cross(b - a, a - e)) < tolerance;
}

bool withinRange(qreal v, qreal end1, qreal end2)
{
    // A vertical or horizontal segment has a range of zero width, which rounding could otherwise
    // make the crossing miss.
    constexpr qreal slack = 0.001;
    return v >= std::min(end1, end2) - slack && v <= std::max(end1, end2) + slack;
}

qreal cutToThousandths(qreal v)
{
    return std::trunc((v + 0.00005) * 1000) / 1000;
}

} // namespace

qreal RZGraphicsUtil::squaredDistanceFrom(const QPointF &a, const QPointF &b)
{
    const qreal dx = b.x() - a.x(), dy = b.y() - a.y();
    return dx * dx + dy * dy;
}

qreal RZGraphicsUtil::distanceFrom(const QPointF &a, const QPointF &b)
{
    return std::sqrt(squaredDistanceFrom(a, b));
}

QPointF RZGraphicsUtil::midPointBetween(const QPointF &a, const QPointF &b)
{
    return (a + b) / 2;
}

qreal RZGraphicsUtil::distanceToLineFrom(const QPointF &a, const QPointF &b, const QPointF &p)
{
    const QPointF d = b - a;
    const qreal len2 = d.x() * d.x() + d.y() * d.y();
    // Equal end points define no line; the distance to that point is returned and a division by
    // zero avoided.
    if (len2 == 0)
        return distanceFrom(a, p);
    const qreal t = ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2;
    return distanceFrom(p, a + t * d);
}

qreal RZGraphicsUtil::angleDegreesOfLineSegmentFrom(const QPointF &a, const QPointF &b)
{
    const qreal len = distanceFrom(a, b);
    qreal f = 0;
    // Rounding can push the ratio slightly past 1, where acos would give NaN.
    if (len > 0)
        f = qRadiansToDegrees(std::acos(std::clamp((b.x() - a.x()) / len, -1.0, 1.0)));
    // acos sees only the horizontal share, so up and down both give 90. This mirroring and the
    // final 360 - f tell them apart: up goes 90, 270, 90 and down goes 90, 90, 270.
    if (b.y() > a.y() || (a.x() > b.x() && b.y() == a.y()))
        f = 360 - f;
    while (f < 0)
        f += 360;
    while (f > 360)
        f -= 360;
    return 360 - f;
}

bool RZGraphicsUtil::intersectionOfLineFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                            const QPointF &g, QPointF *intersection)
{
    const qreal den = (b.x() - a.x()) * (g.y() - e.y()) - (b.y() - a.y()) * (g.x() - e.x());
    // Written as a negated >= so that a NaN determinant also counts as no crossing.
    if (!(std::abs(den) >= 0.001))
        return false;
    const qreal t = ((a.y() - e.y()) * (g.x() - e.x()) - (a.x() - e.x()) * (g.y() - e.y())) / den;
    const QPointF p = a + t * (b - a);
    if (intersection)
        *intersection = QPointF(cutToThousandths(p.x()), cutToThousandths(p.y()));
    return withinRange(p.x(), a.x(), b.x()) && withinRange(p.y(), a.y(), b.y())
        && withinRange(p.x(), e.x(), g.x()) && withinRange(p.y(), e.y(), g.y());
}

bool RZGraphicsUtil::coincidentLinesDrawnOutFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                                 const QPointF &g)
{
    return collinear(a, b, e, g, 0.01);
}

bool RZGraphicsUtil::coincidentSegmentsFrom(const QPointF &a, const QPointF &b, const QPointF &e,
                                            const QPointF &g)
{
    if (!collinear(a, b, e, g, 0.0001))
        return false;
    KWLog(QString::asprintf("potentially coincident (%.1f %.1f) (%.1f %.1f) (%.1f %.1f) (%.1f %.1f)",
                            e.x(), e.y(), g.x(), g.y(), a.x(), a.y(), b.x(), b.y()));
    // Project both onto the longer of the two directions.
    QPointF dir = b - a;
    // Taking the longer direction keeps len2 above zero unless both segments are single points.
    if (squaredDistanceFrom(e, g) > squaredDistanceFrom(a, b))
        dir = g - e;
    const qreal len2 = dir.x() * dir.x() + dir.y() * dir.y();
    if (len2 == 0)
        return false;
    auto along = [&](const QPointF &p) { return ((p.x() - a.x()) * dir.x() + (p.y() - a.y()) * dir.y()) / len2; };
    const qreal s0 = std::min(along(a), along(b)), s1 = std::max(along(a), along(b));
    const qreal t0 = std::min(along(e), along(g)), t1 = std::max(along(e), along(g));
    const qreal overlap = std::min(s1, t1) - std::max(s0, t0);
    // The overlap is a fraction of dir, so it is scaled back to a length. On the x axis, 0 to 10
    // and 8 to 14 give ranges 0..1 and 0.8..1.4, hence 0.2 * 10 = 2. Segments that only touch give
    // 0, separated ones a negative number.
    return overlap * std::sqrt(len2) > 0.0001;
}

QSizeF RZGraphicsUtil::largestCenteredRectSize(const QSizeF &size, qreal radians)
{
    const qreal c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const qreal w = size.width(), h = size.height();
    // These are the sides of the box around the turned rectangle. For 200 by 100 at a quarter turn
    // they are 100 and 200, the ratios are 2 and 0.5, and the result is 100 by 50.
    const qreal needW = w * c + h * s, needH = w * s + h * c;
    qreal scale = 1;
    if (needW > 0)
        scale = std::min(scale, w / needW);
    if (needH > 0)
        scale = std::min(scale, h / needH);
    return QSizeF(w * scale, h * scale);
}

bool RZGraphicsUtil::sizeApproxEqualToSize(const QSizeF &a, const QSizeF &b)
{
    // Values are compared by rounded thousandth, not by difference: 0.0006 and 0.0014 are equal,
    // 0.0004 and 0.0006 are not.
    return std::llround(a.width() * 1000) == std::llround(b.width() * 1000)
        && std::llround(a.height() * 1000) == std::llround(b.height() * 1000);
}

bool RZGraphicsUtil::pointApproxEqualToPoint(const QPointF &a, const QPointF &b)
{
    return std::llround(a.x() * 1000) == std::llround(b.x() * 1000)
        && std::llround(a.y() * 1000) == std::llround(b.y() * 1000);
}
