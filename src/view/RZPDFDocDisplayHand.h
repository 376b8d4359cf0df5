#pragma once

#include "platform/CompanionTable.h"
#include <QObject>
#include <QPointF>
#include <QRectF>

class QPainter;
class RZPDFDocDisplay;
class RZPDFViewGeometry;

// The hand tool: a drag scrolls the view with the pointer; with Alt a
// click zooms in, Alt with Ctrl zooms out, and an Alt drag draws a
// rectangle the view then zooms to. Reached as
// RZPDFDocDisplayHand::of(view); main thread only.
class RZPDFDocDisplayHand : public QObject, public platform::Companion<RZPDFDocDisplayHand> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayHand(RZPDFDocDisplay &view);
    // A press and release nearer than this (window points) are a click.
    static constexpr double clickSlop = 10;

    // Points are in widget coordinates.
    void pressed(const QPointF &widgetPoint);
    void dragged(const QPointF &widgetPoint, Qt::KeyboardModifiers modifiers);
    void released(const QPointF &widgetPoint, Qt::KeyboardModifiers modifiers);
    // The rectangle an Alt drag is drawing (view coordinates); null when none.
    QRectF zoomRect() const { return m_zoomRect; }
    // Zooms so that the zoom rectangle's larger side fills the visible
    // area, centred on it.
    void zoomToRect();
    void draw(QPainter &painter, const RZPDFViewGeometry &geometry) const;

private:
    void redisplayZoomRect();

    RZPDFDocDisplay &m_view;
    QPointF m_down;
    QPointF m_last;
    QRectF m_zoomRect;
};
