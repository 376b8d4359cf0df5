/*
 * One renderer serves the whole process, made on first use, and the flattening loop here runs on
 * whichever one is installed. A flattened copy goes through beginFlattening, then addPage in
 * document order, then write; a failure or a stop returns before write is reached. Renderers share
 * one helper that gives their bitmaps depth and resolution.
 */
#include "model/RZPDFDocumentRenderer.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFEngineDocumentRenderer.h"
#include "platform/Error.h"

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

// The previous renderer is destroyed here, so a reference taken from shared() earlier must not be
// used afterwards.
void RZPDFDocumentRenderer::setShared(std::unique_ptr<RZPDFDocumentRenderer> renderer)
{
    installed() = std::move(renderer);
}

bool RZPDFDocumentRenderer::flattenToURL(RZPDFDocument &document, const QString &path, const Progress &progress,
                                         platform::Error *error)
{
    const std::unique_ptr<Flattening> flattening = beginFlattening(document, error);
    if (!flattening)
        return false;
    // The loop walks its own copy of the list, so its indices stay valid if the progress callback
    // changes the document's pages.
    const RZPDFPageList pages = document.pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!flattening->addPage(pages[i], error))
            return false;
        // Asked after the last page too: with 3 pages, answering false at 3 still gives up the
        // copy.
        if (progress && !progress(int(i) + 1)) {
            platform::Error::assign(error, platform::Error(platform::Error::CocoaDomain, platform::Error::UserCancelled,
                                                           RZLocalizedString(QStringLiteral("The flattened copy was "
                                                                                            "stopped."))));
            return false;
        }
    }
    return flattening->write(path, error);
}

QImage RZPDFDocumentRenderer::bitmapWithDepth(const QImage &image, int bits, double pixelsPerPoint)
{
    if (image.isNull())
        return {};
    QImage converted = image.convertToFormat(bits == 8    ? QImage::Format_Grayscale8
                                             : bits == 24 ? QImage::Format_RGB888
                                                          : QImage::Format_ARGB32);
    // QImage keeps resolution as whole dots per metre: 2 pixels per point is 144 per inch, and 144
    // / 0.0254 = 5669.29 is stored as 5669.
    const int dotsPerMeter = int(std::lround(pixelsPerPoint * 72.0 / 0.0254));
    converted.setDotsPerMeterX(dotsPerMeter);
    converted.setDotsPerMeterY(dotsPerMeter);
    return converted;
}
