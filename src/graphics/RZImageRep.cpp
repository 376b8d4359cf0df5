/*
 * Reads, converts, edits and encodes QImage bitmaps by working on their scan lines. The queries
 * and conversions leave their argument alone and return a value or a new image, while the in-place
 * edits write through scanLine, which detaches shared pixel data first. Storage runs through
 * getImageData, which picks a form from depth and alpha and calls one of the writers. One-bit
 * conversion runs in stages, from grey through optional dithering to thresholding, and copies the
 * source's resolution onto the result. Positions given in points pass through pixelUnder, which
 * relies on size and needs a non-null image.
 */
#include "graphics/RZImageRep.h"

#include "foundation/KWLogging.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixelFormat>

#include <algorithm>
#include <array>
#include <cmath>

namespace rzimagerep {

namespace {

// QImage keeps resolution per metre, so dividing by this gives dots per inch: 11811 dots per metre
// is about 300.
constexpr double kInchesPerMeter = 1.0 / 0.0254;

// The bytes of a row that hold pixels; the padding QImage adds after them
// is not part of the image.
qsizetype usedBytesPerLine(const QImage &image)
{
    // Rounds up to whole bytes: 10 one-bit pixels need (10 + 7) / 8 = 2 bytes, although QImage
    // pads the row to 4. The cast comes before the product so that wide, deep rows do not overflow
    // an int.
    return (qsizetype(image.width()) * image.depth() + 7) / 8;
}

template<typename F>
void forEachPixelByte(const QImage &image, F f)
{
    // Bytes are visited, not pixels: an RGBA pixel calls f four times, and a 1-bit image calls it
    // once for up to eight pixels.
    const qsizetype used = usedBytesPerLine(image);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (qsizetype i = 0; i < used; ++i)
            f(line[i]);
    }
}

template<typename F>
void changeEachPixelByte(QImage &image, F f)
{
    const qsizetype used = usedBytesPerLine(image);
    for (int y = 0; y < image.height(); ++y) {
        // scanLine detaches, so another QImage sharing these pixels keeps its old content.
        uchar *line = image.scanLine(y);
        for (qsizetype i = 0; i < used; ++i)
            line[i] = f(line[i]);
    }
}

bool isRgbaLayout(QImage::Format format)
{
    // These layouts keep red, green, blue and a fourth byte in that memory order on any machine,
    // so a pixel can be copied out as it stands. Format_ARGB32 is left out because its byte order
    // depends on the processor.
    return format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied
           || format == QImage::Format_RGBX8888;
}

bool isOneBit(const QImage &image)
{
    return image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
}

QByteArray writeImage(const QImage &image, const char *format, int compression, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative compression or quality means the caller has no choice to make, and the format's
    // default stays in force.
    if (compression >= 0)
        writer.setCompression(compression);
    if (quality >= 0)
        writer.setQuality(quality);
    // A failed write may already have put bytes in the buffer, so they are dropped and the caller
    // can take empty data as failure.
    if (!writer.write(image))
        return {};
    return bytes;
}

// Column and row of the pixel under a point in size() units, clamped.
QPoint pixelUnder(const QImage &image, const QPointF &point)
{
    const QSizeF points = size(image);
    const auto index = [](double pixels, double coordinate, double extent) {
        // With 100 pixels over 24 points, x = 12 gives floor(50.5) = 50, while x = 24 gives 100
        // and is clamped to 99.
        const double i = std::floor(pixels * coordinate / extent + 0.5);
        // A zero extent or an odd coordinate can give NaN or infinity, which must not reach the
        // conversion to int.
        if (!std::isfinite(i))
            return 0;
        return int(std::clamp(i, 0.0, pixels - 1));
    };
    return QPoint(index(image.width(), point.x(), points.width()), index(image.height(), point.y(), points.height()));
}

QImage withResolutionOf(QImage result, const QImage &source)
{
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    return result;
}

} // namespace

QSizeF size(const QImage &image)
{
    const auto extent = [](int pixels, int dotsPerMeter) {
        // 100 pixels at 300 dots per inch measure 100 * 72 / 300 = 24 points. Width and height are
        // worked out separately, since the two resolutions may differ.
        return dotsPerMeter > 0 ? pixels * 72.0 / (dotsPerMeter / kInchesPerMeter) : double(pixels);
    };
    return QSizeF(extent(image.width(), image.dotsPerMeterX()), extent(image.height(), image.dotsPerMeterY()));
}

