/*
 * Scales a bitmap down and lowers its depth, in that order, so that the depth change works on the
 * final pixels. The conversions to grey and to 1 bit first lay transparent pixels on white and
 * carry the resolution over. A source that needs neither step comes back as it is.
 */
#include "graphics/KWResampler.h"

#include "graphics/RZImageRep.h"

#include <QPainter>

#include <cmath>

namespace {

bool isOneBit(const QImage &image)
{
    return image.depth() == 1;
}

// Bits per sample: 1 for bitmaps, 16 for the wide formats, 8 otherwise.
int bitsPerSample(const QImage &image)
{
    if (isOneBit(image))
        return 1;
    switch (image.format()) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return 16;
    default:
        return 8;
    }
}

// Transparent pixels count as white.
QImage onWhite(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    // The size in points is pixels over resolution, and a new QImage starts with a resolution of
    // its own.
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    return flat;
}

QImage oneBit(const QImage &image, Qt::ImageConversionFlags dither)
{
    QImage out = onWhite(image).convertToFormat(QImage::Format_Mono, Qt::MonoOnly | dither);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

} // namespace

QImage KWResampler::convertToBitmap(const QImage &image)
{
    return oneBit(image, Qt::ThresholdDither);
}

QImage KWResampler::convertToBitmapDither(const QImage &image)
{
    return oneBit(image, Qt::DiffuseDither);
}

QImage KWResampler::greyCopy(const QImage &image)
{
    QImage out = onWhite(image).convertToFormat(QImage::Format_Grayscale8);
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

QImage KWResampler::resampleImprint(const QImage &source, int dpi, int max, int depthCode, bool engineImageIsGrey)
{
    if (source.isNull())
        return source;
    // A 1-bit source is never converted again.
    const bool toOneBit = source.depth() > 1 && depthCode > 1;
    QImage result = source;
    if (dpi < max && dpi > 0) {
        const double f = double(dpi) / double(max);
        // Rounds to the nearest pixel: 1001 pixels from 300 to 150 dpi give 500.5 + 0.5, so 501. A
        // side below half a pixel becomes 0 and the scaling is skipped.
        const int w = int(source.width() * f + 0.5);
        const int h = int(source.height() * f + 0.5);
        if (w > 0 && h > 0) {
            QImage scaled(w, h, QImage::Format_RGBA8888);
            scaled.fill(Qt::white);
            {
                QPainter painter(&scaled);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.setRenderHint(QPainter::Antialiasing);
                // Source mode copies alpha along with colour, so transparent parts stay
                // transparent instead of mixing with the white fill.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QRectF(0, 0, w, h), source, QRectF(source.rect()));
            }
            // The same size in points: the resolution follows the pixels.
            scaled.setDotsPerMeterX(int(std::lround(source.dotsPerMeterX() * double(w) / source.width())));
            scaled.setDotsPerMeterY(int(std::lround(source.dotsPerMeterY() * double(h) / source.height())));
            // The scaled image is 32-bit colour with smoothed edges, so a 1-bit source is brought
            // back to 1 bit. An 8-bit source goes back to grey only without real alpha, which
            // greyCopy() would flatten.
            if (bitsPerSample(source) == 1 && !toOneBit)
                scaled = convertToBitmap(scaled);
            else if (bitsPerSample(source) == 8 && engineImageIsGrey && !rzimagerep::reallyHasAlpha(source))
                scaled = greyCopy(scaled);
            result = scaled;
        }
    }
    // Codes above 1 other than OneBitDither use the threshold.
    if (toOneBit)
        return depthCode == OneBitDither ? convertToBitmapDither(result) : convertToBitmap(result);
    // The depth test keeps a 1-bit result from being widened to 8-bit grey.
    if (depthCode == Grey && result.depth() >= 2)
        return greyCopy(result);
    return result;
}
