/*
 * Takes the view's mouse events, does the steps common to all tools and passes the rest to an
 * input handler. mouseDown brings the page under the pointer into editing, settles a pending
 * object and records the press in m_gesture, and only then makes the handler that receives the
 * drags and the release. That handler stays in m_handler after the release, for hovering and
 * overlays. When the tool changes it is merely marked as no longer current, and questions about
 * the new tool go to m_toolHandler until the next press or hover.
 */
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayEditor.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayTextMouse.h"

#include <QMouseEvent>

#include <cmath>

RZPDFDocDisplayMouse::RZPDFDocDisplayMouse(RZPDFDocDisplay &view) : m_view(view) {}

RZPDFDocDisplayMouse::~RZPDFDocDisplayMouse() = default;

// Both handlers work on the same m_gesture. Once the new one is in place it can answer for the
// tool itself, so the one made for questions is dropped.
void RZPDFDocDisplayMouse::makeHandler()
{
    m_handler = m_view.editor().makeHandler(m_gesture);
    m_handlerIsCurrent = true;
    m_toolHandler.reset();
}

RZPDFDocDisplayInputHandler &RZPDFDocDisplayMouse::handler()
{
    if (!m_handler || !m_handlerIsCurrent)
        makeHandler();
    return *m_handler;
}

RZPDFDocDisplayInputHandler &RZPDFDocDisplayMouse::tool()
{
    // A gesture keeps its handler when its press changes the tool (a click
    // on page text may switch to the select-text tool): the new tool is
    // asked through a handler of its own.
    if (m_handler && m_handlerIsCurrent)
        return *m_handler;
    if (!m_toolHandler)
        m_toolHandler = m_view.editor().makeHandler(m_gesture);
    return *m_toolHandler;
}

void RZPDFDocDisplayMouse::toolChanged()
{
    // m_handler is marked and not destroyed, because the change may come from within its own
    // pressed(), which still has to return.
    m_handlerIsCurrent = false;
    m_toolHandler.reset();
}

void RZPDFDocDisplayMouse::releasePending()
{
    tool().releasePending();
}

void RZPDFDocDisplayMouse::flipStartingPageInViewTo(qint64 pageNo)
{
    const qint64 old = m_view.startingPageInView();
    // A press on the page already being edited ends here, so it keeps the selection and any open
    // polygon.
    if (pageNo == old)
        return;
    // An open polygon stays on the page it was begun on.
    releasePending();
    m_view.resignViews();
    m_view.editor().clearSelectedInteractable();
    if ((m_view.drawing().viewGrid() || m_view.drawing().viewFormNumbers()) && (m_view.layout().continuous || m_view.layout().viewState == 1))
        m_view.drawing().setNeedsDisplayOfPageNo(pageNo);
    m_view.drawing().setNeedsDisplayOfPageNo(old);
    if (m_view.selection().hasSelection())
        m_view.selection().select({});
    // Everything belonging to the old page has been let go above, while it was still the editing
    // page; from here on the new one is.
    m_view.setStartingPageInView(pageNo);
    m_view.prepareForDrawing();
    m_view.drawing().setNeedsDisplayOfPageNo(pageNo);
}

bool RZPDFDocDisplayMouse::hasCharPositionInPage(const QPointF &pagePoint) const
{
    // Rotated and cropped pages place their text by their own transform.
    return RZPDFDocDisplayTextMouse::of(m_view).hasCharPositionInPage(int(m_view.startingPageInView()), pagePoint);
}

