/*
 * Passes each drawing step of the document view on to the code that does it and keeps no state of
 * its own: the sections noted and in flight belong to the render session. A page is painted
 * through a drawer made for that one call. The two questions at the end read the session, and then
 * the shared background renderer, to tell what is still on its way.
 */
#include "render/RZPDFCachedPageDrawing.h"

#include "graphics/RZCanvas.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFViewGeometry.h"
#include "render/RZPDFZoomedSections.h"

#include <QPainter>

void RZPDFCachedPageDrawing::prepareForZoomedDraw(RZPDFRenderSession &session, const PageDraw &draw)
{
    RZPDFZoomedSections::prepareForZoomedDraw(session, draw.page, draw.visibleRectOfPageInView, draw.scale,
                                              draw.viewRectForPage, draw.drawRect);
}

void RZPDFCachedPageDrawing::drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw)
{
    if (!draw.page)
        return;
    painter.save();
    // Combined with the painter's current transform, not put in its place; the save and restore
    // around it keep the change from whatever is painted next.
    painter.setTransform(geometry.pageToWidgetTransform(draw.viewRectForPage), true);
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    canvas.setOptions(draw.options);
    RZPDFPageDrawer drawer(*draw.page);
    drawer.drawIn(canvas, draw.view, false, draw.scale, &draw.rectInPage, draw.alpha);
    if (draw.view && draw.showPageNumbers && draw.pageNo >= 0)
        drawer.drawPageNumberIn(canvas, draw.view, draw.scale, draw.pageNo, draw.pageCount);
    painter.restore();
}

void RZPDFCachedPageDrawing::clearAllZoomedAreas(const RZPDFPagePtr &page)
{
    if (page)
        RZPDFPageDrawer(*page).clearAllZoomedAreas();
}

void RZPDFCachedPageDrawing::performZoomedRender(RZPDFRenderSession &session)
{
    RZPDFZoomedSections::performZoomedRender(session);
}

bool RZPDFCachedPageDrawing::awaitZoomedRender(RZPDFRenderSession &session, int mostMs)
{
    // The wait goes by document, so sections another session asked for on the same document are
    // waited for too.
    return RZPDFBackgroundPageRenderer::shared().awaitZoomedRenders(session.document(),
                                                                    std::chrono::milliseconds(mostMs));
}

bool RZPDFCachedPageDrawing::isSharp(const RZPDFRenderSession &session) const
{
    // A page may stand here with an empty list, which counts as nothing noted.
    for (const auto &[page, entries] : session.pageSectionsToCache)
        if (!entries.empty())
            return false;
    return session.inFlightCount() == 0;
}

bool RZPDFCachedPageDrawing::isSettled(const RZPDFRenderSession &session) const
{
    if (!isSharp(session))
        return false;
    // Page caches are asked for page by page, as the session does not count them; a session
    // without a document is settled once sharp.
    const RZPDFBackgroundPageRenderer &renderer = RZPDFBackgroundPageRenderer::shared();
    if (const RZPDFDocument *document = session.document())
        for (const RZPDFPagePtr &page : document->pages())
            if (renderer.isCachePending(page))
                return false;
    return true;
}
