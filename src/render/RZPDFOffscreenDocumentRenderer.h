#pragma once

#include "model/RZPDFDocumentRenderer.h"

// The document renderer of the application: the off-screen drawing of pages
// with their objects. Bitmaps come from the page bitmap service; PDF (a
// rectangle of a page, a flattened copy) is drawn on a PDF canvas, where the
// page content and every object's appearance go in as Form XObjects, so
// vector stays vector and text stays text. Main thread.
class RZPDFOffscreenDocumentRenderer : public RZPDFDocumentRenderer {
public:
    // The page's own objects, with annotations drawn from the engine page
    // when asked (their wrappers keep the engine's appearances current).
    QImage imageForPage(RZPDFDocument &document, const RZPDFPagePtr &page, double dpi, int bits,
                        bool drawAnnotations, bool limitSizeForOCR) override;
    QByteArray PDFdataInRect(RZPDFDocument &document, const QRectF &rect, bool withImprints,
                             const RZPDFPagePtr &page) override;
    // Each page as flattenedPage draws it, one file page per page, written
    // at once when every page is drawn: a failed or stopped copy leaves
    // `path` as it was.
    std::unique_ptr<Flattening> beginFlattening(RZPDFDocument &document, platform::Error *error) override;

    // A one-page PDF of the page's bounds showing the page as it shows
    // (turned as shown), with its objects drawn in by their flattening rules.
    static QByteArray flattenedPage(const RZPDFPagePtr &page);
};
