/*
 * Paints a path from the flags its base class stores, filling first so that the stroke, half of
 * which falls inside the outline, stays visible on top.
 */
#include "geometry/RZSVGBezierPath.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

RZSVGBezierPath::RZSVGBezierPath()
{
    m_svg = true;
    setLineWidth(1.0);
}

RZSVGBezierPath::RZSVGBezierPath(const RZBezierPath &path)
    : RZBezierPath(path)
{
    if (!path.isSVG()) {
        m_filled = false;
        m_stroked = true;
    }
    m_svg = true;
}

void RZSVGBezierPath::draw(QPainter *painter, const QColor &color, float factor) const
{
    if (isFilled())
        fill(painter, color);
    if (isStroked())
        painter->strokePath(toQPainterPath(), pen(color, factor));
}
