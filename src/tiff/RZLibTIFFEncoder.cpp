/*
 * Encodes images as the pages of one TIFF through libtiff, either into a growing byte array or
 * straight into a file. The in-memory form gives libtiff a set of callbacks that treat Memory as a
 * seekable file; both forms share writePage(). Callers add pages in order and then call finish(),
 * which closes the file and yields the result. After that the handle is null and further pages are
 * refused.
 */
#include "tiff/RZLibTIFFEncoder.h"

#include <tiffio.h>

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<RZLibTIFFEncoder::Memory *>(handle);
    // Clamped to what is left: with 100 bytes and the position at 90, a request for 20 gives 10. A
    // position past the end gives 0 instead of a negative count.
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, m->bytes.size() - m->position));
    if (n > 0)
        std::memcpy(buffer, m->bytes.constData() + m->position, size_t(n));
    m->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<RZLibTIFFEncoder::Memory *>(handle);
    const qint64 end = m->position + size;
    // Grows but never shrinks, because libtiff seeks back to patch offsets in bytes already
    // written and the data after them must stay.
    if (end > m->bytes.size())
        m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->position, buffer, size_t(size));
    m->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *m = static_cast<RZLibTIFFEncoder::Memory *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->bytes.size();
    // toff_t is unsigned, so a backward offset arrives wrapped; the signed cast restores it. A
    // negative target fails and leaves the position alone.
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return toff_t(-1);
    m->position = target;
    return toff_t(target);
}

// Nothing to release: the bytes belong to the encoder, and finish() reads them after TIFFClose.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<RZLibTIFFEncoder::Memory *>(handle)->bytes.size());
}

// Zero means the file can't be mapped, so libtiff uses readProc instead.
int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

bool writePage(TIFF *tiff, const QImage &bitmap, const QSizeF &size, int number, int count)
{
    // Black and white bitmaps stay one bit deep; their rows are already
    // packed most significant bit first, as TIFF wants them.
    const bool bilevel = bitmap.depth() == 1;
    // Grey with alpha is excluded here and goes out as RGBA, which keeps its transparency.
    const bool grey = !bilevel && bitmap.isGrayscale() && !bitmap.hasAlphaChannel();
    const bool alpha = !bilevel && !grey && bitmap.hasAlphaChannel();
    const QImage image = bitmap.convertToFormat(bilevel ? QImage::Format_Mono
                                                : grey  ? QImage::Format_Grayscale8
                                                : alpha ? QImage::Format_RGBA8888
                                                        : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    const int samples = bilevel || grey ? 1 : alpha ? 4 : 3;
    int photometric = grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    // The bits are written unchanged, so the tag has to carry the palette's order: a lighter
    // colour 0 means zero is white.
    if (bilevel)
        photometric = image.colorCount() == 2 && qGray(image.color(0)) > qGray(image.color(1)) ? PHOTOMETRIC_MINISWHITE
                                                                                               : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    if (alpha) {
        // RGBA8888 is not premultiplied, hence unassociated alpha.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec, so it must follow the compression tag. It
    // differences whole samples and does not support one-bit data.
    if (!bilevel)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // The default strip size is computed from the row size, so width, depth and samples must be
    // set before this.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // Size is in points, 72 to the inch: 2550 pixels across 612 points is 8.5 inches, or 300 dpi.
    // An empty size counts one pixel as one point, giving 72 dpi.
    const double widthInches = (size.isEmpty() ? image.width() : size.width()) / 72.0;
    const double heightInches = (size.isEmpty() ? image.height() : size.height()) / 72.0;
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.width() / widthInches));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.height() / heightInches));
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(number), uint16_t(count));
    for (int y = 0; y < image.height(); ++y) {
        // Row by row, since QImage pads its rows to four bytes and TIFF rows have no such padding.
        if (TIFFWriteScanline(tiff, const_cast<uchar *>(image.constScanLine(y)), uint32_t(y), 0) < 0)
            return false;
    }
    // Ends this page's directory; the next page starts with fresh tags, which is why all are set
    // on each call.
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

// Opening for writing already emits the header through writeProc, so m_memory must be constructed
// before m_tiff.
RZLibTIFFEncoder::RZLibTIFFEncoder()
    : m_tiff(TIFFClientOpen("pages", "w", &m_memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                            unmapProc))
{
}

RZLibTIFFEncoder::RZLibTIFFEncoder(const QString &path)
    : m_path(path), m_tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"))
{
}

RZLibTIFFEncoder::~RZLibTIFFEncoder()
{
    if (m_tiff)
        TIFFClose(m_tiff);
}

bool RZLibTIFFEncoder::addPage(const QImage &image, const QSizeF &size, int number, int count)
{
    return m_tiff && writePage(m_tiff, image, size, number, count);
}

QByteArray RZLibTIFFEncoder::finish()
{
    if (!m_tiff)
        return {};
    // Closing writes the last directory; a file that could not be
    // completed answers nothing.
    const bool flushed = TIFFFlush(m_tiff) != 0;
    // Must come before the bytes are read, and the null below keeps the destructor from closing
    // twice.
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    // An empty path marks the in-memory form.
    if (m_path.isEmpty())
        return flushed ? m_memory.bytes : QByteArray();
    return flushed ? QFile::encodeName(m_path) : QByteArray();
}

// What the document calls once it loaded this library: a new file, or null
// when libtiff could not open one.
extern "C" Q_DECL_EXPORT RZTIFFEncoder *ledrin_tiff_encoder()
{
    // The caller owns the returned encoder.
    auto *encoder = new RZLibTIFFEncoder;
    if (encoder->isOpen())
        return encoder;
    delete encoder;
    return nullptr;
}

// The same, written straight into the file at `path` (UTF-8) so that the
// pages never gather in memory; finish() answers the path's bytes when the
// file was completed.
extern "C" Q_DECL_EXPORT RZTIFFEncoder *ledrin_tiff_file_encoder(const char *path)
{
    auto *encoder = new RZLibTIFFEncoder(QString::fromUtf8(path));
    if (encoder->isOpen())
        return encoder;
    delete encoder;
    return nullptr;
}
