/*
 * Passes the press, drag and release of the panning tool to the view's hand in widget positions,
 * while keeping lastMouse in page space like the other gestures.
 */
#include "editing/RZPDFDocDisplayPanningHandler.h"

#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayHand.h"

#include <QMouseEvent>

void RZPDFDocDisplayPanningHandler::pressed(QMouseEvent &event)
{
    RZPDFDocDisplayHand::of(m_view).pressed(event.position());
    endPress();
}

void RZPDFDocDisplayPanningHandler::dragged(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    if (location == m_gesture.lastMouse)
        return;
    RZPDFDocDisplayHand::of(m_view).dragged(event.position(), event.modifiers());
    m_gesture.lastMouse = location;
}

void RZPDFDocDisplayPanningHandler::released(QMouseEvent &event)
{
    // The common release comes first, so that a move or scale still marked in the shared state is
    // closed before the hand lets go.
    RZPDFDocDisplayObjectGestureHandler::released(event);
    RZPDFDocDisplayHand::of(m_view).released(event.position(), event.modifiers());
}
