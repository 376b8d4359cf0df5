#pragma once

#include "model/RZPDFDocumentRenderer.h"

#include <QPointer>

#include <memory>

class KWPDFDocument;

// The stand-in renderer: draws through the engine alone. Bitmaps come from a
// copy of the document as it would be written (its page objects put back
// into the page content), so they show the objects; PDF rectangles are the
// page's own content, kept as vector. Flattening needs the application's own
// drawing of every object and is refused.
class RZPDFEngineDocumentRenderer : public RZPDFDocumentRenderer {
public:
    QImage imageForPage(RZPDFDocument &document, const RZPDFPagePtr &page, double dpi, int bits,
                        bool drawAnnotations, bool limitSizeForOCR) override;
    QByteArray PDFdataInRect(RZPDFDocument &document, const QRectF &rect, bool withImprints,
                             const RZPDFPagePtr &page) override;
    std::unique_ptr<Flattening> beginFlattening(RZPDFDocument &document, platform::Error *error) override;

private:
    // The written form of the document, opened again; kept while the engine
    // document does not change.
    std::shared_ptr<KWPDFDocument> writtenCopy(RZPDFDocument &document);

    QPointer<RZPDFDocument> m_cachedFor;
    std::weak_ptr<KWPDFDocument> m_cachedEngine;
    quint64 m_cachedGeneration = 0;
    std::shared_ptr<KWPDFDocument> m_cachedCopy;
};