QByteArray tiffData(const QImage &image)
{
    return writeImage(image, "tiff", 1 /* LZW */, -1);
}

QByteArray jpegData(const QImage &image, float compressionFactor)
{
    // Rounds rather than truncates, so that a float product falling just under a whole number does
    // not lose a step: 0.85 becomes quality 85.
    return writeImage(image, "jpeg", -1, int(std::lround(compressionFactor * 100)));
}

QByteArray onePagePdfData(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, so each pixel covers one point
        // whatever the image's own resolution: 600 by 800 pixels make a page of 600 by 800 points.
        writer.setResolution(72);
        const QSizeF frame(image.width(), image.height());
        // ExactMatch keeps the page from snapping to a nearby standard paper size. Size and
        // margins have to be set before the painter begins, because that starts the page.
        writer.setPageSize(QPageSize(frame, QPageSize::Point, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF());
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        painter.drawImage(QRectF(QPointF(), frame), image);
    }
    // The inner scope has closed by now, destroying the painter and then the writer, so the PDF is
    // finished before its bytes are returned.
    return bytes;
}

QByteArray getImageData(const QImage &image, StoredForm *form)
{
    StoredForm chosen = StoredForm::None;
    QByteArray data;
    if (image.isNull()) {
        // nothing to store
    } else if (isOneBit(image)) {
        // One-bit images are tested first because their depth of 1 would also meet the TIFF
        // condition below.
        chosen = StoredForm::PDF;
        data = onePagePdfData(image);
    } else if (image.hasAlphaChannel() || image.depth() <= 8) {
        // JPEG holds no alpha and blurs hard edges, so images with alpha or a small depth go to a
        // lossless form.
        chosen = StoredForm::TIFF;
        data = tiffData(image);
    } else {
        chosen = StoredForm::JPEG;
        data = jpegData(image, 0.85f);
        if (data.isEmpty()) {
            chosen = StoredForm::TIFF;
            data = tiffData(image);
        }
    }
    // Null images arrive here as well as failed writes. The form is reset to None so that it
    // agrees with the empty data.
    if (data.isEmpty()) {
        QString description;
        QDebug(&description) << image;
        KWLog(QStringLiteral("Cannot write image %1").arg(description));
        chosen = StoredForm::None;
    }
    if (form)
        *form = chosen;
    return data;
}

QString getImageFileExtension(const QImage &image)
{
    StoredForm form = StoredForm::None;
    // The image is really encoded, since a failed JPEG turns into TIFF and the extension has to
    // follow the form reached. That makes this as costly as getImageData itself.
    getImageData(image, &form);
    switch (form) {
    case StoredForm::PDF:
        return QStringLiteral("pdf");
    case StoredForm::TIFF:
        return QStringLiteral("tiff");
    case StoredForm::JPEG:
        return QStringLiteral("jpg");
    case StoredForm::None:
        break;
    }
    return {};
}

QImage colorAdjustedImageRepFromData(const QImage &image, const QByteArray &data)
{
    if (image.depth() <= 8)
        return image;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage read = reader.read();
    if (read.isNull())
        return image;
    const QPixelFormat::ColorModel model = read.pixelFormat().colorModel();
    if (model == QPixelFormat::RGB || model == QPixelFormat::BGR)
        return image;
    // The pixels come from the decoded data, and the resolution from the image passed in, so the
    // size in points follows the latter.
    return withResolutionOf(read.convertToFormat(QImage::Format_RGBA8888_Premultiplied), image);
}

QImage colorAdjustedImageRep(const QImage &image, QString *path)
{
    if (image.depth() <= 8 || image.hasAlphaChannel() || !path || path->isEmpty())
        return image;
    QFile file(*path);
    // A file that cannot be opened gives empty data, which fails to decode, and the image then
    // comes back unchanged.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    path->clear();
    return colorAdjustedImageRepFromData(image, data);
}

