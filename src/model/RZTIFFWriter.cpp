/*
 * Hands pages one by one to an encoder obtained at run time and answers the finished bytes.
 * Failure is sticky: a missing encoder or one refused page sets `failed`, after which further
 * pages are turned away and finish() gives an error. finish() must come after the last addPage(),
 * since it releases the encoder that addPage() calls.
 */
#include "model/RZTIFFWriter.h"

#include "foundation/KWModuleLoader.h"
#include "foundation/RZLocalizedString.h"
#include "model/RZTIFFEncoder.h"

#include <algorithm>

using platform::Error;

namespace {

Error writeError()
{
    return Error(RZTIFFWriterErrorDomain, Error::FileWriteUnknown,
                 RZLocalizedString(QStringLiteral("The pages could not be written as a TIFF image.")));
}

// A file of the TIFF library, loaded now; null without the library.
std::unique_ptr<RZTIFFEncoder> makeEncoder()
{
    const auto make = KWModuleLoader::function<RZTIFFEncoder *()>(QStringLiteral("tiff"), "ledrin_tiff_encoder",
                                                                   QStringLiteral("Writing TIFF images"));
    return std::unique_ptr<RZTIFFEncoder>(make ? make() : nullptr);
}

} // namespace

struct RZTIFFWriter::Private {
    std::unique_ptr<RZTIFFEncoder> encoder;
    QByteArray bytes; // once finished
    int pageCount = 0;
    int written = 0;
    bool failed = false;
};

RZTIFFWriter::RZTIFFWriter(int pageCount) : d(std::make_unique<Private>())
{
    d->pageCount = pageCount;
    d->encoder = makeEncoder();
    d->failed = d->encoder == nullptr;
}

RZTIFFWriter::~RZTIFFWriter() = default;

bool RZTIFFWriter::addPage(const QImage &image, const QSizeF &size)
{
    if (d->failed)
        return false;
    // Page numbers start at 0, and the count grows when more pages come than were announced: with
    // a pageCount of 2, the third page is written as number 2 of 3.
    if (!d->encoder->addPage(image, size, d->written, std::max(d->pageCount, d->written + 1))) {
        d->failed = true;
        return false;
    }
    ++d->written;
    return true;
}

QByteArray RZTIFFWriter::finish(Error *error)
{
    // The encoder is closed even after a failed page. A second call finds no encoder and answers
    // from the kept bytes.
    if (d->encoder) {
        d->bytes = d->encoder->finish();
        d->encoder.reset();
    }
    if (d->failed || d->written == 0 || d->bytes.isEmpty()) {
        Error::assign(error, writeError());
        return {};
    }
    return d->bytes;
}

QByteArray RZTIFFWriter::multiPageTIFF(const QList<Page> &pages, Error *error)
{
    RZTIFFWriter writer(int(pages.size()));
    for (const Page &page : pages)
        writer.addPage(page.image, page.size);
    return writer.finish(error);
}
