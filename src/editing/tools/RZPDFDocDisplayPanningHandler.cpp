/*
 * Scrolls the pages through the view's hand object and picks the cursor for the tool. The hand
 * gets event positions rather than page points, since a page point under a still pointer changes
 * as the pages scroll.
 */
#include "editing/tools/RZPDFDocDisplayPanningHandler.h"

#include "platform/InputMapping.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayCursors.h"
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
    RZPDFDocDisplayObjectGestureHandler::released(event);
    RZPDFDocDisplayHand::of(m_view).released(event.position(), event.modifiers());
}

std::optional<QCursor> RZPDFDocDisplayPanningHandler::cursorAt(const QPointF &, Qt::KeyboardModifiers modifiers,
                                                               Qt::MouseButtons buttons) const
{
    using Image = RZPDFDocDisplayCursors::Image;
    const platform::InputModifiers keys = platform::InputModifiers::from(modifiers);
    // Both keys are tested before Option alone, which would match as well and show the zoom-in
    // lens.
    if (keys.option && keys.command)
        return RZPDFDocDisplayCursors::cursor(Image::ZoomOut);
    if (keys.option)
        return RZPDFDocDisplayCursors::cursor(Image::ZoomIn);
    // The held buttons must equal the left button exactly: with left and right down together the
    // hand stays open.
    return QCursor(buttons == Qt::LeftButton ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
}