QImage pixelRepresentation(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

bool pixelValueAtPoint(const QImage &image, const QPointF &point, uchar *red, uchar *green, uchar *blue,
                       uchar *alpha)
{
    if (image.isNull())
        return false;
    const QPoint pixel = pixelUnder(image, point);
    std::array<uchar, 4> rgba {};
    if (isRgbaLayout(image.format())) {
        // Four bytes a pixel: column 5 starts at byte 20 of the row.
        const uchar *p = image.constScanLine(pixel.y()) + pixel.x() * 4;
        std::copy(p, p + 4, rgba.begin());
    } else {
        // Other layouts hold fewer bytes or another order: convert the one pixel.
        const QImage one = image.copy(QRect(pixel, QSize(1, 1))).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const uchar *p = one.constScanLine(0);
        std::copy(p, p + 4, rgba.begin());
    }
    // Each output may be null; grayscaleValueAtPoint asks for red alone.
    if (red)
        *red = rgba[0];
    if (green)
        *green = rgba[1];
    if (blue)
        *blue = rgba[2];
    if (alpha)
        *alpha = rgba[3];
    return true;
}

bool grayscaleValueAtPoint(const QImage &image, const QPointF &point, uchar *value)
{
    if (image.isNull())
        return false;
    if (image.depth() == 8) {
        const QPoint pixel = pixelUnder(image, point);
        // The byte is returned as stored, so for an indexed image it is the palette index and not
        // a brightness.
        if (value)
            *value = image.constScanLine(pixel.y())[pixel.x()];
        return true;
    }
    return pixelValueAtPoint(image, point, value, nullptr, nullptr, nullptr);
}

void makeColorTransparentWithRed(QImage &image, uchar red, uchar green, uchar blue, float tolerance)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGBA8888 && image.format() != QImage::Format_RGBA8888_Premultiplied)
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
    // Comparing squares avoids a root for each pixel. With tolerance 30 the limit is 900: a
    // difference of 9 in each channel gives 729 and is cleared, one of 10 gives 900 and stays.
    // Tolerance 0 clears nothing, not even an exact match.
    const float limit = tolerance * tolerance;
    for (int y = 0; y < image.height(); ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const int dR = int(p[0]) - red;
            const int dG = int(p[1]) - green;
            const int dB = int(p[2]) - blue;
            if (limit > float(3 * dR * dR + 4 * dG * dG + 2 * dB * dB))
                std::fill(p, p + 4, uchar(0));
        }
    }
}

bool reallyHasAlpha(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    if (image.format() == QImage::Format_RGBA8888 || image.format() == QImage::Format_RGBA8888_Premultiplied) {
        for (int y = 0; y < image.height(); ++y) {
            const uchar *p = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x)
                if (p[x * 4 + 3] != 255)
                    return true;
        }
        return false;
    }
    // Both ARGB32 forms keep alpha in the same bits, so they are read directly; other layouts are
    // converted first. The scan stops at the first pixel that is not opaque.
    const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(p[x]) != 255)
                return true;
    }
    return false;
}

QImage bitmapWithWhiteTransparentInScreenshot(const QImage &image)
{
    if (image.isNull())
        return {};
    // Straight alpha gives the true colour to compare with 245; premultiplied bytes would be
    // darkened by the pixel's alpha.
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888);
    QImage result(source.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < source.height(); ++y) {
        const uchar *s = source.constScanLine(y);
        uchar *d = result.scanLine(y);
        for (int x = 0; x < source.width(); ++x, s += 4, d += 4) {
            if (s[0] > 245 && s[1] > 245 && s[2] > 245) {
                d[0] = d[1] = d[2] = 255;
                d[3] = 0;
            } else {
                std::copy(s, s + 3, d);
                d[3] = 255;
            }
        }
    }
    return withResolutionOf(result, image);
}

bool isBitmapReally(const QImage &image)
{
    // Black and white opaque RGBA pixels hold just the bytes 0 and 255, so they count 2 and pass;
    // one grey pixel of 128 makes it 3. An image without pixels counts 0 and passes too.
    std::array<bool, 256> seen {};
    int distinct = 0;
    forEachPixelByte(image, [&](uchar byte) {
        if (!seen[byte]) {
            seen[byte] = true;
            ++distinct;
        }
    });
    return distinct < 3;
}

