/*
 * Stores a path as a flat list of elements and builds, measures, flattens, converts and paints it.
 * lineTo and curveTo first make sure that a subpath is open, so the segment they add has a start.
 * That start is not stored with the segment: bounds and flattened walk the list from the front and
 * carry the previous end point along. Painting and hit tests go through toQPainterPath, and pen
 * turns the stored line settings into a QPen.
 */
#include "geometry/RZBezierPath.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Distance of the control points of a cubic from its chord, for flattening.
qreal controlDeviation(const QPointF &p0, const QPointF &c1, const QPointF &c2, const QPointF &p3)
{
    const QPointF d = p3 - p0;
    const qreal len = std::hypot(d.x(), d.y());
    // The cross product divided by the chord length is the distance from the chord's line: for a
    // chord from (0,0) to (10,0) and a control point (5,3) it is 30 / 10 = 3. A chord of length 0
    // has no direction, so the distance from its point is taken instead.
    auto dist = [&](const QPointF &c) {
        if (len == 0)
            return std::hypot(c.x() - p0.x(), c.y() - p0.y());
        return std::abs((c.x() - p0.x()) * d.y() - (c.y() - p0.y()) * d.x()) / len;
    };
    return std::max(dist(c1), dist(c2));
}

// Halves the cubic until its control points lie within the flatness of the chord, then adds one
// line. Only end points are added, so the start must already be the current point of the output.
void flattenCubic(RZBezierPath &out, const QPointF &p0, const QPointF &c1, const QPointF &c2,
                  const QPointF &p3, qreal flatness, int depth)
{
    // The negated comparison also stops on a NaN deviation. The depth limit caps one curve at 2^16
    // = 65536 lines.
    if (depth >= 16 || !(controlDeviation(p0, c1, c2, p3) > flatness)) {
        out.lineTo(p3);
        return;
    }
    // De Casteljau's construction at t = 0.5: repeated midpoints give the control points of both
    // halves, which meet in mid. The first half must go first to keep the lines in drawing order.
    const QPointF a = (p0 + c1) / 2, b = (c1 + c2) / 2, c = (c2 + p3) / 2;
    const QPointF ab = (a + b) / 2, bc = (b + c) / 2, mid = (ab + bc) / 2;
    flattenCubic(out, p0, a, ab, mid, flatness, depth + 1);
    flattenCubic(out, mid, bc, c, p3, flatness, depth + 1);
}

// Parameters in (0, 1) where one coordinate of a cubic has an extremum.
void cubicExtrema(qreal p0, qreal p1, qreal p2, qreal p3, std::vector<qreal> &ts)
{
    // Derivative / 3 = a t² + b t + c.
    const qreal a = -p0 + 3 * p1 - 3 * p2 + p3;
    const qreal b = 2 * (p0 - 2 * p1 + p2);
    const qreal c = p1 - p0;
    auto keep = [&](qreal t) {
        // The ends are left out because bounds adds them itself.
        if (t > 0 && t < 1)
            ts.push_back(t);
    };
    // Without a square term the quadratic formula would divide by zero, so the linear equation is
    // solved. For the values 0, 1, 1, 0 this gives a = 0, b = -2, c = 1 and t = 0.5.
    if (std::abs(a) < 1e-12) {
        if (std::abs(b) > 1e-12)
            keep(-c / b);
        return;
    }
    const qreal disc = b * b - 4 * a * c;
    if (disc < 0)
        return;
    const qreal root = std::sqrt(disc);
    keep((-b + root) / (2 * a));
    keep((-b - root) / (2 * a));
}

QPointF cubicAt(const QPointF &p0, const QPointF &c1, const QPointF &c2, const QPointF &p3, qreal t)
{
    const qreal u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

} // namespace

bool RZBezierPath::Element::operator==(const Element &other) const
{
    if (type != other.type)
        return false;
    // Only the points that the type uses are compared, since the other slots carry no meaning.
    const int count = type == ElementType::CurveTo ? 3 : 1;
    for (int i = 0; i < count; ++i) {
        if (points[i] != other.points[i])
            return false;
    }
    return true;
}

RZBezierPath RZBezierPath::bezierPathWithRect(const QRectF &rect)
{
    RZBezierPath path;
    path.appendRect(rect);
    return path;
}

RZBezierPath RZBezierPath::bezierPathWithOvalInRect(const QRectF &rect)
{
    // Equals 4/3 * tan(22.5°), the control distance for a quarter of a unit circle; appendArc
    // computes the same factor for a 90° piece. In a rectangle 200 wide, rx is 100 and kx about
    // 55.2.
    constexpr qreal kappa = 0.5522847498307936;
    const qreal cx = rect.center().x(), cy = rect.center().y();
    const qreal rx = rect.width() / 2, ry = rect.height() / 2;
    const qreal kx = rx * kappa, ky = ry * kappa;
    RZBezierPath path;
    path.moveTo({cx + rx, cy});
    path.curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    path.curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    path.curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    path.curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    path.closePath();
    return path;
}

