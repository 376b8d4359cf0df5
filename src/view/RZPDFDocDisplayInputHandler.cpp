/*
 * Converts a mouse position in two steps, from widget to view and then into the editing page's
 * space.
 */
#include "view/RZPDFDocDisplayInputHandler.h"

#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"

#include <QMouseEvent>

QPointF RZPDFDocDisplayInputHandler::pagePoint(const QMouseEvent &event) const
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return RZPDFViewGeometry::viewToPage(inView, m_view.viewRectForPageNo(m_view.startingPageInView()));
}
