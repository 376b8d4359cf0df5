#include "model/RZPDFDrawing.h"

#include "graphics/RZCanvas.h"

#include <QPainter>

#include <cmath>

QByteArray RZPDFDrawing::onePagePDF(const QRectF &frame, const std::function<void(QPainter &)> &draw)
{
    // The canvas keeps the page exactly the frame's size (a writer's page
    // comes in whole points) and hands the painter page space, y up.
    return RZCanvas::pdfData(QRectF(QPointF(0, 0), frame.size()), [&](RZCanvas &canvas) {
        QPainter &painter = canvas.painter();
        painter.setTransform(QTransform(1, 0, 0, -1, 0, frame.height()), true);
        if (draw)
            draw(painter);
    });
}

QRectF RZPDFDrawing::toPainter(const QRectF &frame, const QRectF &rect)
{
    return QRectF(rect.x() - frame.x(), frame.y() + frame.height() - rect.y() - rect.height(), rect.width(),
                  rect.height());
}

void RZPDFDrawing::drawImage(QPainter &painter, const QRectF &frame, const QImage &image, const QRectF &rect)
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(toPainter(frame, rect), image);
}

QSizeF RZPDFDrawing::imageSizeInPoints(const QImage &image)
{
    return QSizeF(image.size());
}
