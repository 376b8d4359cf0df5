/*
 * Draws a rectangle of a page with the given objects into a new white bitmap. The pixel size is
 * settled and checked first, then a canvas mapped to the page rectangle paints the image, which is
 * turned grey last if asked. Bad input, a refused size or a failed allocation gives a null image.
 */
#include "render/RZPDFPageBitmap.h"

#include "graphics/RZCanvas.h"
#include "render/RZPDFRenderer.h"

#include <cmath>

namespace {
// Bitmaps beyond this many pixels are refused rather than allocated.
constexpr qint64 maxPixels = 400LL * 1000 * 1000;

int pixelsFor(qreal points, qreal scale)
{
    // The small tolerance keeps rounding noise from adding a pixel: 2550.0000001 gives 2550, while
    // 2550.2 gives 2551.
    return int(std::ceil(points * scale - 1e-6));
}
} // namespace

QImage RZPDFPageBitmap::imageForKWPDFPageRetained(const std::shared_ptr<KWPDFPage> &page, const QRectF &bounds,
                                                  int bits, const std::vector<std::shared_ptr<RZPDFImprint>> &imprints,
                                                  float dpi, bool drawAnnotations, bool limitSizeForOCR)
{
    if (!page || bounds.isEmpty() || !(dpi > 0) || !std::isfinite(dpi))
        return {};
    qreal scale = qreal(dpi) / 72;
    int width = pixelsFor(bounds.width(), scale);
    if (limitSizeForOCR && width > MaxOCRWidth) {
        scale = MaxOCRWidth / bounds.width();
        width = MaxOCRWidth;
    }
    const int height = pixelsFor(bounds.height(), scale);
    // Widened to 64 bits before multiplying, as the product of two ints could overflow before the
    // comparison.
    if (width < 1 || height < 1 || qint64(width) * height > maxPixels)
        return {};
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::white);
    {
        // Whole pixels may reach a little past the bounds: the top row stays
        // the top of the bounds.
        const QRectF area(bounds.x(), bounds.y() + bounds.height() - height / scale, width / scale, height / scale);
        // At 72 dpi, bounds 100.1 high give 101 rows, so the area starts 0.9 below the bounds.
        std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(image, area);
        if (!canvas)
            return {};
        RZPDFRenderer::drawPage(*canvas, page, imprints, drawAnnotations);
    }
    if (bits == 8)
        return image.convertToFormat(QImage::Format_Grayscale8);
    return image;
}
