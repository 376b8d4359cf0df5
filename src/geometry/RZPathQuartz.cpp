/*
 * Converts bezier paths to QPainter shapes and strokes, and fills them with colour ramps. The
 * three fill functions differ in the Qt gradient they build; gradientFill then converts the path,
 * draws the cast shadow if one is wanted, loads the ramp as stops and paints. The shadow is built
 * in device pixels as an alpha mask that is blurred, tinted and drawn outside the shape. The fills
 * restore the painter's state, while loadQuartzPIntoContext leaves its pen set for the caller's
 * drawing.
 */
#include "geometry/RZPathQuartz.h"

#include "geometry/RZColorRamp.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QRadialGradient>

#include <cmath>

namespace rzpath {

namespace {

// The ramp sampled into gradient stops, so that stops out of order or
// outside 0..1 give the colours colorAtValue gives.
QGradientStops stopsOf(const RZColorRamp &ramp)
{
    // The loop includes both ends, so 64 intervals give 65 stops: 0, 1/64, 2/64 and so on up to 1.
    constexpr int samples = 64;
    QGradientStops stops;
    for (int i = 0; i <= samples; ++i) {
        const double t = double(i) / samples;
        const std::array<double, 4> c = ramp.colorAtValue(t);
        stops.append({t, QColor::fromRgbF(std::clamp(float(c[0]), 0.f, 1.f), std::clamp(float(c[1]), 0.f, 1.f),
                                          std::clamp(float(c[2]), 0.f, 1.f), std::clamp(float(c[3]), 0.f, 1.f))});
    }
    return stops;
}

// Three box blurs of the alpha channel, close to a gaussian of `radius`.
void blurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int outer = horizontal ? h : w, inner = horizontal ? w : h;
            line.assign(inner, 0);
            for (int o = 0; o < outer; ++o) {
                auto pixel = [&](int i) -> QRgb & {
                    const int x = horizontal ? i : o, y = horizontal ? o : i;
                    return reinterpret_cast<QRgb *>(image.scanLine(y))[x];
                };
                // The alphas are copied first because the window below still needs old values of
                // pixels that are already overwritten.
                for (int i = 0; i < inner; ++i)
                    line[i] = qAlpha(pixel(i));
                // A running sum covers the 2 * radius + 1 pixels around i, so the cost per pixel
                // does not grow with the radius. With radius 1, alphas 0 0 255 0 0 become 0 85 85
                // 85 0. Positions outside the image add 0 but still count in the divisor, as if
                // transparent.
                int sum = 0;
                for (int i = -radius; i <= radius; ++i)
                    sum += (i >= 0 && i < inner) ? line[i] : 0;
                for (int i = 0; i < inner; ++i) {
                    pixel(i) = qRgba(0, 0, 0, sum / (2 * radius + 1));
                    const int out = i - radius, in = i + radius + 1;
                    sum += (in < inner ? line[in] : 0) - (out >= 0 ? line[out] : 0);
                }
            }
        }
    }
}

