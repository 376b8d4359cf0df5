#include "render/RZPDFOffscreenDocumentRenderer.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFError.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFPageBitmap.h"
#include "render/RZPDFRenderer.h"

#include <cmath>

using platform::Error;

namespace {

// Proxies stand for pictures the page content draws itself.
RZPDFImprintList drawnObjects(const RZPDFPagePtr &page, bool withAnnotations)
{
    RZPDFImprintList objects;
    for (const RZPDFImprintPtr &object : page->imprints())
        if (object->kind() != RZPDFImprint::Kind::ProxyImage && (withAnnotations || !object->isAnnotation()))
            objects.push_back(object);
    return objects;
}

Error flatteningError(const QString &localizedMessage)
{
    return Error(RZPDFDocumentRendererErrorDomain, Error::FileWriteUnknown, localizedMessage);
}

} // namespace

QImage RZPDFOffscreenDocumentRenderer::imageForPage(RZPDFDocument &, const RZPDFPagePtr &page, double dpi, int bits,
                                                    bool drawAnnotations, bool limitSizeForOCR)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine || !(dpi > 0))
        return {};
    const QRectF bounds = page->bounds();
    // The engine draws the annotations with the page: their wrappers are
    // left out so that none is drawn twice.
    const QImage image = RZPDFPageBitmap::imageForKWPDFPageRetained(engine, bounds, bits == 8 ? 8 : 32,
                                                                    drawnObjects(page, false), float(dpi),
                                                                    drawAnnotations, limitSizeForOCR);
    if (image.isNull() || !(bounds.width() > 0))
        return {};
    return bitmapWithDepth(image, bits, image.width() / bounds.width());
}

QByteArray RZPDFOffscreenDocumentRenderer::PDFdataInRect(RZPDFDocument &, const QRectF &rect, bool withImprints,
                                                         const RZPDFPagePtr &page)
{
    if (!page || !page->pdfPage() || rect.isEmpty())
        return {};
    RZPDFRenderer renderer(rect);
    renderer.setPages({page});
    renderer.setDrawImprints(withImprints);
    renderer.setCropToBounds(true);
    return renderer.dataWithPDFInsideRect(rect);
}

QByteArray RZPDFOffscreenDocumentRenderer::flattenedPage(const RZPDFPagePtr &page)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return {};
    const RZPDFImprintList objects = drawnObjects(page, true);
    return RZCanvas::pdfData(page->bounds(), [&](RZCanvas &canvas) {
        RZDrawingOptions options;
        options.flattening = true;
        canvas.setOptions(options);
        RZPDFRenderer::drawPage(canvas, engine, objects);
    });
}

bool RZPDFOffscreenDocumentRenderer::flattenToURL(RZPDFDocument &document, const QString &path,
                                                  const Progress &progress, Error *error)
{
    const std::shared_ptr<KWPDFDocument> flattened = KWPDFDocument::emptyDocument();
    if (!flattened) {
        Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("The flattened copy could not be made."))));
        return false;
    }
    {
        const RZPDFPageList pages = document.pages();
        for (size_t i = 0; i < pages.size(); ++i) {
            const QByteArray data = flattenedPage(pages[i]);
            const auto drawn = data.isEmpty() ? nullptr : KWPDFDocument::initWithData(data);
            if (!drawn || drawn->pageCount() < 1 || !flattened->insertPage(drawn->pageAtIndex(0), int(i))) {
                Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("Page %1 could not be drawn "
                                                                                      "for the flattened copy."))
                                                         .arg(int(i) + 1)));
                return false;
            }
            if (progress && !progress(int(i) + 1)) {
                Error::assign(error, Error(Error::CocoaDomain, Error::UserCancelled,
                                           RZLocalizedString(QStringLiteral("The flattened copy was stopped."))));
                return false;
            }
        }
    }
    KWPDFError failure;
    if (!flattened->writeToURL(path, &failure)) {
        Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("The flattened copy could not be written."))));
        return false;
    }
    return true;
}
