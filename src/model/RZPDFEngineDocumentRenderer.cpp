/*
 * Renders page bitmaps and cuts page rectangles out as PDF through the PDF engine. A bitmap
 * request looks up the page's index, gets a reopened written copy of the whole document from
 * writtenCopy and rasterises the page at that same index. That copy is cached with the document,
 * engine and generation it was made from, so successive page requests share it while nothing
 * changes. Rectangle requests bypass it: they work on a copy of the single page and shift its
 * content when the wanted frame differs from the media box.
 */
#include "model/RZPDFEngineDocumentRenderer.h"

#include "foundation/RZLocalizedString.h"
#include "foundation/RZNumber.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"

namespace {

// Makes the copy's only page exactly `rect`, its content moved so that the
// rectangle's corner is the origin.
bool reframe(KWPDFDocument &holder, KWPDFPage &page, const QRectF &rect)
{
    KWPDFObject dictionary = page.pageDictionary();
    if (!dictionary.isValid())
        return false;
    // A rectangle cornered at (100, 50) gives a translation by (-100, -50), which puts that corner
    // at (0, 0). The q here and the Q in the second stream bracket the old content, so the shift
    // ends with it.
    const int before = holder.setObject(KWPDFMakeStream({}, "q 1 0 0 1 " + rznumber::pdfOperand(-rect.x()) + ' '
                                                            + rznumber::pdfOperand(-rect.y()) + " cm\n"),
                                        0);
    const int after = holder.setObject(KWPDFMakeStream({}, "\nQ\n"), 0);
    if (before < 0 || after < 0)
        return false;
    // Contents may be one stream or an array of them. An array is spliced in element by element,
    // because PDF does not allow arrays nested inside Contents.
    QList<KWPDFObject> contents{KWPDFMakeReference(before)};
    const KWPDFObject old = dictionary.objectForKey("Contents");
    if (old.objectType() == KWPDFObject::Array)
        contents += old.arrayValue();
    else if (old.isValid() && old.objectType() != KWPDFObject::Null)
        contents.append(old);
    contents.append(KWPDFMakeReference(after));
    const QList<KWPDFObject> box{KWPDFMakeInteger(0), KWPDFMakeInteger(0), KWPDFMakeReal(rect.width()),
                                 KWPDFMakeReal(rect.height())};
    // The other boxes are still in the old coordinates and would crop the shifted page in the
    // wrong place, so they go and MediaBox alone decides.
    dictionary.addEntriesFromDictionary({{"MediaBox", KWPDFMakeArray(box)}, {"Contents", KWPDFMakeArray(contents)}},
                                        {"CropBox", "BleedBox", "TrimBox", "ArtBox"});
    return holder.setObject(dictionary, page.pageObjectNumber()) >= 0;
}

} // namespace

std::shared_ptr<KWPDFDocument> RZPDFEngineDocumentRenderer::writtenCopy(RZPDFDocument &document)
{
    const auto engine = document.pdfDocument();
    if (!engine)
        return nullptr;
    // The engine is held weakly, so the cache does not keep a closed one alive; an expired pointer
    // fails this comparison and the copy is made anew.
    if (m_cachedCopy && m_cachedFor == &document && m_cachedEngine.lock() == engine
        && m_cachedGeneration == engine->generation())
        return m_cachedCopy;
    m_cachedCopy.reset();
    // Objects must finish their pending work before the data is written, or the copy would show
    // their earlier state.
    for (const RZPDFPagePtr &page : document.pages())
        for (const RZPDFImprintPtr &imprint : page->imprintsForSaving())
            imprint->prepareToSave();
    const QByteArray data = engine->dataRepresentation();
    // The objects stay in the copy's content, where the engine draws them.
    auto copy = data.isEmpty() ? nullptr
                               : KWPDFDocument::initWithData(data, {{KWPDFDocumentOptionNoRemoveImprintsKey, true}});
    // A copy that stays locked is dropped and nothing is cached, so the next request tries again
    // from the start.
    if (copy && copy->isLocked() && !copy->unlockWithPassword(document.documentPassword()))
        copy.reset();
    if (!copy)
        return nullptr;
    m_cachedFor = &document;
    m_cachedEngine = engine;
    // Read after prepareToSave and the writing, so changes made by those steps do not make the new
    // copy look outdated at once.
    m_cachedGeneration = engine->generation();
    m_cachedCopy = copy;
    return copy;
}

QImage RZPDFEngineDocumentRenderer::imageForPage(RZPDFDocument &document, const RZPDFPagePtr &page, double dpi,
                                                 int bits, bool drawAnnotations, bool limitSizeForOCR)
{
    const int index = document.indexOfPage(page);
    const auto copy = index >= 0 ? writtenCopy(document) : nullptr;
    const auto drawn = copy ? copy->pageAtIndex(index) : nullptr;
    if (!drawn || dpi <= 0)
        return {};
    // PDF units are 1/72 inch: 144 dpi gives a scale of 2. The OCR limit can only lower the scale,
    // and the lowered value is also what bitmapWithDepth receives.
    double scale = dpi / 72.0;
    const double width = page->bounds().width();
    if (limitSizeForOCR && width * scale > OCRWidthLimit && width > 0)
        scale = OCRWidthLimit / width;
    return bitmapWithDepth(drawn->image(scale, drawAnnotations), bits, scale);
}

QByteArray RZPDFEngineDocumentRenderer::PDFdataInRect(RZPDFDocument &, const QRectF &rect, bool withImprints,
                                                      const RZPDFPagePtr &page)
{
    const auto source = page ? page->pdfPage() : nullptr;
    if (!source || rect.isEmpty())
        return {};
    const QRectF box = source->mediaBox();
    // True only when the rectangle is the whole media box and that box starts at the origin; then
    // the page can go out with no shift.
    const bool sameFrame = rect == box && box.topLeft().isNull();
    // Objects in another frame would need each annotation's geometry moved;
    // that takes the application's own drawing.
    if (withImprints && !sameFrame && rect != page->bounds())
        return {};
    const auto copy = source->copy();
    const auto holder = copy ? copy->document() : nullptr;
    if (!holder || !holder->insertPage(copy, 0))
        return {};
    if (!withImprints) {
        // Objects are taken off the page copy before reframing, so what remains is the page's own
        // content.
        for (const auto &imprint : copy->imprints())
            copy->removeImprint(imprint);
        if (!sameFrame && !reframe(*holder, *copy, rect))
            return {};
    }
    return holder->dataRepresentationForUpdatedDocument();
}

std::unique_ptr<RZPDFDocumentRenderer::Flattening> RZPDFEngineDocumentRenderer::beginFlattening(RZPDFDocument &,
                                                                                               platform::Error *error)
{
    platform::Error::assign(
        error, platform::Error(RZPDFDocumentRendererErrorDomain, platform::Error::FileWriteUnknown,
                               RZLocalizedString(QStringLiteral("A flattened copy cannot be made yet: it needs the "
                                                                "page renderer, which is not available."))));
    return nullptr;
}
