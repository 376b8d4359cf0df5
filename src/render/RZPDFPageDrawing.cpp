/*
 * Gives the optional steps around a page's drawing defaults that do nothing, so a subclass must
 * supply only drawPage.
 */
#include "render/RZPDFPageDrawing.h"

RZPDFPageDrawing::~RZPDFPageDrawing() = default;

void RZPDFPageDrawing::prepareForZoomedDraw(RZPDFRenderSession &session, const PageDraw &draw)
{
    Q_UNUSED(session);
    Q_UNUSED(draw);
}

void RZPDFPageDrawing::clearAllZoomedAreas(const RZPDFPagePtr &page)
{
    Q_UNUSED(page);
}

void RZPDFPageDrawing::clearZoomedRenderCache(RZPDFRenderSession &session)
{
    Q_UNUSED(session);
}

void RZPDFPageDrawing::performZoomedRender(RZPDFRenderSession &session)
{
    Q_UNUSED(session);
}

bool RZPDFPageDrawing::awaitZoomedRender(RZPDFRenderSession &session, int mostMs)
{
    Q_UNUSED(session);
    Q_UNUSED(mostMs);
    // True without waiting: by default no renders are asked for, so none are outstanding.
    return true;
}
