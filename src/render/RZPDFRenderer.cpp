/*
 * Draws either page content or a set of loose objects, whichever was set last, since each setter
 * empties the other list and switches the mode. drawRect draws all the objects, or the first page
 * through drawPage, which puts the engine's content down first and the page's objects over it.
 * dataWithPDFInsideRect runs the same drawRect on a PDF canvas.
 */
#include "render/RZPDFRenderer.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "graphics/RZPDFImager.h"

#include <QPainter>

RZPDFRenderer::RZPDFRenderer(const QRectF &frame) : m_frame(frame) {}

void RZPDFRenderer::setPages(const std::vector<std::shared_ptr<RZPDFPage>> &pages)
{
    m_pages = pages;
    m_imprints.clear();
    m_isImprints = false;
}

void RZPDFRenderer::setImprints(const std::vector<std::shared_ptr<RZPDFImprint>> &imprints)
{
    m_imprints = imprints;
    m_pages.clear();
    m_isImprints = true;
}

bool RZPDFRenderer::knowsPageRange(int *location, int *length) const
{
    if (location)
        *location = 1;
    // Objects share a single page however many there are, whereas pages count one each.
    if (length)
        *length = m_isImprints ? 1 : int(m_pages.size());
    return true;
}

QRectF RZPDFRenderer::rectForPage(int n) const
{
    const size_t i = size_t(n - 1);
    // For n = 0 the index above has wrapped to a huge value, so this test must come before any use
    // of it.
    if (n < 1)
        return QRectF(0, 0, 0, 0);
    if (m_isImprints)
        return i < m_imprints.size() && m_imprints[i] ? m_imprints[i]->bounds() : QRectF(0, 0, 0, 0);
    return i < m_pages.size() && m_pages[i] ? m_pages[i]->bounds() : QRectF(0, 0, 0, 0);
}

void RZPDFRenderer::drawPage(RZCanvas &canvas, const std::shared_ptr<KWPDFPage> &page,
                             const std::vector<std::shared_ptr<RZPDFImprint>> &imprints, bool withAnnotations)
{
    if (!page)
        return;
    QPainter &painter = canvas.painter();
    // Without an imager the page's content is left out, but the objects below are still drawn.
    if (std::unique_ptr<RZPDFImager> imager = RZPDFImager::imagerForDocument(page->document())) {
        imager->setHasTransparencyGroup(page->hasTransparencyGroup());
        painter.save();
        RZPDFImageRenderer::translateAndRotateForDrawing(painter, *page, false);
        if (withAnnotations) {
            // The engine draws the annotations' own appearances with the page.
            painter.setClipRect(page->croppedMediaBox(), Qt::IntersectClip);
            canvas.drawPDFPage(page->document(), page->pageIndex(), true);
        } else {
            imager->drawPageRotatedBy(canvas, page->pageIndex(), 0);
        }
        // Undoes the page's rotation and clip, so the objects draw in the coordinates the caller
        // set up.
        painter.restore();
    }
    for (const auto &imprint : imprints) {
        if (!imprint)
            continue;
        // Objects hidden for the screen are also left out when flattening, but still appear on
        // other output such as print.
        if (imprint->isHiddenForScreen() && (canvas.isDrawingToScreen() || canvas.options().flattening))
            continue;
        imprint->drawIn(canvas);
    }
}

void RZPDFRenderer::drawRect(RZCanvas &canvas, const QRectF &rect)
{
    QPainter &painter = canvas.painter();
    painter.save();
    // Intersecting keeps any clip the caller has already set, so this can only narrow the drawing
    // area.
    if (m_cropToBounds)
        painter.setClipRect(rect, Qt::IntersectClip);
    if (m_isImprints) {
        for (const auto &imprint : m_imprints)
            if (imprint)
                imprint->draw(canvas);
    } else if (!m_pages.empty() && m_pages.front()) {
        const std::shared_ptr<RZPDFPage> &page = m_pages.front();
        drawPage(canvas, page->pdfPage(), m_noImprints ? std::vector<std::shared_ptr<RZPDFImprint>>() : page->imprints());
    }
    painter.restore();
}

QByteArray RZPDFRenderer::dataWithPDFInsideRect(const QRectF &rect)
{
    // The rectangle sets the PDF's page area and, when cropping is on, the clip as well.
    return RZCanvas::pdfData(rect, [&](RZCanvas &canvas) { drawRect(canvas, rect); });
}
