/*
 * Draws one page object for a view: the factory stores the object, frame, view and transform in a
 * new renderer, and drawRect has the object draw itself under that transform.
 */
#include "render/RZPDFPageImprintRenderer.h"

#include "model/imprints/RZPDFImprint.h"
#include "graphics/RZCanvas.h"

#include <QPainter>

std::unique_ptr<RZPDFPageImprintRenderer> RZPDFPageImprintRenderer::imprintRendererWithImprint(
    const std::shared_ptr<RZPDFImprint> &imprint, const QRectF &frame, QWidget *view, const QTransform &transform)
{
    auto renderer = std::make_unique<RZPDFPageImprintRenderer>();
    renderer->m_imprint = imprint;
    renderer->m_frame = frame;
    renderer->m_imprintview = view;
    renderer->m_preTransform = transform;
    return renderer;
}

void RZPDFPageImprintRenderer::drawRect(RZCanvas &canvas, const QRectF &rect)
{
    Q_UNUSED(rect);
    if (!m_imprint)
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    // Combined with the painter's current transform, not put in its place, so the canvas's own
    // mapping still applies.
    painter.setTransform(m_preTransform, true);
    m_imprint->drawIn(canvas, m_imprintview);
    painter.restore();
}
