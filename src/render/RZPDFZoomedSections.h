#pragma once

#include "render/RZPDFRenderSession.h"

#include <QImage>
#include <QRect>
#include <QRectF>

class RZPDFBackgroundPageRenderer;

// Sharp page sections for the document view at any zoom. The page cache is
// rendered at scale 1 and blurs when enlarged; so while a frame is drawn
// each page takes the sections rendered at the current scale that cover
// what is drawn, and notes a missing one. Once drawing has paused the noted
// sections are rendered in the background; when one arrives it is kept and
// the session says its part of the view changed.
//
// A section is not a tile: it spans the horizontal extent of the drawn part
// of the page over the page's full height, so scrolling up and down within a
// page needs no new render. Its edges lie on whole device pixels of the
// view's frame, inside the page, so its bitmap lands pixel for pixel.
//
// The sections live in the view's render session (pageSectionsToCache,
// pageSectionsCached, sectionsInFlight, renderingSeq); the view's geometry
// comes from the session's client. Sessions without a client have none.
// Main thread.
class RZPDFZoomedSections {
public:
    // Before a page is drawn: fills its zoomedAreas with the cached
    // sections of `scale` meeting the visible part (view coordinates) and
    // notes a section when they do not cover it.
    static void prepareForZoomedDraw(RZPDFRenderSession &session, const RZPDFPagePtr &page,
                                     const QRectF &visibleRectOfPageInView, float scale, const QRectF &viewRectForPage,
                                     const QRectF &drawRect);
    // Notes the section over the visible device pixels of the page, unless
    // it is cached, noted or rendering already.
    static void noteWithPage(RZPDFRenderSession &session, const RZPDFPagePtr &page, const QRectF &viewRectForPage,
                             const QRect &visibleDevice, double scale, const QRectF &drawRect);
    // Drawing has paused: prunes, then asks `renderer` for the noted sections.
    static void performZoomedRender(RZPDFRenderSession &session, RZPDFBackgroundPageRenderer &renderer);
    static void performZoomedRender(RZPDFRenderSession &session);
    // Keeps only sections of pages in or near the visible area that meet it.
    static void prepareForZoomedRender(RZPDFRenderSession &session);
    // A section the renderer made for the session (a null bitmap: the
    // render failed): no longer in flight, and kept unless it was made for
    // another scale, for content changed since or for a former layout.
    static void sectionRendered(RZPDFRenderSession &session, const RZPDFRenderSession::SectionInFlight &section,
                                const QImage &bitmap);

    // The section's view rectangle in page coordinates: the full view
    // rectangle's centre onto the full page rectangle's centre, scaled by
    // their sizes, no flip, clipped to the page.
    static QRectF projectRectangle(const QRectF &fullPageRect, const QRectF &fullPageViewRect,
                                   const QRectF &pageSectionViewRect);
    // The area near the visible part whose sections are kept.
    static QRectF preparedContentRect(const RZPDFRenderSession &session);
    // Drops the page's sections, cached, noted and rendering, so they are
    // made again (its content changed).
    static void removeZoomedCacheFor(RZPDFRenderSession &session, const RZPDFPage *page)
    {
        session.removeZoomedCacheFor(page);
    }
    static void noteToRecreateZoomedRenderFor(RZPDFRenderSession &session, const RZPDFPage *page)
    {
        session.removeZoomedCacheFor(page);
    }
};
