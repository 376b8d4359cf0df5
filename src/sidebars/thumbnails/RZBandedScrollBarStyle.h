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
        // The device's own scale (high density screens): the style draws
        // its pieces at that density into the buffer too.
        const double scale = toDevice.m11();
        if (control != CC_ScrollBar || !painter || toDevice.type() > QTransform::TxScale || !(scale > 0)
            || !qFuzzyCompare(scale, toDevice.m22()) || device.height() <= RZPaintBands::rows || device.width() < 1) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        QImage band(device.width(), RZPaintBands::rows, QImage::Format_ARGB32_Premultiplied);
        band.setDevicePixelRatio(scale);
        painter->save();
        // Device pixels from here on.
        painter->setWorldTransform(toDevice.inverted() * painter->worldTransform());
        for (int y = device.top(); y <= device.bottom(); y += RZPaintBands::rows) {
            band.fill(Qt::transparent);
            QPainter bandPainter(&band);
            bandPainter.setRenderHints(painter->renderHints());
            bandPainter.setFont(painter->font());
            bandPainter.setWorldTransform(toDevice * QTransform::fromTranslate(-device.left(), -y)
                                          * QTransform::fromScale(1 / scale, 1 / scale));
            QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
            bandPainter.end();
            const int rows = std::min(RZPaintBands::rows, device.bottom() + 1 - y);
            painter->drawImage(QRectF(device.left(), y, band.width(), rows), band, QRectF(0, 0, band.width(), rows));
        }
        painter->restore();
    }
};
