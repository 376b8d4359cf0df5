#pragma once

#include "render/RZPDFZoomedSections.h"
#include "view/RZPDFPageDrawing.h"

// The document view's page drawing: each page composed from its caches
// (zoomed sections, page cache, thumbnail, checkerboard) with its objects,
// the page-number badge when the view shows numbers, and the page-open
// script; what is missing is rendered in the background and the view
// redrawn when it arrives. Main thread.
class RZPDFCachedPageDrawing : public RZPDFPageDrawing {
public:
    void prepareForZoomedDraw(RZPDFDocDisplay &view, const PageDraw &draw) override;
    void drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw) override;
    void clearAllZoomedAreas(const RZPDFPagePtr &page) override;
    void clearZoomedRenderCache(RZPDFDocDisplay &view) override;
    void performZoomedRender(RZPDFDocDisplay &view) override;

    RZPDFZoomedSections &sections() { return m_sections; }
    // Nothing noted or rendering for the view and no page cache of its
    // document on its way: what the view shows is as sharp as it gets.
    bool isSettled(const RZPDFDocDisplay &view) const;

private:
    RZPDFZoomedSections m_sections;
};
