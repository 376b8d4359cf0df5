/*
 * Turns a press, its drags and its release into scrolling or zooming. Without Option each drag
 * step scrolls by the distance since the last one; with Option the drag spans a rectangle from the
 * press point, which draw outlines and the release zooms to. pressed has to come first, since it
 * sets the point that both the rectangle and the click test are measured from.
 */
#include "view/RZPDFDocDisplayHand.h"

#include "platform/InputMapping.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"

#include <QPainter>

#include <cmath>

RZPDFDocDisplayHand::RZPDFDocDisplayHand(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayHand"));
}

void RZPDFDocDisplayHand::redisplayZoomRect()
{
    if (!m_zoomRect.isNull())
        m_view.update(m_view.geometry().viewToWidget(m_zoomRect).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void RZPDFDocDisplayHand::pressed(const QPointF &widgetPoint)
{
    m_down = m_last = widgetPoint;
    m_zoomRect = QRectF();
}

void RZPDFDocDisplayHand::dragged(const QPointF &widgetPoint, Qt::KeyboardModifiers modifiers)
{
    const platform::InputModifiers keys = platform::InputModifiers::from(modifiers);
    const RZPDFViewGeometry geometry = m_view.geometry();
    if (!keys.option) {
        // The page follows the hand.
        const QPointF moved = geometry.widgetToView(widgetPoint) - geometry.widgetToView(m_last);
        m_last = widgetPoint;
        // The visible area moves against the pointer: a step of +5 in x shifts it by -5, so the
        // content goes along with the hand.
        m_view.scrollRectToVisible(m_view.visibleRect().translated(-moved));
        return;
    }
    m_last = widgetPoint;
    // The old outline is invalidated before the rectangle changes; the call at the end covers the
    // new one.
    redisplayZoomRect();
    if (keys.command) {
        m_zoomRect = QRectF();
        return;
    }
    m_zoomRect = QRectF(geometry.widgetToView(m_down), geometry.widgetToView(widgetPoint)).normalized();
    redisplayZoomRect();
}

void RZPDFDocDisplayHand::released(const QPointF &widgetPoint, Qt::KeyboardModifiers modifiers)
{
    const platform::InputModifiers keys = platform::InputModifiers::from(modifiers);
    const QPointF moved = widgetPoint - m_down;
    // The order decides: Option with Command zooms out whatever the distance. With Option alone a
    // move of (9, 9) is still a click, while (10, 0) goes on to the rectangle.
    if (keys.option && keys.command)
        m_view.zooming().zoomOut();
    else if (keys.option && std::abs(moved.x()) < clickSlop && std::abs(moved.y()) < clickSlop)
        m_view.zooming().zoomIn();
    else if (!m_zoomRect.isNull()) {
        redisplayZoomRect();
        zoomToRect();
    }
    m_zoomRect = QRectF();
}

void RZPDFDocDisplayHand::zoomToRect()
{
    const RZPDFDocScrollingView *scroll = m_view.enclosingScrollView();
    const double w = m_zoomRect.width(), h = m_zoomRect.height();
    if (!scroll || !(w > 0) || !(h > 0))
        return;
    const QSizeF frame = scroll->viewport()->size();
    const QPointF centre = m_zoomRect.center();
    // The longer side decides: 200 by 100 in a viewport of 800 by 600 gives 800 / 200 = 4. The
    // viewing scale is divided out because it applies on top of the zoom, so at a scale of 2 the
    // zoom becomes 2.
    m_view.zooming().setZoom(float(w > h ? frame.width() / w : frame.height() / h) / m_view.zooming().viewingScale());
    // Read after zooming, since the visible size changes with the zoom.
    const QRectF visible = m_view.visibleRect();
    m_view.scrollRectToVisible(QRectF(centre - QPointF(visible.width() / 2, visible.height() / 2), visible.size()));
}

void RZPDFDocDisplayHand::draw(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (m_zoomRect.isNull())
        return;
    painter.save();
    QPen pen(Qt::darkGray);
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(geometry.viewToWidget(m_zoomRect));
    painter.restore();
}
