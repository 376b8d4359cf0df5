/*
 * Holds the arithmetic of the image bars, free of views and documents: resolution and label text,
 * depth choices, crop geometry and pixel correction. A crop takes two steps, as crop() works out
 * the geometry and cropImage() then cuts the bitmap by it. straighten() sends the colours through
 * one table and then turns the picture about its centre, keeping its size.
 */
#include "imageoverlays/RZImageOverlayMath.h"

#include "graphics/KWResampler.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

// Takes the root mean square of both directions: 300 across and 100 down give 224. A box without
// area gives 0.
int RZImageOverlayMath::ppi(int pixelWidth, int pixelHeight, const QSizeF &points)
{
    if (points.width() <= 0 || points.height() <= 0)
        return 0;
    const float h = float(pixelWidth / (points.width() / 72.0));
    const float v = float(pixelHeight / (points.height() / 72.0));
    const float sum = h * h + v * v;
    return int(std::sqrt(double(sum)) / std::sqrt(2.0) + 0.5);
}

// Sizes below 1048576 bytes are shown in whole K, rounded down, so 500000 reads 488K; from there
// on they get one decimal, so 1572864 reads 1.5M.
QString RZImageOverlayMath::label(const ImageFacts &facts, int ppi)
{
    const QString size = facts.length < 1048576
        ? QStringLiteral("%1K").arg(facts.length / 1024)
        : QString::asprintf("%.1fM", double(float(facts.length) * float(1.0 / 1048576.0)));
    return QStringLiteral("(%1,%2) %3 dpi %4 bit%5 per component%6 %7")
        .arg(facts.pixelWidth)
        .arg(facts.pixelHeight)
        .arg(ppi)
        .arg(facts.bitsPerComponent)
        .arg(facts.bitsPerComponent > 1 ? QStringLiteral("s") : QString())
        .arg(facts.grey ? QString() : QStringLiteral(", color"))
        .arg(size);
}

// Grey with 8 bits enables all but the first choice and selects index 1. With 1 bit nothing is
// enabled, though index 2 is still marked as selected.
RZImageOverlayMath::DepthChoices RZImageOverlayMath::depthChoices(const ImageFacts &facts)
{
    const bool colour = facts.bitsPerComponent >= 8 && !facts.grey;
    const bool deep = facts.bitsPerComponent > 1;
    DepthChoices choices;
    choices.enabled = {colour, colour || deep, deep, deep};
    choices.selected = colour ? 0 : (facts.bitsPerComponent > 7 ? 1 : 2);
    choices.jpegShown = (colour || facts.grey) && jpegShownForDepth(choices.selected);
    return choices;
}

// For bounds (100,100) of 200 by 100, a rectangle (150,150) of 100 by 25 and 400 by 200 pixels,
// the fraction is (0.25, 0.5, 0.5, 0.25) and the source part starts at pixel (100, 50), 200 by 50
// in size. Without an overlap the Crop goes back just as it was made.
RZImageOverlayMath::Crop RZImageOverlayMath::crop(const QRectF &bounds, const QRectF &rect, const QSize &pixels,
                                                  bool scaleToFit)
{
    Crop out;
    const QRectF c = rect.intersected(bounds);
    if (bounds.width() <= 0 || bounds.height() <= 0 || c.width() <= 0 || c.height() <= 0)
        return out;
    const double x0 = bounds.x(), y0 = bounds.y(), w0 = bounds.width(), h0 = bounds.height();
    out.fraction = QRectF((c.x() - x0) / w0, (c.y() - y0) / h0, c.width() / w0, c.height() / h0);
    // Pixels run down from the top, the page up from the bottom.
    const double pw = pixels.width(), ph = pixels.height();
    out.sourcePixels = QRectF(out.fraction.x() * pw, (1 - out.fraction.y() - out.fraction.height()) * ph,
                              out.fraction.width() * pw, out.fraction.height() * ph);
    // Rounds down, so a strip thinner than one pixel gives 0 and is turned down below.
    out.pixels = QSize(int(out.sourcePixels.width()), int(out.sourcePixels.height()));
    if (scaleToFit) {
        // The side that fills more of the box sets the scale, so the part keeps its proportions
        // and fits inside. In the example above the larger share is 0.5, the part doubles to 200
        // by 50 and is centred at y 125.
        const float r = std::max(float(c.width() / w0), float(c.height() / h0));
        const double k = 1.0 / double(r);
        out.bounds = QRectF(x0 + (w0 - k * c.width()) / 2, y0 + (h0 - k * c.height()) / 2, k * c.width(),
                            k * c.height());
    } else {
        out.bounds = c;
    }
    // A bitmap needs a pixel each way; a vector picture only an area.
    out.valid = pixels.isEmpty() || (out.pixels.width() > 0 && out.pixels.height() > 0);
    return out;
}