bool dither(QImage &image)
{
    if (image.format() != QImage::Format_Grayscale8)
        return false;
    const int width = image.width();
    const int height = image.height();
    const auto spread = [&](int x, int y, int error) {
        // There is no test for y below 0 because the offsets used point to the same row or further
        // down.
        if (x < 0 || x >= width || y >= height)
            return;
        uchar &v = image.scanLine(y)[x];
        v = uchar(std::clamp(int(v) + error, 0, 255));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = image.constScanLine(y)[x];
            // A value of 100 gives 100 / 8 = 12 to each neighbour, and 200 gives -55 / 8 = -6.
            // Reading v after earlier pixels have spread into it makes the left-to-right,
            // top-to-bottom order part of the result.
            const int error = (v - (v >= 128 ? 255 : 0)) / 8;
            if (error == 0)
                continue;
            spread(x + 1, y, error);
            spread(x + 2, y, error);
            spread(x - 1, y + 1, error);
            spread(x, y + 1, error);
            spread(x + 1, y + 1, error);
            spread(x, y + 2, error);
        }
    }
    return true;
}

QImage convertToGrayScale(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage canvas(image.size(), QImage::Format_RGB32);
    // Transparent areas take on this white and so come out as 255 in grey.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QPoint(0, 0), image);
    }
    return withResolutionOf(canvas.convertToFormat(QImage::Format_Grayscale8), image);
}

QImage convertToBitmap(const QImage &image, bool withDither)
{
    if (image.isNull())
        return {};
    // Only 8-bit grey bytes are pixel values; 1-bit rows are shorter than the
    // width and indexed bytes are palette entries, so those go through grey too.
    QImage grey = image.format() == QImage::Format_Grayscale8 ? image : convertToGrayScale(image);
    // grey may still share its pixels with the caller's image; the first write in dither detaches
    // it.
    if (withDither)
        dither(grey);
    QImage result(grey.size(), QImage::Format_Mono);
    result.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // The loop below just sets bits, so the row must start black. Pixel 10 is bit 0x80 >> 2 = 0x20
    // of byte 1.
    result.fill(0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *s = grey.constScanLine(y);
        uchar *d = result.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (s[x] & 0x80)
                d[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return withResolutionOf(result, image);
}

QImage convertToBitmapDither(const QImage &image)
{
    return convertToBitmap(image, true);
}

QImage convertToBitmap(const QImage &image)
{
    return convertToBitmap(image, false);
}

void forceAdjustContrastGrayscale(QImage &image)
{
    changeEachPixelByte(image, [](uchar byte) { return byte > 216 ? uchar(255) : uchar(0); });
}

float proportionBlack(const QImage &image)
{
    qint64 count = 0;
    qint64 zeros = 0;
    forEachPixelByte(image, [&](uchar byte) {
        ++count;
        zeros += byte == 0;
    });
    // Without pixel bytes there is nothing to divide by. In a 1-bit image a byte counts as zero
    // when its eight pixels are black.
    return count ? float(double(zeros) / double(count)) : 0.0f;
}

void invert(QImage &image)
{
    changeEachPixelByte(image, [](uchar byte) { return uchar(~byte); });
}

int numberOfTransitionsInTopLineOfRect(const QImage &image, const QRectF &rect)
{
    if (image.isNull())
        return 0;
    const double x0 = std::floor(rect.x());
    const double x1 = std::floor(rect.x() + rect.width());
    // Fewer than two units across leave no pair of neighbours to compare.
    if (x1 - x0 < 2)
        return 0;
    // The top edge, y up from the bottom, gives the row from the bottom.
    const QPoint pixel = pixelUnder(image, QPointF(x0, std::floor(rect.y() + rect.height())));
    // pixelUnder counted this row from the bottom, while memory starts at the top: in 100 rows, 99
    // from the bottom is row 0.
    const int row = image.height() - 1 - pixel.y();
    const int bytesPerPixel = std::max(1, image.depth() / 8);
    const qsizetype start = qsizetype(pixel.x()) * bytesPerPixel;
    // The cap keeps the scan within the row's pixel bytes. The bytes 0, 0, 255, 0 count as two
    // transitions.
    const qsizetype end = std::min<qsizetype>(usedBytesPerLine(image), start + qsizetype(x1 - x0));
    const uchar *line = image.constScanLine(row);
    int transitions = 0;
    for (qsizetype i = start + 1; i < end; ++i)
        transitions += line[i] != line[i - 1];
    return transitions;
}

} // namespace rzimagerep
