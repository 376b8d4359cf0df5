/*
 * Passes drags on to the view's measuring as page points, with Shift as a flag, and skips moves
 * that stay on the same page point.
 */
#include "editing/tools/RZPDFDocDisplayMeasuringHandler.h"

#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "editing/RZPDFDocDisplayMeasuring.h"

#include <QMouseEvent>

void RZPDFDocDisplayMeasuringHandler::pressed(QMouseEvent &)
{
    // The measuring began with the press's common steps.
    endPress();
}

void RZPDFDocDisplayMeasuringHandler::dragged(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    if (location == m_gesture.lastMouse)
        return;
    RZPDFDocDisplayMeasuring::of(m_view).dragged(location, event.modifiers() & Qt::ShiftModifier);
    m_gesture.lastMouse = location;
}
