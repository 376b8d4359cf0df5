/*
 * Keeps and draws the measure tool's line for one view. A press creates it, drags move its end
 * point, and draw paints it in page coordinates mapped to the widget.
 */
#include "editing/RZPDFDocDisplayMeasuring.h"

#include "editing/RZPDFMeasurement.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QPainter>

#include <cmath>

RZPDFDocDisplayMeasuring::RZPDFDocDisplayMeasuring(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayMeasuring"));
}

// Defined here because the unique_ptr needs the complete RZPDFMeasurement to delete it, and the
// header only declares that class.
RZPDFDocDisplayMeasuring::~RZPDFDocDisplayMeasuring() = default;

void RZPDFDocDisplayMeasuring::pressed(const QPointF &pagePoint, bool measureTool)
{
    if (m_measurement)
        m_view.update();
    m_measurement.reset();
    if (!measureTool)
        return;
    // Remembered so that draw can hide the line while another page is the starting one.
    m_pageNo = m_view.startingPageInView();
    m_measurement = std::make_unique<RZPDFMeasurement>(m_view.editingPage(), pagePoint);
    m_view.update();
}

void RZPDFDocDisplayMeasuring::dragged(const QPointF &pagePoint, bool constrainTo90Degrees)
{
    if (!m_measurement)
        return;
    QPointF end = pagePoint;
    if (constrainTo90Degrees) {
        const QPointF s = m_measurement->startPoint();
        // From (100, 100) to (160, 130) the movement is 60 across and 30 down, so the end becomes
        // (160, 100). Equal distances give a vertical line.
        if (std::abs(end.x() - s.x()) > std::abs(end.y() - s.y()))
            end.setY(s.y());
        else
            end.setX(s.x());
    }
    m_measurement->setEndPoint(end);
    m_view.update();
}

void RZPDFDocDisplayMeasuring::draw(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    if (!m_measurement || m_pageNo != m_view.startingPageInView())
        return;
    const QRectF pageRect = m_view.viewRectForPageNo(m_pageNo);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Shifts by the page's corner first, then maps view to widget. This replaces the painter's
    // transform, hence the save and restore.
    painter.setTransform(QTransform::fromTranslate(pageRect.x(), pageRect.y()) * geometry.viewToWidgetTransform());
    m_measurement->draw(painter, m_view.zooming().zoom() * m_view.zooming().viewingScale(), pageRect.size());
    painter.restore();
}
