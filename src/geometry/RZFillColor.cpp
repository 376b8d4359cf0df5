/*
 * Builds fills from a colour, a gradient or text, turns them back into text or one representative
 * colour, and paints them into a path. The type decides which other fields count: the solid
 * colour, or the ramp with its two end points. The end points stay fractions until fillPath
 * scales, turns and places them for the given rectangle and passes the gradient on to the rzpath
 * functions.
 */
#include "geometry/RZFillColor.h"

#include "geometry/RZBezierPath.h"
#include "geometry/RZColor.h"
#include "geometry/RZPathQuartz.h"
#include "foundation/RZStringNumbers.h"

#include <QPainter>
#include <QRectF>
#include <QStringList>
#include <QTransform>
#include <QtMath>

#include <cmath>

namespace {

// Indexed by the Type value, so the order must follow the enum; fillColorWithString compares
// against the same words.
const char *const kTypeNames[] = {"none", "solid", "axial", "radial"};

} // namespace

RZFillColor RZFillColor::fillColorWithColor(const QColor &color)
{
    RZFillColor fill;
    fill.m_fillColorType = Solid;
    fill.m_solidColor = color;
    return fill;
}

RZFillColor RZFillColor::fillColorWithGradientAxial(const RZColorRamp &ramp, const QPointF &p0, const QPointF &p1)
{
    RZFillColor fill;
    fill.m_fillColorType = Axial;
    fill.m_ramp = ramp;
    fill.m_p0 = p0;
    fill.m_p1 = p1;
    return fill;
}

RZFillColor RZFillColor::fillColorWithGradientRadial(const RZColorRamp &ramp, const QPointF &p0,
                                                     const QPointF &p1)
{
    RZFillColor fill = fillColorWithGradientAxial(ramp, p0, p1);
    fill.m_fillColorType = Radial;
    return fill;
}

RZFillColor RZFillColor::fillColorWithString(const QString &text)
{
    const QStringList parts = text.split(u':');
    RZFillColor fill;
    const QString &name = parts.at(0);
    if (name == QLatin1String("solid")) {
        fill.m_fillColorType = Solid;
        // Without a colour part the type is still Solid but the colour stays invalid, and fillPath
        // then draws nothing.
        if (parts.size() > 1)
            fill.m_solidColor = rzcolor::colorWithString(parts.at(1));
    } else if (name == QLatin1String("axial") || name == QLatin1String("radial")) {
        fill.m_fillColorType = name == QLatin1String("axial") ? Axial : Radial;
        // value() gives an empty string for a part that is absent, where at() would go out of
        // bounds.
        const QStringList points = parts.value(1).split(u',');
        fill.m_p0 = QPointF(rzstring::floatValue(points.value(0)), rzstring::floatValue(points.value(1)));
        fill.m_p1 = QPointF(rzstring::floatValue(points.value(2)), rzstring::floatValue(points.value(3)));
        fill.m_ramp = RZColorRamp(parts.value(2));
    }
    return fill;
}

float RZFillColor::angle() const
{
    // From p0 (0, 0) to p1 (1, 0) the difference is (-1, 0), atan2 gives 180 and the result is 0;
    // with p1 at (0, 1) it is 180 + 90 = 270.
    const QPointF d = m_p0 - m_p1;
    return float(180 - qRadiansToDegrees(std::atan2(d.y(), d.x())));
}

QColor RZFillColor::asColor() const
{
    switch (m_fillColorType) {
    case Solid:
        return m_solidColor;
    case Axial:
    case Radial: {
        const std::array<double, 4> c = m_ramp.colorAtValue(0.5);
        // The ramp stores components as they were read, without limits, so they are clamped before
        // QColor gets them.
        return QColor::fromRgbF(std::clamp(float(c[0]), 0.f, 1.f), std::clamp(float(c[1]), 0.f, 1.f),
                                std::clamp(float(c[2]), 0.f, 1.f), std::clamp(float(c[3]), 0.f, 1.f));
    }
    default:
        return QColor::fromRgbF(1, 1, 1, 0);
    }
}

QString RZFillColor::asString() const
{
    const QString name = QLatin1String(kTypeNames[m_fillColorType]);
    switch (m_fillColorType) {
    case Solid:
        return name + u':' + rzcolor::colorString(m_solidColor);
    case Axial:
    case Radial:
        return name + QString::asprintf(":%.3f,%.3f,%.3f,%.3f:", m_p0.x(), m_p0.y(), m_p1.x(), m_p1.y())
            + m_ramp.asString();
    default:
        return name;
    }
}

void RZFillColor::fillPath(const RZBezierPath &path, QPainter *painter, const QRectF &rect, float angle,
                           bool hasShadow, const RZShadow::DropShadow *castShadow) const
{
    if (m_fillColorType == Solid) {
        if (m_solidColor.isValid())
            path.fill(painter, m_solidColor);
        return;
    }
    if (m_fillColorType != Axial && m_fillColorType != Radial)
        return;
    QRectF r = rect;
    if (m_fillColorType == Axial) {
        // Room for the gradient's own direction across the whole rectangle.
        QTransform turn;
        turn.translate(r.center().x(), r.center().y());
        turn.rotate(this->angle());
        turn.translate(-r.center().x(), -r.center().y());
        // For a 100 by 50 rectangle and an angle of 90, the turned box is 50 by 100 about the same
        // centre and the union is 100 by 100. The end point fractions below then apply to this
        // larger rectangle.
        r = r.united(turn.mapRect(r));
    }
    const float w = float(r.width()), h = float(r.height());
    QPointF q0(m_p0.x() * w, m_p0.y() * h), q1(m_p1.x() * w, m_p1.y() * h);
    if (m_fillColorType == Axial && m_ramp.hasTransparency())
        q0.ry() += 0.001;
    QTransform place;
    place.translate(r.x(), r.y());
    // QTransform applies the latest step first, so points turn about the rectangle's (x, y) corner
    // and are then moved into place. The parameter `angle` hides the method of that name, which is
    // why the gradient's own angle is called through `this` above.
    place.rotate(angle);
    q0 = place.map(q0);
    q1 = place.map(q1);
    if (m_fillColorType == Axial)
        rzpath::axialFillFrom(path, painter, q0, q1, m_ramp, hasShadow, castShadow);
    else
        rzpath::radialFillFrom(path, painter, q0, q1, m_ramp, hasShadow, castShadow);
}
