#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

// One-page PDF documents drawn with QPainter, the way page objects and new
// pages get their appearance. Rectangles are in PDF page space (y up); the
// painter handed to a drawing works in points with y down, so drawings place
// things through toPainter.
class RZPDFDrawing {
public:
    // A PDF whose single page is exactly `frame`'s size, with what `draw`
    // paints; empty when nothing could be written.
    static QByteArray onePagePDF(const QRectF &frame, const std::function<void(QPainter &)> &draw);
    // A rectangle of the frame's page space as the painter sees it.
    static QRectF toPainter(const QRectF &frame, const QRectF &rect);
    // Draws the image into `rect` (page space of `frame`).
    static void drawImage(QPainter &painter, const QRectF &frame, const QImage &image, const QRectF &rect);
    // The size an image is placed at: one point per pixel.
    static QSizeF imageSizeInPoints(const QImage &image);
};
