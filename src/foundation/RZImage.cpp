/*
 * Recolours images in two ways. Tinting computes a new image pixel by pixel from each pixel's
 * luminance, while template drawing uses the image's alpha as a stencil for one flat colour and
 * paints straight onto the caller's painter. The variant that takes state flags only picks the
 * colour and passes it on.
 */
#include "foundation/RZImage.h"

#include <QPainter>
#include <QRectF>

#include <cmath>

namespace rzimage {

namespace {

// Shade of a luminance under a monochrome filter of colour `mono` at full
// intensity: an overlay of the grey on the filter colour.
double monochrome(double luminance, double mono)
{
    // The two halves meet at `mono`: with 0.75, a luminance of 0.25 gives 0.375, 0.5 gives 0.75
    // and 1 gives 1.
    return luminance < 0.5 ? 2.0 * luminance * mono : 1.0 - 2.0 * (1.0 - luminance) * (1.0 - mono);
}

} // namespace

QImage imageTintedWithColor(const QImage &image, const QColor &color)
{
    if (!color.isValid() || image.isNull())
        return image.copy();
    // This format is not premultiplied, so the colour channels can be changed without regard to
    // alpha.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const double r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const double luminance = (0.2125 * qRed(p) + 0.7154 * qGreen(p) + 0.0721 * qBlue(p)) / 255.0;
            const double shade = monochrome(luminance, 0.75) * 255.0;
            // The pixel's alpha is scaled by the colour's alpha: a half-transparent colour halves
            // the opacity throughout.
            line[x] = qRgba(int(std::lround(shade * r)), int(std::lround(shade * g)),
                            int(std::lround(shade * b)), int(std::lround(qAlpha(p) * a)));
        }
    }
    return out;
}

void drawAsTemplateInRect(const QImage &image, QPainter *painter, const QRectF &rect, const QColor &color)
{
    if (!painter || image.isNull() || rect.isEmpty())
        return;
    // Opacity and render hint are changed below; the matching restore() gives the caller's values
    // back.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(0.5);
    painter->drawImage(rect, image);
    painter->setOpacity(1.0);

    // The colour in the image's shape, at the resolution of the device.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // Rounded up to whole device pixels: a width of 10.2 at a ratio of 2 gives 21 pixels.
    QImage layer(QSize(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(color);
    {
        QPainter mask(&layer);
        mask.setRenderHint(QPainter::SmoothPixmapTransform);
        // Keeps the fill only as far as the image drawn over it is opaque; the image's own colours
        // do not matter. The enclosing block ends this painter before the layer is drawn.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mask.drawImage(QRectF(QPointF(0, 0), QSizeF(layer.size())), image);
    }
    painter->drawImage(rect, layer);
    painter->restore();
}

void drawAsTemplateInRect(const QImage &image, QPainter *painter, const QRectF &rect,
                          bool activated, bool enabled, bool selected)
{
    drawAsTemplateInRect(image, painter, rect, templateColor(activated, enabled, selected));
}

QColor templateColor(bool activated, bool enabled, bool selected)
{
    const float alpha = enabled ? 1.0f : 0.2f;
    if (selected)
        return QColor::fromRgbF(activated ? 0.0f : 0.5f, activated ? 0.55f : 0.75f, 0.98f, alpha);
    const float grey = activated ? 0.33f : 0.66f;
    return QColor::fromRgbF(grey, grey, grey, alpha);
}

} // namespace rzimage
