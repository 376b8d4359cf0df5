/*
 * Draws pages of an engine document on a canvas and reports their crop boxes. The rotated variants
 * all end in drawPageRotatedByApplyTranslationClipRect, which wraps the page in a saved painter
 * state; the simple ones hand the page straight to the canvas and leave the painter as they set
 * it. The held document may be null, in which case there are no pages and the boxes are null.
 */
#include "graphics/RZPDFImager.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "graphics/RZCanvas.h"

#include <QPainter>

std::unique_ptr<RZPDFImager> RZPDFImager::imagerForDocument(const std::shared_ptr<KWPDFDocument> &document)
{
    if (!document || document->isLocked())
        return nullptr;
    return std::make_unique<RZPDFImager>(document);
}

RZPDFImager::RZPDFImager(const std::shared_ptr<KWPDFDocument> &document) : m_document(document) {}

int RZPDFImager::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

QRectF RZPDFImager::boundsOfPage(int index) const
{
    const std::shared_ptr<KWPDFPage> page = m_document ? m_document->pageAtIndex(index) : nullptr;
    return page ? page->croppedMediaBox() : QRectF();
}

QRectF RZPDFImager::bounds() const
{
    QRectF all;
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        const QRectF box = boundsOfPage(i);
        // Boxes of (0, 0, 100, 200) and (50, 0, 100, 100), as x, y, width and height, give (0, 0,
        // 150, 200).
        all = i == 0 ? box : all.united(box);
    }
    return count > 0 ? all : QRectF(0, 0, 0, 0);
}

void RZPDFImager::drawPage(RZCanvas &canvas, int index)
{
    canvas.drawPDFPage(m_document, index);
}

void RZPDFImager::drawPageAlpha(RZCanvas &canvas, int index, float alpha)
{
    // This replaces the painter's current opacity and does not multiply with it.
    if (alpha < 1)
        canvas.painter().setOpacity(alpha);
    drawPage(canvas, index);
}

void RZPDFImager::drawPageTransparent(RZCanvas &canvas, int index, float transparent)
{
    Q_UNUSED(transparent);
    drawPage(canvas, index);
}

QTransform RZPDFImager::rotationAboutCenter(const QSizeF &size, int degrees)
{
    const qreal w = size.width(), h = size.height();
    // The left factor acts first: centre to origin, turn, centre back. For a 100 by 200 box and 90
    // degrees, the corner (0, 0) goes to (-50, -100), then (100, -50), then (150, 50).
    return QTransform::fromTranslate(-w / 2, -h / 2) * QTransform().rotate(degrees)
        * QTransform::fromTranslate(w / 2, h / 2);
}

void RZPDFImager::drawPageRotatedByApplyTranslationClipRect(RZCanvas &canvas, int index, int degrees,
                                                            bool applyTranslation, const QRectF &clipRect)
{
    Q_UNUSED(clipRect);
    const std::shared_ptr<KWPDFPage> page = m_document ? m_document->pageAtIndex(index) : nullptr;
    if (!page)
        return;
    const QRectF crop = page->croppedMediaBox();
    QPainter &painter = canvas.painter();
    painter.save();
    if (applyTranslation && crop.topLeft() != QPointF(0, 0))
        painter.translate(-crop.x(), -crop.y());
    if (degrees != 0)
        painter.setTransform(rotationAboutCenter(crop.size(), degrees), true);
    // Set after the transforms, so the crop box is in page coordinates and turns with the page;
    // intersecting keeps the caller's own clip in force.
    painter.setClipRect(crop, Qt::IntersectClip);
    // The white must go down before the page, which it would otherwise cover.
    if (canvas.isDrawingToScreen() && !m_skipDrawingPageBackground)
        painter.fillRect(painter.clipBoundingRect(), Qt::white);
    canvas.drawPDFPage(m_document, index);
    painter.restore();
}

void RZPDFImager::drawPageRotatedByApplyTranslation(RZCanvas &canvas, int index, int degrees, bool applyTranslation)
{
    drawPageRotatedByApplyTranslationClipRect(canvas, index, degrees, applyTranslation, QRectF());
}

void RZPDFImager::drawPageRotatedBy(RZCanvas &canvas, int index, int degrees)
{
    drawPageRotatedByApplyTranslationClipRect(canvas, index, degrees, false, QRectF());
}

void RZPDFImager::drawPageRotatedByClipRect(RZCanvas &canvas, int index, int degrees, const QRectF &clipRect)
{
    drawPageRotatedByApplyTranslationClipRect(canvas, index, degrees, false, clipRect);
}
