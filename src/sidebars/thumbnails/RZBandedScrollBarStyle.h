#pragma once

#include "sidebars/thumbnails/RZPaintBands.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionComplex>

#include <algorithm>

// The platform's style for a tall scroll bar that moves at every step of a
// long scroll. Qt's raster engine would hand its groove's fills and lines
// to its thread pool and wait (see RZPaintBands); the style clips as it
// pleases, so each band is drawn into a buffer a band tall and copied.
class RZBandedScrollBarStyle : public QProxyStyle {
public:
    // A style of the application's kind of its own: a proxy owns the style
    // it wraps, and the application's must stay the application's.
    RZBandedScrollBarStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override
    {
        const QTransform toDevice = painter ? painter->deviceTransform() : QTransform();
        const QRect device = option ? toDevice.mapRect(QRectF(option->rect)).toAlignedRect() : QRect();
        // Scaled painters (high density screens) are drawn at once.
        if (control != CC_ScrollBar || !painter || toDevice.type() > QTransform::TxTranslate
            || device.height() <= RZPaintBands::rows || device.width() < 1) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QImage band(device.width(), RZPaintBands::rows, QImage::Format_ARGB32_Premultiplied);
        painter->save();
        // Device pixels from here on.
        painter->setWorldTransform(toDevice.inverted() * painter->worldTransform());
        for (int y = device.top(); y <= device.bottom(); y += RZPaintBands::rows) {
            band.fill(Qt::transparent);
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setFont(painter->font());
            bandPainter.translate(toDevice.dx() - device.left(), toDevice.dy() - y);
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            bandPainter.end();
            const int rows = std::min(RZPaintBands::rows, device.bottom() + 1 - y);
            painter->drawImage(QPoint(device.left(), y), band, QRect(0, 0, band.width(), rows));
        }
        painter->restore();
    }
};
