#include "render/RZPDFCachedPageDrawing.h"

#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageDrawer.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFExtVarsDocDisplay.h"
#include "view/RZPDFViewGeometry.h"

#include <QPainter>

void RZPDFCachedPageDrawing::prepareForZoomedDraw(RZPDFDocDisplay &view, const PageDraw &draw)
{
    m_sections.prepareForZoomedDraw(view, draw.page, draw.visibleRectOfPageInView, draw.scale, draw.viewRectForPage,
                                    draw.drawRect);
}

void RZPDFCachedPageDrawing::drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw)
{
    if (!draw.page)
        return;
    painter.save();
    painter.setTransform(geometry.pageToWidgetTransform(draw.viewRectForPage), true);
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    RZPDFPageDrawer drawer(*draw.page);
    drawer.drawIn(canvas, draw.view, false, draw.scale, &draw.rectInPage, draw.alpha);
    if (draw.view && draw.view->showPageNumbers() && draw.pageNo >= 0 && draw.view->document())
        drawer.drawPageNumberIn(canvas, draw.view, draw.scale, draw.pageNo, draw.view->document()->pageCount());
    painter.restore();
}

void RZPDFCachedPageDrawing::clearAllZoomedAreas(const RZPDFPagePtr &page)
{
    if (page)
        RZPDFPageDrawer(*page).clearAllZoomedAreas();
}

void RZPDFCachedPageDrawing::clearZoomedRenderCache(RZPDFDocDisplay &view)
{
    Q_UNUSED(view);
    // The view has moved its sequence on: what is rendering now is void.
    m_sections.clearInFlight();
}

void RZPDFCachedPageDrawing::performZoomedRender(RZPDFDocDisplay &view)
{
    m_sections.performZoomedRender(view);
}

bool RZPDFCachedPageDrawing::isSettled(const RZPDFDocDisplay &view) const
{
    const RZPDFExtVarsDocDisplay &vars = *view.extVars();
    for (const auto &[page, entries] : vars.pageSectionsToCache)
        if (!entries.empty())
            return false;
    if (m_sections.inFlightCount(view) > 0)
        return false;
    const RZPDFBackgroundPageRenderer &renderer = RZPDFBackgroundPageRenderer::shared();
    if (const RZPDFDocument *document = view.document())
        for (const RZPDFPagePtr &page : document->pages())
            if (renderer.isCachePending(page))
                return false;
    return true;
}
