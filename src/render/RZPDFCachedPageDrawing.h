#pragma once

#include "render/RZPDFPageDrawing.h"

// The document view's page drawing: each page composed from its caches
// (zoomed sections, page cache, thumbnail, checkerboard) with its objects,
// the page-number badge when the view shows numbers, and the page-open
// script; what is missing is rendered in the background, and the view's
// render session says when it has arrived. Main thread.
class RZPDFCachedPageDrawing : public RZPDFPageDrawing {
public:
    void prepareForZoomedDraw(RZPDFRenderSession &session, const PageDraw &draw) override;
    void drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw) override;
    void clearAllZoomedAreas(const RZPDFPagePtr &page) override;
    void performZoomedRender(RZPDFRenderSession &session) override;
    bool awaitZoomedRender(RZPDFRenderSession &session, int mostMs) override;

    // Nothing noted or rendering for the session: after a pass, what it
    // drew of the pages came from their sharp sections.
    bool isSharp(const RZPDFRenderSession &session) const;
    // Sharp, and no page cache of its document on its way either: nothing
    // is left to render.
    bool isSettled(const RZPDFRenderSession &session) const;
};