QImage RZImageOverlayMath::cropImage(const QImage &source, const Crop &crop)
{
    if (source.isNull() || !crop.valid || crop.pixels.isEmpty())
        return {};
    QImage out(crop.pixels, QImage::Format_ARGB32);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Source mode copies the pixels with their alpha; the default mode would blend transparent
    // ones into the white fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(crop.pixels)), source, crop.sourcePixels);
    painter.end();
    if (!source.hasAlphaChannel())
        out = out.convertToFormat(QImage::Format_RGB32);
    return out;
}

// Both branches meet at 1 for c = 0; the ends are 4 for c = 1 and 0.25 for c = -1.
float RZImageOverlayMath::contrastFactor(float c)
{
    return c >= 0 ? 1 + 3 * c : 1 + 0.75f * c;
}

namespace {

// The sRGB curve for values from 0 to 1; toEncoded is its inverse.
double toLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double toEncoded(double v)
{
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Samples `source` at a real position, clamped into the image, bilinearly.
QRgb sampleClamped(const QImage &source, double x, double y)
{
    const int w = source.width(), h = source.height();
    // A position outside the picture takes the nearest edge pixel, which is what fills the corners
    // a turn leaves open.
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    const int x1 = int(x), y1 = int(y);
    const int x2 = std::min(x1 + 1, w - 1), y2 = std::min(y1 + 1, h - 1);
    const double fx = x - x1, fy = y - y1;
    // Rows are read as QRgb, so the source must have 32 bits per pixel; straighten passes ARGB32.
    const auto *row1 = reinterpret_cast<const QRgb *>(source.constScanLine(y1));
    const auto *row2 = reinterpret_cast<const QRgb *>(source.constScanLine(y2));
    const QRgb a = row1[x1], b = row1[x2], c = row2[x1], d = row2[x2];
    const auto mix = [&](int (*channel)(QRgb)) {
        const double top = channel(a) * (1 - fx) + channel(b) * fx;
        const double bottom = channel(c) * (1 - fx) + channel(d) * fx;
        return int(std::lround(top * (1 - fy) + bottom * fy));
    };
    return qRgba(mix(qRed), mix(qGreen), mix(qBlue), mix(qAlpha));
}

} // namespace

QImage RZImageOverlayMath::straighten(const QImage &image, float skew, float exposure, float contrast)
{
    // Neutral values hand back the same image, not a copy with new data; the deskew bar compares
    // cache keys to notice this.
    if (image.isNull() || (skew == 0 && exposure == 0 && contrast == 0))
        return image;
    // Noted before the conversion to ARGB32, which would hide them; they decide the format of the
    // result.
    const int bitsPerPixel = image.depth();
    const bool grey = image.isGrayscale();
    const bool alpha = image.hasAlphaChannel();
    // Exposure works on light (linear values), contrast about the middle of
    // the encoded values; both as one table.
    const double gain = std::pow(2.0, 3.0 * double(exposure));
    // A gain of 8 at exposure 1, of 1/8 at -1. With exposure 0 and contrast 0.5 the factor is 2.5,
    // so 153 (0.6) becomes 0.75, or 191, and 204 (0.8) passes 1 and is held at 255.
    const double factor = contrastFactor(contrast);
    std::array<uchar, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double lit = std::clamp(toEncoded(std::clamp(toLinear(v / 255.0) * gain, 0.0, 1.0)), 0.0, 1.0);
        const double out = (lit - 0.5) * factor + 0.5;
        table[size_t(v)] = uchar(std::lround(std::clamp(out, 0.0, 1.0) * 255));
    }
    QImage lit = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < lit.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(lit.scanLine(y));
        for (int x = 0; x < lit.width(); ++x)
            row[x] = qRgba(table[size_t(qRed(row[x]))], table[size_t(qGreen(row[x]))], table[size_t(qBlue(row[x]))],
                           qAlpha(row[x]));
    }

    QImage out = lit;
    if (skew != 0) {
        // Pixel rows run down, so a turn by +5 x skew degrees here is the
        // clockwise turn of -5 x skew degrees in the picture's y-up space.
        const double w = lit.width(), h = lit.height();
        const QTransform turn = QTransform::fromTranslate(w / 2, h / 2).rotate(5.0 * double(skew))
                                    .translate(-w / 2, -h / 2);
        // Each result pixel looks up where it came from, so none is left unset, as could happen
        // when moving source pixels forward.
        const QTransform back = turn.inverted();
        out = QImage(lit.size(), QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                // The half steps go from pixel index to pixel centre and back; without them the
                // turn would be off centre by half a pixel.
                const QPointF from = back.map(QPointF(x + 0.5, y + 0.5));
                row[x] = sampleClamped(lit, from.x() - 0.5, from.y() - 0.5);
            }
        }
    }
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    if (bitsPerPixel <= 7)
        return KWResampler::convertToBitmap(out);
    // The table treats the three colours alike, so a grey picture is still grey here and can go
    // back to one channel.
    if (grey && !alpha)
        return out.convertToFormat(QImage::Format_Grayscale8);
    return alpha ? out : out.convertToFormat(QImage::Format_RGB32);
}
