/*
 * Passes pointer events on to the view's fine selection. Presses use the page point the gesture
 * already holds, while drags, releases and hovers convert the event's position first. A drag or
 * release hands over the press point next to the current one, and hovering adds the modifiers.
 */
#include "editing/tools/RZPDFDocDisplayFineSelectingHandler.h"

#include "editing/RZPDFDocDisplayFineSelection.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayGesture.h"

#include <QMouseEvent>

void RZPDFDocDisplayFineSelectingHandler::pressed(QMouseEvent &)
{
    RZPDFDocDisplayFineSelection::of(m_view).handleMouseDownInPageWithLocation(m_gesture.downMouse);
}

void RZPDFDocDisplayFineSelectingHandler::dragged(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    // A move that lands on the page point last handled is dropped. lastMouse is updated only after
    // a drag was passed on, so it holds the last point the selection was given.
    if (location == m_gesture.lastMouse)
        return;
    RZPDFDocDisplayFineSelection::of(m_view).draggingInteractableWithLocation(location, m_gesture.downMouse);
    m_gesture.lastMouse = location;
}

void RZPDFDocDisplayFineSelectingHandler::released(QMouseEvent &event)
{
    RZPDFDocDisplayFineSelection::of(m_view).finishedDraggingFineWithLocation(pagePoint(event), m_gesture.downMouse);
}

void RZPDFDocDisplayFineSelectingHandler::hovered(QMouseEvent &event)
{
    RZPDFDocDisplayFineSelection::of(m_view).prepareForBounds(pagePoint(event), event.modifiers());
}

std::optional<QCursor> RZPDFDocDisplayFineSelectingHandler::cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers,
                                                                     Qt::MouseButtons) const
{
    if (const std::optional<QCursor> handle = RZPDFDocDisplayFineSelection::of(m_view).cursorAt(viewPoint))
        return handle;
    return RZPDFDocDisplayCursors::cursor(RZPDFDocDisplayCursors::Image::FineSelect);
}