RZBezierPath RZBezierPath::fromQPainterPath(const QPainterPath &qpath)
{
    RZBezierPath path;
    path.setWindingRule(qpath.fillRule() == Qt::OddEvenFill ? WindingRule::EvenOdd : WindingRule::NonZero);
    // QPainterPath closes a subpath with a line back to its start; such a
    // subpath comes back closed.
    auto closeIfBack = [&path]() {
        // The current point of a subpath that has only its move equals the start, so without this
        // test it would be closed.
        if (path.isEmpty() || path.m_elements.last().type == ElementType::MoveTo)
            return;
        if (path.currentPoint() == path.m_elements.at(path.subpathStartIndex()).points[0])
            path.closePath();
    };
    for (int i = 0; i < qpath.elementCount(); ++i) {
        const QPainterPath::Element e = qpath.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            closeIfBack();
            path.moveTo(e);
            break;
        case QPainterPath::LineToElement:
            path.lineTo(e);
            break;
        case QPainterPath::CurveToElement:
            // Qt stores a cubic as three elements: this one holds the first control point, and the
            // two data elements after it hold the second control point and the end. They are
            // consumed here, hence the extra step of 2.
            if (i + 2 < qpath.elementCount()) {
                path.curveTo(qpath.elementAt(i + 2), e, qpath.elementAt(i + 1));
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    closeIfBack();
    return path;
}

// Index of the last MoveTo. It is also 0 when there is none, so callers must rule out an empty
// path before they use it.
int RZBezierPath::subpathStartIndex() const
{
    for (int i = int(m_elements.size()) - 1; i >= 0; --i) {
        if (m_elements.at(i).type == ElementType::MoveTo)
            return i;
    }
    return 0;
}

void RZBezierPath::moveTo(const QPointF &p)
{
    Element e;
    e.type = ElementType::MoveTo;
    e.points[0] = p;
    m_elements.append(e);
}

// Gives the next segment a start point. On an empty path the segment's own end becomes a MoveTo
// and `started` tells the caller to add nothing more, so lineTo on an empty path leaves a single
// MoveTo. After a ClosePath a new subpath begins at the point where the closed one started.
void RZBezierPath::closeIfNeededBeforeDrawing(const QPointF &startIfNone, bool *started)
{
    *started = false;
    if (m_elements.isEmpty()) {
        moveTo(startIfNone);
        *started = true;
        return;
    }
    if (m_elements.last().type == ElementType::ClosePath)
        moveTo(m_elements.last().points[0]);
}

void RZBezierPath::lineTo(const QPointF &p)
{
    bool started = false;
    closeIfNeededBeforeDrawing(p, &started);
    if (started)
        return;
    Element e;
    e.type = ElementType::LineTo;
    e.points[0] = p;
    m_elements.append(e);
}

void RZBezierPath::curveTo(const QPointF &end, const QPointF &control1, const QPointF &control2)
{
    bool started = false;
    closeIfNeededBeforeDrawing(end, &started);
    if (started)
        return;
    Element e;
    e.type = ElementType::CurveTo;
    // The end comes first in the arguments but last in the array, the order that the readers of
    // the elements and QPainterPath::cubicTo expect.
    e.points[0] = control1;
    e.points[1] = control2;
    e.points[2] = end;
    m_elements.append(e);
}

void RZBezierPath::closePath()
{
    if (m_elements.isEmpty())
        return;
    Element e;
    // The start of the subpath is kept in the element so that a segment drawn after the close can
    // begin there without a search.
    e.type = ElementType::ClosePath;
    e.points[0] = m_elements.at(subpathStartIndex()).points[0];
    m_elements.append(e);
}

void RZBezierPath::appendArc(const QPointF &center, qreal radius, qreal startAngle, qreal endAngle)
{
    // Angles are in degrees and the arc runs towards larger ones: 350 to 10 becomes 350 to 370, a
    // sweep of 20. Equal angles leave a sweep of 0 and add no curve.
    while (endAngle < startAngle)
        endAngle += 360;
    const qreal sweep = endAngle - startAngle;
    auto at = [&](qreal degrees) {
        const qreal rad = qDegreesToRadians(degrees);
        return QPointF(center.x() + radius * std::cos(rad), center.y() + radius * std::sin(rad));
    };
    if (m_elements.isEmpty())
        moveTo(at(startAngle));
    else
        lineTo(at(startAngle));
    // One cubic covers at most 90°, which keeps the error small: a sweep of 200 gives three pieces
    // of about 66.7°. The small subtraction stops a rounding error from splitting an exact 90° in
    // two, and the minimum of 1 avoids dividing by zero below.
    const int segments = std::max(1, int(std::ceil(sweep / 90.0 - 1e-9)));
    const qreal step = sweep / segments;
    // Distance of the control points along the tangents; for a 90° step and radius 100 it is about
    // 55.2.
    const qreal k = 4.0 / 3.0 * std::tan(qDegreesToRadians(step) / 4) * radius;
    for (int i = 0; i < segments && sweep > 0; ++i) {
        const qreal a0 = qDegreesToRadians(startAngle + i * step);
        const qreal a1 = qDegreesToRadians(startAngle + (i + 1) * step);
        const QPointF p0 = at(startAngle + i * step), p1 = at(startAngle + (i + 1) * step);
        // The first control point lies forwards along the tangent at p0, the second backwards
        // along the tangent at p1, so neighbouring pieces join smoothly.
        curveTo(p1, p0 + QPointF(-std::sin(a0), std::cos(a0)) * k,
                p1 + QPointF(std::sin(a1), -std::cos(a1)) * k);
    }
}

// Replays the elements through the drawing methods. Line width, winding rule and the other
// settings of `other` are not taken over.
void RZBezierPath::appendBezierPath(const RZBezierPath &other)
{
    for (const Element &e : other.m_elements) {
        switch (e.type) {
        case ElementType::MoveTo:
            moveTo(e.points[0]);
            break;
        case ElementType::LineTo:
            lineTo(e.points[0]);
            break;
        case ElementType::CurveTo:
            curveTo(e.points[2], e.points[0], e.points[1]);
            break;
        case ElementType::ClosePath:
            closePath();
            break;
        }
    }
}

void RZBezierPath::appendRect(const QRectF &r)
{
    moveTo({r.x(), r.y()});
    lineTo({r.x() + r.width(), r.y()});
    lineTo({r.x() + r.width(), r.y() + r.height()});
    lineTo({r.x(), r.y() + r.height()});
    closePath();
}

// `points` must hold three entries for a curve (control, control, end) and one for a move or a
// line. A ClosePath keeps its point, and an index outside the list is ignored.
void RZBezierPath::setAssociatedPoints(int index, const QPointF *points)
{
    if (index < 0 || index >= m_elements.size())
        return;
    Element &e = m_elements[index];
    switch (e.type) {
    case ElementType::MoveTo:
    case ElementType::LineTo:
        e.points[0] = points[0];
        break;
    case ElementType::CurveTo:
        std::copy(points, points + 3, e.points);
        break;
    case ElementType::ClosePath:
        break;
    }
}

QPointF RZBezierPath::currentPoint() const
{
    return m_elements.isEmpty() ? QPointF() : m_elements.last().endPoint();
}

QRectF RZBezierPath::bounds() const
{
    if (m_elements.isEmpty())
        return {};
    // Starting from the opposite infinities lets the first point set all four sides.
    qreal minX = qInf(), minY = qInf(), maxX = -qInf(), maxY = -qInf();
    auto add = [&](const QPointF &p) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    };
    QPointF current;
    std::vector<qreal> ts;
    for (const Element &e : m_elements) {
        // A curve reaches its box at its ends or where x or y turns. From (0,0) with control
        // points (0,10) and (10,10) to (10,0), y turns at t = 0.5 with the value 7.5, so the box
        // is 7.5 high although the control points reach 10.
        if (e.type == ElementType::CurveTo) {
            ts.clear();
            cubicExtrema(current.x(), e.points[0].x(), e.points[1].x(), e.points[2].x(), ts);
            cubicExtrema(current.y(), e.points[0].y(), e.points[1].y(), e.points[2].y(), ts);
            for (qreal t : ts)
                add(cubicAt(current, e.points[0], e.points[1], e.points[2], t));
        }
        add(e.endPoint());
        current = e.endPoint();
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Needs no curve solving and still encloses the path, because a cubic stays within the hull of its
// four points. It can be larger than bounds().
QRectF RZBezierPath::controlPointBounds() const
{
    if (m_elements.isEmpty())
        return {};
    QPointF low = m_elements.first().points[0], high = low;
    for (const Element &e : m_elements) {
        const int count = e.type == ElementType::CurveTo ? 3 : 1;
        for (int i = 0; i < count; ++i) {
            low = QPointF(std::min(low.x(), e.points[i].x()), std::min(low.y(), e.points[i].y()));
            high = QPointF(std::max(high.x(), e.points[i].x()), std::max(high.y(), e.points[i].y()));
        }
    }
    return QRectF(low, high);
}

bool RZBezierPath::containsPoint(const QPointF &p) const
{
    // The winding rule travels with the converted path and so decides about holes and overlaps.
    return toQPainterPath().contains(p);
}

RZBezierPath RZBezierPath::flattened() const
{
    // Copying first and then clearing the elements keeps the line settings and the winding rule in
    // the result.
    RZBezierPath out = *this;
    out.m_elements.clear();
    QPointF current;
    for (const Element &e : m_elements) {
        switch (e.type) {
        case ElementType::MoveTo:
            out.moveTo(e.points[0]);
            break;
        case ElementType::LineTo:
            out.lineTo(e.points[0]);
            break;
        case ElementType::CurveTo:
            // With a flatness of 0 a bent curve would be split down to the depth limit, so 0.01
            // stands in for values that are not positive.
            flattenCubic(out, current, e.points[0], e.points[1], e.points[2],
                         m_flatness > 0 ? m_flatness : 0.01, 0);
            break;
        case ElementType::ClosePath:
            out.closePath();
            break;
        }
        current = e.endPoint();
    }
    return out;
}

void RZBezierPath::transform(const QTransform &matrix)
{
    for (Element &e : m_elements) {
        // Mapping the control points maps the curve exactly as long as the matrix is affine.
        // Unused slots are mapped too, which equality ignores. Line width and dashes are not
        // scaled.
        for (QPointF &p : e.points)
            p = matrix.map(p);
    }
}

RZBezierPath RZBezierPath::transformed(const QTransform &matrix) const
{
    RZBezierPath copy = *this;
    copy.transform(matrix);
    return copy;
}

QPainterPath RZBezierPath::toQPainterPath() const
{
    QPainterPath qpath;
    qpath.setFillRule(m_windingRule == WindingRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const Element &e : m_elements) {
        switch (e.type) {
        case ElementType::MoveTo:
            qpath.moveTo(e.points[0]);
            break;
        case ElementType::LineTo:
            qpath.lineTo(e.points[0]);
            break;
        case ElementType::CurveTo:
            qpath.cubicTo(e.points[0], e.points[1], e.points[2]);
            break;
        case ElementType::ClosePath:
            qpath.closeSubpath();
            break;
        }
    }
    return qpath;
}

void RZBezierPath::setLineDash(const std::vector<qreal> &lengths, qreal phase)
{
    m_dash = lengths;
    m_dashPhase = phase;
}

QPen RZBezierPath::pen(const QColor &color, qreal widthFactor) const
{
    const qreal width = m_lineWidth * widthFactor;
    QPen pen(color, width);
    static const Qt::PenCapStyle caps[] = {Qt::FlatCap, Qt::RoundCap, Qt::SquareCap};
    static const Qt::PenJoinStyle joins[] = {Qt::MiterJoin, Qt::RoundJoin, Qt::BevelJoin};
    // The enum values serve as table indexes, so the order of both tables must match their enums.
    pen.setCapStyle(caps[int(m_cap)]);
    pen.setJoinStyle(joins[int(m_join)]);
    pen.setMiterLimit(m_miterLimit);
    // With fewer than two lengths the line stays solid.
    if (m_dash.size() >= 2) {
        // QPen counts dash lengths in line widths and wants an even count; an
        // odd list repeats once, as a PostScript dash array does.
        const qreal unit = width > 0 ? width : 1.0;
        QList<qreal> pattern;
        qreal total = 0;
        // Lengths 4, 2, 1 at width 2 become 2, 1, 0.5, 2, 1, 0.5. Qt multiplies by the width
        // again, so dashes keep their length whatever widthFactor is.
        for (int round = 0; round < (m_dash.size() % 2 ? 2 : 1); ++round) {
            for (qreal length : m_dash) {
                const qreal l = std::isfinite(length) ? std::max<qreal>(0, length) : 0;
                pattern.append(l / unit);
                total += l;
            }
        }
        // A pattern of zeros alone would never advance along the path, so the pen stays solid.
        if (total > 0) {
            pen.setDashPattern(pattern);
            pen.setDashOffset(m_dashPhase / unit);
        }
    }
    return pen;
}

void RZBezierPath::stroke(QPainter *painter, const QColor &color) const
{
    // The pen is passed with the call, so the painter's own pen stays as it was.
    painter->strokePath(toQPainterPath(), pen(color));
}

void RZBezierPath::fill(QPainter *painter, const QColor &color) const
{
    painter->fillPath(toQPainterPath(), color);
}

bool RZBezierPath::operator==(const RZBezierPath &other) const
{
    // Settings count as well as geometry: two equal rectangles with different line widths are
    // unequal.
    return m_elements == other.m_elements && m_lineWidth == other.m_lineWidth && m_cap == other.m_cap
        && m_join == other.m_join && m_miterLimit == other.m_miterLimit && m_flatness == other.m_flatness
        && m_windingRule == other.m_windingRule && m_dash == other.m_dash
        && m_dashPhase == other.m_dashPhase && m_svg == other.m_svg && m_filled == other.m_filled
        && m_stroked == other.m_stroked;
}
