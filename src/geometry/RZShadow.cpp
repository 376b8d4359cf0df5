/*
 * Converts a shadow between its text, its angle and distance, and the offset used for drawing.
 * Angles run from the y axis towards positive x, so sine gives the width and cosine the height,
 * and atan2 takes the width first on the way back.
 */
#include "geometry/RZShadow.h"

#include "geometry/RZColor.h"
#include "foundation/RZStringNumbers.h"

#include <QStringList>
#include <QtMath>

#include <cmath>

RZShadow RZShadow::shadowWithColor(const QColor &color, float angle, float blurRadius, float distance)
{
    RZShadow s;
    s.m_enabled = true;
    s.m_shadowColor = color;
    s.m_angle = angle;
    s.m_blurRadius = blurRadius;
    s.m_distance = distance;
    return s;
}

RZShadow RZShadow::shadowWithString(const QString &text)
{
    // A colon inside the colour text would shift the numbers by one part; parts after the fourth
    // are ignored.
    const QStringList parts = text.split(u':');
    if (parts.size() < 4)
        return {};
    return shadowWithColor(rzcolor::colorWithString(parts.at(0)), rzstring::floatValue(parts.at(1)),
                           rzstring::floatValue(parts.at(2)), rzstring::floatValue(parts.at(3)));
}

RZShadow RZShadow::shadowWithNSShadow(const DropShadow &shadow)
{
    // An offset of (3, 0) gives 90 degrees; (-3, 0) gives -90, which becomes 270.
    qreal angle = qRadiansToDegrees(std::atan2(shadow.offset.width(), shadow.offset.height()));
    if (angle < 0)
        angle += 360;
    else if (angle > 360)
        angle -= 360;
    const qreal distance = std::hypot(shadow.offset.width(), shadow.offset.height());
    return shadowWithColor(shadow.color, float(angle), float(shadow.blurRadius), float(distance));
}

RZShadow::DropShadow RZShadow::shadow(const DropShadow &shadow, float scale)
{
    DropShadow scaled = shadow;
    scaled.offset *= scale;
    scaled.blurRadius *= scale;
    return scaled;
}

QString RZShadow::asString() const
{
    if (!m_enabled)
        return QStringLiteral("");
    return rzcolor::colorString(m_shadowColor)
        + QString::asprintf(":%.2f:%.2f:%.2f", m_angle, m_blurRadius, m_distance);
}

QColor RZShadow::asColor() const
{
    return m_enabled ? m_shadowColor : QColor::fromRgbF(1, 1, 1, 0);
}

RZShadow::DropShadow RZShadow::asNSShadowScale(float scale) const
{
    // The enabled flag plays no part here: a default shadow still gives an offset of about (3, 0)
    // and blur 3, with an invalid colour.
    const float radians = qDegreesToRadians(m_angle);
    DropShadow s;
    s.offset = QSizeF(std::sin(radians) * m_distance * scale, std::cos(radians) * m_distance * scale);
    s.blurRadius = m_blurRadius * scale;
    s.color = m_shadowColor;
    return s;
}
