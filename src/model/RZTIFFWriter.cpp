#include "model/RZTIFFWriter.h"

#include "foundation/RZLocalizedString.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

using platform::Error;

namespace {

// libtiff writes through these into a growing byte array.
struct Memory {
    QByteArray bytes;
    qint64 position = 0;
};

tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<Memory *>(handle);
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, m->bytes.size() - m->position));
    if (n > 0)
        std::memcpy(buffer, m->bytes.constData() + m->position, size_t(n));
    m->position += n;
    return tmsize_t(n);
}

tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t size)
{
    auto *m = static_cast<Memory *>(handle);
    const qint64 end = m->position + size;
    if (end > m->bytes.size())
        m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->position, buffer, size_t(size));
    m->position = end;
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *m = static_cast<Memory *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = m->position;
    else if (whence == SEEK_END)
        base = m->bytes.size();
    const qint64 target = base + qint64(offset);
    if (target < 0)
        return toff_t(-1);
    m->position = target;
    return toff_t(target);
}

int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return toff_t(static_cast<Memory *>(handle)->bytes.size());
}

int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t) {}

Error writeError()
{
    return Error(Error::CocoaDomain, Error::FileWriteUnknown,
                 RZLocalizedString(QStringLiteral("The pages could not be written as a TIFF image.")));
}

bool writePage(TIFF *tiff, const RZTIFFWriter::Page &page, int number, int count)
{
    const bool grey = page.image.isGrayscale() && !page.image.hasAlphaChannel();
    const bool alpha = !grey && page.image.hasAlphaChannel();
    const QImage image = page.image.convertToFormat(grey ? QImage::Format_Grayscale8
                                                         : alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    const int samples = grey ? 1 : alpha ? 4 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const double widthInches = (page.size.isEmpty() ? image.width() : page.size.width()) / 72.0;
    const double heightInches = (page.size.isEmpty() ? image.height() : page.size.height()) / 72.0;
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(image.width() / widthInches));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(image.height() / heightInches));
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(number), uint16_t(count));
    for (int y = 0; y < image.height(); ++y) {
        if (TIFFWriteScanline(tiff, const_cast<uchar *>(image.constScanLine(y)), uint32_t(y), 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(tiff) != 0;
}

} // namespace

struct RZTIFFWriter::Private {
    Memory memory;
    TIFF *tiff = nullptr;
    int pageCount = 0;
    int written = 0;
    bool failed = false;
};

RZTIFFWriter::RZTIFFWriter(int pageCount) : d(std::make_unique<Private>())
{
    d->pageCount = pageCount;
    d->tiff = TIFFClientOpen("pages", "w", &d->memory, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                             unmapProc);
    d->failed = d->tiff == nullptr;
}

RZTIFFWriter::~RZTIFFWriter()
{
    if (d->tiff)
        TIFFClose(d->tiff);
}

bool RZTIFFWriter::addPage(const QImage &image, const QSizeF &size)
{
    if (d->failed || !d->tiff)
        return false;
    if (!writePage(d->tiff, Page{image, size}, d->written, std::max(d->pageCount, d->written + 1))) {
        d->failed = true;
        return false;
    }
    ++d->written;
    return true;
}

QByteArray RZTIFFWriter::finish(Error *error)
{
    if (d->tiff) {
        TIFFClose(d->tiff);
        d->tiff = nullptr;
    }
    if (d->failed || d->written == 0) {
        Error::assign(error, writeError());
        return {};
    }
    return d->memory.bytes;
}

QByteArray RZTIFFWriter::multiPageTIFF(const QList<Page> &pages, Error *error)
{
    RZTIFFWriter writer(int(pages.size()));
    for (const Page &page : pages)
        writer.addPage(page.image, page.size);
    return writer.finish(error);
}
