#include "model/RZPDFDocumentRenderer.h"

#include "model/RZPDFEngineDocumentRenderer.h"

#include <cmath>

namespace {
std::unique_ptr<RZPDFDocumentRenderer> &installed()
{
    static std::unique_ptr<RZPDFDocumentRenderer> renderer;
    return renderer;
}
} // namespace

RZPDFDocumentRenderer &RZPDFDocumentRenderer::shared()
{
    if (!installed())
        installed() = std::make_unique<RZPDFEngineDocumentRenderer>();
    return *installed();
}

void RZPDFDocumentRenderer::setShared(std::unique_ptr<RZPDFDocumentRenderer> renderer)
{
    installed() = std::move(renderer);
}

QImage RZPDFDocumentRenderer::bitmapWithDepth(const QImage &image, int bits, double pixelsPerPoint)
{
    if (image.isNull())
        return {};
    QImage converted = image.convertToFormat(bits == 8    ? QImage::Format_Grayscale8
                                             : bits == 24 ? QImage::Format_RGB888
                                                          : QImage::Format_ARGB32);
    const int dotsPerMeter = int(std::lround(pixelsPerPoint * 72.0 / 0.0254));
    converted.setDotsPerMeterX(dotsPerMeter);
    converted.setDotsPerMeterY(dotsPerMeter);
    return converted;
}
