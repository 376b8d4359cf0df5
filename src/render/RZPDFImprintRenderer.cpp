/*
 * Draws one imprint, either into PDF data of its own with the imprint's bounds or onto a canvas
 * the caller gives; without an imprint nothing is drawn.
 */
#include "render/RZPDFImprintRenderer.h"

#include "model/RZPDFImprint.h"
#include "render/RZCanvas.h"

QByteArray RZPDFImprintRenderer::pdfDataForImprint(RZPDFImprint *imprint)
{
    if (!imprint)
        return {};
    std::unique_ptr<RZCanvas> canvas = RZCanvas::forPDF(imprint->bounds());
    if (!canvas)
        return {};
    imprint->draw(*canvas);
    return canvas->finishPDF();
}

void RZPDFImprintRenderer::drawRect(RZCanvas &canvas)
{
    if (m_imprint)
        m_imprint->draw(canvas);
}
