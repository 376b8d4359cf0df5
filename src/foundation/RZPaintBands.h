#pragma once

#include <QPainter>
#include <QRect>
#include <QTransform>

#include <algorithm>

// Qt's raster engine hands a fill, line or image draw of 96 spans or more
// to its own thread pool and waits for it. On a loaded machine that wait,
// not the drawing, made the sidebar's longest paints. A draw repeated in
// horizontal bands, each clipped to a few device rows, stays on the
// painting thread and gives the same pixels.
class RZPaintBands {
public:
    // Thirty rows: up to three spans a row where antialiased edges cut it.
    static constexpr int rows = 30;

    // Calls `paint` once per band of `rect` (logical coordinates), or once
    // unclipped when the rectangle is short or the painter turns.
    template <typename Paint>
    static void draw(QPainter &painter, const QRectF &rect, Paint &&paint)
    {
        const QTransform toDevice = painter.deviceTransform();
        const QRect device = toDevice.mapRect(rect).toAlignedRect();
        if (toDevice.type() > QTransform::TxScale || !toDevice.isInvertible() || device.height() <= rows) {
            paint();
            return;
        }
        const QTransform toLogical = toDevice.inverted();
        for (int y = device.top(); y <= device.bottom(); y += rows) {
            const QRect band(device.left(), y, device.width(), std::min(rows, device.bottom() + 1 - y));
            painter.save();
            painter.setClipRect(toLogical.mapRect(QRectF(band)), Qt::IntersectClip);
            paint();
            painter.restore();
        }
    }
};
