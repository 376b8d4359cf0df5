#include "model/RZPDFDrawing.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

QByteArray RZPDFDrawing::onePagePDF(const QRectF &frame, const std::function<void(QPainter &)> &draw)
{
    if (frame.isEmpty() || !std::isfinite(frame.width()) || !std::isfinite(frame.height()))
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        // Exact, or Qt snaps a size near a standard paper to that paper.
        writer.setPageLayout(QPageLayout(QPageSize(frame.size(), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            return {};
        if (draw)
            draw(painter);
        painter.end();
    }
    return data;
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
