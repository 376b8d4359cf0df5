/*
 * Renders pages without a view: to an image, to PDF data for a rectangle, or into a flattened copy
 * of a document. For the copy, beginFlattening makes an empty document and returns an object that
 * holds it; each page added is drawn to PDF data, opened again as a document of its own, and its
 * first page inserted at the end. Nothing is written to disk until write is called. Failures come
 * back as an empty image or empty data, or, while flattening, as false or null with an error
 * assigned.
 */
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
    // Put this way round, the test also turns away a dpi that is not a number, along with zero and
    // negative ones.
    if (!engine || !(dpi > 0))
        return {};
    const QRectF bounds = page->bounds();
    // The engine draws the annotations with the page: their wrappers are
    // left out so that none is drawn twice.
    const QImage image = RZPDFPageBitmap::imageForKWPDFPageRetained(engine, bounds, bits == 8 ? 8 : 32,
                                                                    drawnObjects(page, false), float(dpi),
                                                                    drawAnnotations, limitSizeForOCR);
    // The width divides below, so a page without one gives no image.
    if (image.isNull() || !(bounds.width() > 0))
        return {};
    // The scale is measured on the bitmap that came back, not worked out from the dpi: 1224 pixels
    // across a page 612 wide give 2. Since the page was drawn at either 8 or 32 bits, the depth
    // asked for is passed on here.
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
    // Annotations are taken along as objects here, unlike in imageForPage, where the engine paints
    // them.
    const RZPDFImprintList objects = drawnObjects(page, true);
    return RZCanvas::pdfData(page->bounds(), [&](RZCanvas &canvas) {
        RZDrawingOptions options;
        options.flattening = true;
        // The canvas carries the flattening option into drawPage, so it has to be set before.
        canvas.setOptions(options);
        RZPDFRenderer::drawPage(canvas, engine, objects);
    });
}

namespace {

// The pages drawn so far in one new document, written at the end.
class OffscreenFlattening : public RZPDFDocumentRenderer::Flattening {
public:
    explicit OffscreenFlattening(std::shared_ptr<KWPDFDocument> flattened) : m_flattened(std::move(flattened)) {}

    bool addPage(const RZPDFPagePtr &page, Error *error) override
    {
        const QByteArray data = RZPDFOffscreenDocumentRenderer::flattenedPage(page);
        const auto drawn = data.isEmpty() ? nullptr : KWPDFDocument::initWithData(data);
        // Empty data leaves the document null, so this one test covers a page that could not be
        // drawn, opened or inserted. The message counts from one: with two pages already in, a
        // failure names page 3.
        if (!drawn || drawn->pageCount() < 1 || !m_flattened->insertPage(drawn->pageAtIndex(0), m_count)) {
            Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("Page %1 could not be drawn "
                                                                                  "for the flattened copy."))
                                                     .arg(m_count + 1)));
            return false;
        }
        // Raised only after the insertion, so it stays both the number of pages in the copy and
        // the index for the next; a page that failed leaves no gap.
        ++m_count;
        return true;
    }

    bool write(const QString &path, Error *error) override
    {
        KWPDFError failure;
        if (m_flattened->writeToURL(path, &failure))
            return true;
        Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("The flattened copy could not be written."))));
        return false;
    }

private:
    std::shared_ptr<KWPDFDocument> m_flattened;
    int m_count = 0;
};

} // namespace

std::unique_ptr<RZPDFDocumentRenderer::Flattening> RZPDFOffscreenDocumentRenderer::beginFlattening(RZPDFDocument &,
                                                                                                  Error *error)
{
    std::shared_ptr<KWPDFDocument> flattened = KWPDFDocument::emptyDocument();
    if (!flattened) {
        Error::assign(error, flatteningError(RZLocalizedString(QStringLiteral("The flattened copy could not be made."))));
        return nullptr;
    }
    // The returned object takes over this reference, so the copy lives as long as the flattening
    // does.
    return std::make_unique<OffscreenFlattening>(std::move(flattened));
}
