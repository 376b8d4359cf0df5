#pragma once

#include "geometry/RZColorRamp.h"
#include "geometry/RZShadow.h"

#include <QColor>
#include <QPointF>

#include <optional>

class QPainter;
class QRectF;
class RZBezierPath;

// A fill: none, a solid colour, or an axial or radial gradient whose end
// points are fractions of the filled rectangle's width and height.
class RZFillColor {
public:
    enum Type { None = 0, Solid = 1, Axial = 2, Radial = 3 };

    RZFillColor() = default;
    static RZFillColor fillColorNone() { return {}; }
    static RZFillColor fillColorWithColor(const QColor &color);
    static RZFillColor fillColorWithGradientAxial(const RZColorRamp &ramp, const QPointF &p0, const QPointF &p1);
    static RZFillColor fillColorWithGradientRadial(const RZColorRamp &ramp, const QPointF &p0, const QPointF &p1);
    // "none", "solid:<colour text>", or "axial"/"radial" followed by
    // ":p0x,p0y,p1x,p1y:" and the ramp text; unknown names give none.
    static RZFillColor fillColorWithString(const QString &text);

    int fillColorType() const { return m_fillColorType; }
    bool fills() const { return m_fillColorType != None; }
    // 180 minus the direction of p0 - p1 in degrees.
    float angle() const;
    // Solid: its colour; gradient: the ramp's colour at 0.5; none:
    // transparent white.
    QColor asColor() const;
    QColor color() const { return asColor(); }
    const RZColorRamp &colorRamp() const { return m_ramp; }
    QPointF p0() const { return m_p0; }
    QPointF p1() const { return m_p1; }
    QString asString() const;
    QString description() const { return asString(); }

    // Fills `path` over `rect` turned by `angle` degrees; a gradient casts
    // `castShadow` outside the path when `hasShadow` is set.
    void fillPath(const RZBezierPath &path, QPainter *painter, const QRectF &rect, float angle,
                  bool hasShadow = true, const RZShadow::DropShadow *castShadow = nullptr) const;

private:
    int m_fillColorType = None;
    QColor m_solidColor;
    RZColorRamp m_ramp;
    QPointF m_p0;
    QPointF m_p1;
};
