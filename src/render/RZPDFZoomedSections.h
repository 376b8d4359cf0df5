#pragma once

#include "model/RZPDFDocument.h"

#include <QRect>
#include <QRectF>

#include <memory>
#include <vector>

class RZPDFBackgroundPageRenderer;
class RZPDFDocDisplay;

// Sharp page sections for the document view at any zoom. The page cache is
// rendered at scale 1 and blurs when enlarged; so while a frame is drawn
// each page takes the sections rendered at the current scale that cover
// what is drawn, and notes a missing one. Once drawing has paused the noted
// sections are rendered in the background; when one arrives it is kept and
// its part of the view redrawn.
//
// A section is not a tile: it spans the horizontal extent of the drawn part
// of the page over the page's full height, so scrolling up and down within a
// page needs no new render. Its edges lie on whole device pixels of the
// view's frame, inside the page, so its bitmap lands pixel for pixel.
//
// The sections live in the view's extVars() (pageSectionsToCache,
// pageSectionsCached, renderingSeq). Main thread.
class RZPDFZoomedSections {
public:
    RZPDFZoomedSections();
    ~RZPDFZoomedSections();

    // Before a page is drawn: fills its zoomedAreas with the cached
    // sections of `scale` meeting the visible part (view coordinates) and
    // notes a section when they do not cover it.
    void prepareForZoomedDraw(RZPDFDocDisplay &view, const RZPDFPagePtr &page, const QRectF &visibleRectOfPageInView,
                              float scale, const QRectF &viewRectForPage, const QRectF &drawRect);
    // Notes the section over the visible device pixels of the page, unless
    // it is cached, noted or rendering already.
    void noteWithPage(RZPDFDocDisplay &view, const RZPDFPagePtr &page, const QRectF &viewRectForPage,
                      const QRect &visibleDevice, double scale, const QRectF &drawRect);
    // Drawing has paused: prunes, then asks `renderer` for the noted sections.
    void performZoomedRender(RZPDFDocDisplay &view, RZPDFBackgroundPageRenderer &renderer);
    void performZoomedRender(RZPDFDocDisplay &view);
    // Keeps only sections of pages in or near the visible area that meet it.
    void prepareForZoomedRender(RZPDFDocDisplay &view);
    // Sections rendering now are forgotten (the sequence number moved on).
    void clearInFlight();

    // The section's view rectangle in page coordinates: the full view
    // rectangle's centre onto the full page rectangle's centre, scaled by
    // their sizes, no flip, clipped to the page.
    static QRectF projectRectangle(const QRectF &fullPageRect, const QRectF &fullPageViewRect,
                                   const QRectF &pageSectionViewRect);
    // The area near the visible part whose sections are kept.
    static QRectF preparedContentRect(const RZPDFDocDisplay &view);
    // Drops the page's sections, cached, noted and rendering, so they are
    // made again (its content changed).
    static void removeZoomedCacheFor(RZPDFDocDisplay &view, const RZPDFPage *page);
    static void removeZoomedCacheFor(const RZPDFDocument *document, const RZPDFPage *page);
    static void noteToRecreateZoomedRenderFor(RZPDFDocDisplay &view, const RZPDFPage *page)
    {
        removeZoomedCacheFor(view, page);
    }

    // Sections asked for and not yet back, under the current sequence.
    int inFlightCount(const RZPDFDocDisplay &view) const;

private:
    struct InFlight {
        std::weak_ptr<RZPDFPage> page;
        QRect device;
        float scale = 0;
        int seq = 0;
    };
    struct State {
        std::vector<InFlight> inFlight;
    };
    std::shared_ptr<State> m_state;
};