void drawCastShadow(QPainter *painter, const QPainterPath &path, const RZShadow::DropShadow &shadow,
                    qreal alphaFactor)
{
    if (!shadow.color.isValid() || path.isEmpty())
        return;
    const QTransform device = painter->worldTransform();
    // Subtracting the mapped origin removes the translation, so the offset is only scaled and
    // rotated.
    const QPointF offset = device.map(QPointF(shadow.offset.width(), shadow.offset.height())) - device.map(QPointF());
    // The root of the determinant is the mean scale: at a zoom of 2 the determinant is 4 and a
    // blur of 3 becomes 6 pixels.
    const qreal blur = shadow.blurRadius * std::sqrt(std::abs(device.determinant()));
    const QPainterPath shape = device.map(path);
    // The margin has to hold the blur's spread. A blur of 8 gives box radius 4, and three passes
    // reach 12 pixels, within the margin of 17.
    const QRectF area = shape.boundingRect().translated(offset).adjusted(-2 * blur - 1, -2 * blur - 1,
                                                                          2 * blur + 1, 2 * blur + 1);
    // Above 64 million pixels the shadow is left out, and gradientFill still paints the path.
    if (area.isEmpty() || area.width() * area.height() > 64e6)
        return;
    QImage mask(area.size().toSize() + QSize(1, 1), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(offset - area.topLeft());
        p.fillPath(shape, Qt::black);
    }
    blurAlpha(mask, int(std::lround(blur / 2)));
    QColor color = shadow.color;
    color.setAlphaF(float(color.alphaF() * alphaFactor));
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // Under the odd-even rule the large rectangle plus the shape leaves only the area outside the
    // shape, so a translucent fill does not show the shadow through it.
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(area.adjusted(-1000, -1000, 1000, 1000));
    outside.addPath(shape);
    painter->save();
    // The image is already in device pixels; keeping the world transform would apply it twice.
    painter->resetTransform();
    painter->setClipPath(outside, Qt::IntersectClip);
    painter->drawImage(area.topLeft(), tinted);
    painter->restore();
}

void gradientFill(const RZBezierPath &path, QPainter *painter, QGradient &gradient, const RZColorRamp &ramp,
                  bool hasShadow, const RZShadow::DropShadow *castShadow)
{
    const QPainterPath shape = newQuartzPath(path);
    if (shape.isEmpty())
        return;
    // The ramp's alpha at its middle stands for the whole fill, so a half-transparent ramp casts a
    // shadow of half strength.
    if (hasShadow && castShadow)
        drawCastShadow(painter, shape, *castShadow, ramp.colorAtValue(0.5)[3]);
    gradient.setStops(stopsOf(ramp));
    gradient.setSpread(QGradient::PadSpread);
    painter->save();
    painter->setClipPath(shape, Qt::IntersectClip);
    painter->fillPath(shape, QBrush(gradient));
    painter->restore();
}

} // namespace

QPainterPath newQuartzPath(const RZBezierPath &path)
{
    return path.toQPainterPath();
}

QPainterPath loadQuartzPIntoContext(const RZBezierPath &path, QPainter *painter)
{
    painter->setPen(path.pen(painter->pen().color()));
    return newQuartzPath(path);
}

QPainterPath quartzStrokePath(const RZBezierPath &path)
{
    // The colour has no effect here, as the stroker takes only the geometry of the pen.
    const QPen pen = path.pen(Qt::black);
    QPainterPathStroker stroker(pen);
    return stroker.createStroke(newQuartzPath(path));
}

void axialFillFrom(const RZBezierPath &path, QPainter *painter, const QPointF &start, const QPointF &end,
                   const RZColorRamp &ramp, bool hasShadow, const RZShadow::DropShadow *castShadow)
{
    QLinearGradient gradient(start, end);
    gradientFill(path, painter, gradient, ramp, hasShadow, castShadow);
}

void radialFillFrom(const RZBezierPath &path, QPainter *painter, const QPointF &center, const QPointF &rim,
                    const RZColorRamp &ramp, bool hasShadow, const RZShadow::DropShadow *castShadow)
{
    // The focal point equals the centre, so the colours spread evenly; centre (0, 0) and rim (3,
    // 4) give radius 5.
    QRadialGradient gradient(center, std::hypot(rim.x() - center.x(), rim.y() - center.y()), center);
    gradientFill(path, painter, gradient, ramp, hasShadow, castShadow);
}

void radialFillFromToRadius(const RZBezierPath &path, QPainter *painter, const QPointF &from, const QPointF &to,
                            float radius, const RZColorRamp &ramp)
{
    // Qt's extended radial gradient runs from the focal circle to the
    // centre circle.
    QRadialGradient gradient(to, radius, from, std::hypot(to.x() - from.x(), to.y() - from.y()));
    gradientFill(path, painter, gradient, ramp, false, nullptr);
}

} // namespace rzpath