void RZPDFDocDisplayMouse::mouseDown(QMouseEvent &event)
{
    RZPDFDocDisplay::touchLastInteractionTime();
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    // Control-click (Meta) is the context click; Control with Command is
    // an ordinary click.
    if (modifiers.control && !modifiers.command)
        return;
    // Qt sends the second press of a double click as its own event type in place of a press, so
    // both kinds have to feed the counter.
    if (event.type() == QEvent::MouseButtonDblClick)
        m_gesture.clicks.doubleClick(event.globalPosition(), event.timestamp());
    else
        m_gesture.clicks.press(event.globalPosition(), event.timestamp());
    if (!tool().highlights())
        m_view.selection().setStackedSelectionHighlight(false);
    RZPDFDocument *document = m_view.document();
    // With no page to press, buttonDown is not set here, and the moves and the release that follow
    // have no gesture to act on.
    if (!document || document->pageCount() <= 0)
        return;
    m_gesture.buttonDown = true;
    m_view.setFocus(Qt::MouseFocusReason);
    // Has to come before the press point is worked out, because page coordinates are measured from
    // the rectangle of the editing page.
    flipStartingPageInViewTo(m_view.selectedPageAtPoint(m_view.geometry().widgetToView(event.position())));
    RZPDFDocDisplayEditor &editor = m_view.editor();
    // A polygon collects further clicks; any other pending object is done.
    if (!tool().keepsPendingOnPress())
        releasePending();

    if (const RZPDFPagePtr page = m_view.editingPage())
        page->processEmbeddedImages();
    m_view.selection().lockImagesPreferentially();
    // Mapped again instead of reusing the point from before the flip, so that it fits the layout
    // as it now stands.
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    m_gesture.downMouse = m_gesture.lastMouse =
        RZPDFViewGeometry::viewToPage(inView, m_view.viewRectForPageNo(m_view.startingPageInView()));
    m_gesture.dragging = false;
    // Event timestamps are in milliseconds and the editor is given seconds: 2500 becomes 2.5.
    editor.pressed(double(event.timestamp()) / 1000.0, m_gesture.downMouse, event.modifiers());
    // A press that goes on with a pending object leaves the selection rectangle and the remembered
    // selection as they are.
    if (!tool().pending()) {
        if (tool().selects() != RZPDFDocDisplayInputHandler::Selects::Rectangle)
            m_view.selection().setHasSelectionRect(false);
        m_gesture.previouslySelected = m_view.selection().selection();
        m_gesture.draggingSelectionRect = false;
    }
    // Each press that gets this far has a new handler, which finds the editing page and the
    // gesture's points already set.
    makeHandler();
    m_handler->pressed(event);

    RZPDFDocDisplayCursors::of(m_view).updateAt(m_view.geometry().widgetToView(event.position()), event.modifiers(),
                                                event.buttons());
    RZPDFDocDisplay::touchLastInteractionTime();
}

void RZPDFDocDisplayMouse::mouseDragged(QMouseEvent &event)
{
    if (!m_gesture.buttonDown || !m_handler)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    m_handler->dragged(event);
}

void RZPDFDocDisplayMouse::mouseMoved(QMouseEvent &event)
{
    handler().hovered(event);
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    RZPDFDocDisplayCursors::of(m_view).updateAt(inView, event.modifiers(), event.buttons());
}

void RZPDFDocDisplayMouse::mouseUp(QMouseEvent &event)
{
    if (!m_gesture.buttonDown || !m_handler)
        return;
    // A handler that answers alone skips everything below, including the resetting of the
    // gesture's flags and the call to ended().
    if (m_handler->releasedAlone(event)) {
        m_gesture.buttonDown = false;
        return;
    }
    RZPDFDocDisplay::touchLastInteractionTime();
    // The last position counts as a final drag.
    mouseDragged(event);
    // Cleared only after the final drag, which mouseDragged would otherwise ignore.
    m_gesture.buttonDown = false;
    if (m_view.editingPage()) {
        m_view.guides().endDrag();
        m_view.guides().setClosestBaseline(std::nullopt);
        m_handler->released(event);
        // The flags are reset between the two calls: released() can still read how the drag went,
        // while ended() finds the gesture over.
        m_gesture.draggingSelectionRect = false;
        m_gesture.selectionRectHandle = -1;
        m_gesture.dragging = false;
        m_gesture.potentiallyDragging = false;
        m_gesture.previouslySelected.clear();
        m_handler->ended(double(event.timestamp()) / 1000.0);
        m_view.update();
    }
    RZPDFDocDisplayCursors::of(m_view).updateAt(m_view.geometry().widgetToView(event.position()), event.modifiers(),
                                                event.buttons());
    RZPDFDocDisplay::touchLastInteractionTime();
}

void RZPDFDocDisplayMouse::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    // The handler outlives its gesture, so buttonDown is what tells whether one is under way.
    if (m_gesture.buttonDown && m_handler)
        m_handler->modifiersChanged(modifiers);
}

void RZPDFDocDisplayMouse::drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    // The overlay belongs to the gesture, so it is asked of m_handler even when the tool has
    // changed since; handles and measurement come from the current tool instead.
    if (m_handler)
        m_handler->drawOverlay(painter, geometry);
}

void RZPDFDocDisplayMouse::drawHandles(QPainter &painter, const RZPDFViewGeometry &geometry)
{
    tool().drawHandles(painter, geometry);
}

void RZPDFDocDisplayMouse::drawMeasurement(QPainter &painter, const RZPDFViewGeometry &geometry)
{
    tool().drawMeasurement(painter, geometry);
}
