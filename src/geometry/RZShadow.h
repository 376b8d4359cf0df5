#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

// A shadow description: colour, direction (0 up, 90 right), blur radius and
// distance, with a text form.
class RZShadow {
public:
    // The shadow a drawing casts: offset (y up), blur radius and colour.
    struct DropShadow {
        QSizeF offset;
        qreal blurRadius = 0;
        QColor color;
    };

    // Disabled, no colour, angle 90, blur radius 3, distance 3.
    RZShadow() = default;
    static RZShadow shadowNone() { return {}; }
    static RZShadow shadowWithColor(const QColor &color, float angle, float blurRadius, float distance);
    // "colour text:angle:blur:distance"; fewer than four parts give the
    // disabled default.
    static RZShadow shadowWithString(const QString &text);
    // Angle from the offset (atan2(width, height), brought into 0..360),
    // distance = the offset's length; enabled.
    static RZShadow shadowWithNSShadow(const DropShadow &shadow);
    // A copy with offset and blur radius times `scale`.
    static DropShadow shadow(const DropShadow &shadow, float scale);

    // "" when disabled, else the colour text and ":%.2f:%.2f:%.2f" of
    // angle, blur radius and distance.
    QString asString() const;
    QString description() const { return asString(); }
    // The shadow colour when enabled, else transparent white.
    QColor asColor() const;
    DropShadow asNSShadowScale(float scale) const;
    DropShadow asNSShadow() const { return asNSShadowScale(1); }

    bool isEnabled() const { return m_enabled; }
    QColor shadowColor() const { return m_shadowColor; }
    float angle() const { return m_angle; }
    float blurRadius() const { return m_blurRadius; }
    float distance() const { return m_distance; }

private:
    bool m_enabled = false;
    QColor m_shadowColor;
    float m_angle = 90;
    float m_blurRadius = 3;
    float m_distance = 3;
};
