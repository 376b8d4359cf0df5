/*
 * Defines the section cache notification's name and the zoomed drawing methods, whose bodies here
 * do nothing: they only mark their arguments as unused, so calling them has no effect.
 */
#include "view/RZPDFPageDrawing.h"

const QString RZPDFPageSectionCacheAvailableNotification = QStringLiteral("pageSectionCacheAvailable");

RZPDFPageDrawing::~RZPDFPageDrawing() = default;

void RZPDFPageDrawing::prepareForZoomedDraw(RZPDFDocDisplay &view, const PageDraw &draw)
{
    Q_UNUSED(view);
    Q_UNUSED(draw);
}

void RZPDFPageDrawing::clearAllZoomedAreas(const RZPDFPagePtr &page)
{
    Q_UNUSED(page);
}

void RZPDFPageDrawing::clearZoomedRenderCache(RZPDFDocDisplay &view)
{
    Q_UNUSED(view);
}

void RZPDFPageDrawing::performZoomedRender(RZPDFDocDisplay &view)
{
    Q_UNUSED(view);
}
