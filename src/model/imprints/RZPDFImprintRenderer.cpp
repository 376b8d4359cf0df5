/*
 * Draws a page object into a new PDF or onto a given canvas; both ways end in the object's own
 * draw.
 */
#include "model/imprints/RZPDFImprintRenderer.h"

#include "model/imprints/RZPDFImprint.h"
#include "graphics/RZCanvas.h"

QByteArray RZPDFImprintRenderer::pdfDataForImprint(RZPDFImprint *imprint)
{
    if (!imprint)
        return {};
    return RZCanvas::pdfData(imprint->bounds(), [&](RZCanvas &canvas) { imprint->draw(canvas); });
}

void RZPDFImprintRenderer::drawRect(RZCanvas &canvas)
{
    if (m_imprint)
        m_imprint->draw(canvas);
}
