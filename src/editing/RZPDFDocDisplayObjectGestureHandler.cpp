/*
 * Applies the drag and release of a press to the objects of a document view, handing the real
 * moving, scaling, creating and drawing to the view's companions. The branches talk to each other
 * through m_gesture: lastMouse holds the page point of the last accepted step, potentiallyDragging
 * and dragging say whether a move may begin or has begun, and draggingSelectionRect marks a press
 * on an existing selection rectangle. dragTo() picks the branch for each step, and released()
 * reads the same state to close the right one.
 */
#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayFineSelection.h"
#include "editing/RZPDFDocDisplayMeasuring.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/InputMapping.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "editing/RZPDFDocDisplayDragging.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QMouseEvent>

#include <cmath>

// Events that stay on the same page point are dropped before any work. lastMouse advances only
// after an accepted step, so a refused step leaves it behind and the next one is still compared
// with the old point.
void RZPDFDocDisplayObjectGestureHandler::dragged(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    if (location != m_gesture.lastMouse && dragTo(event, location))
        m_gesture.lastMouse = location;
}

// Returns true also when no branch applied, so that lastMouse keeps following the pointer. A
// selection that may not be moved is the one case that gives false.
bool RZPDFDocDisplayObjectGestureHandler::dragTo(QMouseEvent &event, const QPointF &location)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (shapeNewObject(event, location))
        return true;
    // A move that has begun keeps the press: with dragging set this branch is closed, so a press
    // cannot turn from moving into scaling halfway.
    if (selection.controlPointItem() && !m_gesture.dragging) {
        RZPDFDocDisplayDragging::of(m_view).scaleTo(location, event.modifiers(),
                                                    m_view.geometry().widgetToView(event.position()));
    } else if ((m_gesture.potentiallyDragging || m_gesture.dragging) && selection.hasSelection()
               && !selection.hasSelectionRect()) {
        // Tested before dragging is set. A refused selection therefore leaves no move behind for
        // released() to end.
        if (!selectionCanBeDragged())
            return false;
        // The first accepted step turns a possible move into a real one, and released() goes by
        // this flag when it calls endMove().
        m_gesture.dragging = true;
        m_gesture.potentiallyDragging = false;
        RZPDFDocDisplayDragging::of(m_view).moveTo(location, event.modifiers(),
                                                   m_view.geometry().widgetToView(event.position()));
    } else if (!m_gesture.dragging && !selection.controlPointItem() && drawsSelectionRect()) {
        stretchSelectionRect(location, platform::InputModifiers::from(event.modifiers()));
    }
    return true;
}

// The checks follow the state left by the drag: a move first, then a scale, then an object being
// made. Each of these returns, so a second click that also moved something does not open or close
// a note.
void RZPDFDocDisplayObjectGestureHandler::released(QMouseEvent &event)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayDragging &dragging = RZPDFDocDisplayDragging::of(m_view);
    if (m_gesture.dragging) {
        // The whole move undoes as one step.
        dragging.endMove(m_view.geometry().widgetToView(event.position()));
        return;
    }
    if (selection.controlPointItem()) {
        dragging.endScale();
        return;
    }
    if (finishNewObject(event))
        return;
    // Looks up the annotation at the point where the button went down, not where it came up. The
    // count must be exactly 2, so a third click does not toggle the note again.
    if (m_gesture.clicks.count() == 2 && m_view.toolPalette().paletteItemSelects() && !selection.hasSelectionRect()) {
        // A double click opens or closes the note of the annotation (or of
        // the indicator) under it.
        const auto annotation =
            std::dynamic_pointer_cast<RZPDFAnnotation>(selection.topmostImprintAt(m_gesture.downMouse, true));
        if (annotation && annotation->supportsPopups())
            RZPDFDocDisplayNotes::of(m_view).assignViews(annotation, true);
    } else if (selection.hasSelectionRect()) {
        // A marquee of select objects ends here, selecting what it met.
        if (m_view.toolPalette().paletteItemSelects()) {
            // The objects are gathered while the rectangle is still set, and selected once it is
            // gone.
            const RZPDFImprintList inside = selection.itemsSelectedBySelectionRect();
            selection.setHasSelectionRect(false);
            selection.select(inside);
        } else {
            // Here the rectangle itself is the result, so it stays set after the release.
            selection.changedSelection();
        }
    }
}

void RZPDFDocDisplayObjectGestureHandler::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    RZPDFDocDisplayDragging::of(m_view).modifiersChanged(modifiers);
}

// Puts lastMouse on the point of the press, so that dragged() ignores events until the pointer
// leaves that point and the first step is measured from it.
void RZPDFDocDisplayObjectGestureHandler::endPress()
{
    m_gesture.lastMouse = m_gesture.downMouse;
    m_view.update();
}

bool RZPDFDocDisplayObjectGestureHandler::drawsSelectionRect() const
{
    // The other tools' gestures are their own.
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    return palette.paletteItemSelects() || palette.paletteItemSelectsRect();
}

// Works in two ways. A press on the existing rectangle shifts or resizes it by the distance since
// the last step; otherwise the rectangle is built anew from its anchor at each step, so nothing
// adds up over the drag.
void RZPDFDocDisplayObjectGestureHandler::stretchSelectionRect(const QPointF &location,
                                                               const platform::InputModifiers &modifiers)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (m_gesture.draggingSelectionRect) {
        // The step is the difference from lastMouse, which dragged() updates only after this
        // returns. Updating it earlier would make the difference zero.
        selection.setSelectionRect(RZPDFDocDisplayCursors::movedSelectionRect(
            selection.selectionRect(), m_gesture.selectionRectHandle, location - m_gesture.lastMouse));
        m_view.update();
        return;
    }
    if (!selection.hasSelectionRect()) {
        // lastMouse still lies where the drag set out from, while location is already one step
        // further, so the anchor has to come from lastMouse.
        m_gesture.selectionRectOrigin = m_gesture.lastMouse;
        selection.setHasSelectionRect(true);
    }
    QPointF point = location;
    const QPointF anchor = m_gesture.selectionRectOrigin;
    if (modifiers.shift) {
        // Square to the anchor, along the longer side of the drag.
        const double dx = std::abs(point.x() - anchor.x()), dy = std::abs(point.y() - anchor.y());
        // With the anchor at (100, 100) and the pointer at (160, 120), dx is 60 and dy is 20, so y
        // becomes 160 and the sides are both 60. With the pointer at (160, 80), y becomes 40,
        // which keeps the square above the anchor.
        if (dx > dy)
            point.setY(point.y() > anchor.y() ? anchor.y() + dx : anchor.y() - dx);
        else
            point.setX(point.x() > anchor.x() ? anchor.x() + dy : anchor.x() - dy);
    }
    // The corner and size come from minimum and absolute difference, so a drag in any direction
    // gives a positive size: from (100, 100) to (70, 140) the rectangle starts at (70, 100) and
    // measures 30 by 40. The rectangle tool leaves the extent alone while objects are selected.
    if (!(m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelection()))
        selection.setSelectionRect(QRectF(std::min(anchor.x(), point.x()), std::min(anchor.y(), point.y()),
                                          std::abs(point.x() - anchor.x()), std::abs(point.y() - anchor.y())));
    // Read again at each step, so a modifier pressed or let go during the drag still counts.
    if (m_view.toolPalette().paletteItemSelects())
        selection.setDoToggle(modifiers.toggles());
    m_view.update();
}

// One object that may not move holds back the whole selection, rather than being left behind by
// the others.
bool RZPDFDocDisplayObjectGestureHandler::selectionCanBeDragged() const
{
    const RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!selection.hasSelection() || selection.hasSelectionRect() || selection.controlPointItem())
        return false;
    for (const RZPDFImprintPtr &imprint : selection.selection()) {
        const RZPDFImprint::Kind kind = imprint->kind();
        if (imprint->locked() || kind == RZPDFImprint::Kind::AnnotationMarkup
            || kind == RZPDFImprint::Kind::AnnotationCaret)
            return false;
    }
    return true;
}

// The time stored here is the one a later freehand stroke is measured against when the factory
// decides whether it continues the last. Highlighting within text is switched off, so the setting
// does not carry over to the next press.
void RZPDFDocDisplayObjectGestureHandler::ended(double seconds)
{
    m_view.toolPalette().setHighlightWithinText(false);
    RZPDFDocDisplayObjectFactory::of(m_view).setLastMouseUpAt(seconds);
    RZPDFDocDisplayTextEditing::of(m_view).pressEnded();
}

void RZPDFDocDisplayObjectGestureHandler::drawHandles(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    RZPDFDocDisplayFineSelection::of(m_view).draw(painter, geometry);
}

void RZPDFDocDisplayObjectGestureHandler::drawMeasurement(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    RZPDFDocDisplayMeasuring::of(m_view).draw(painter, geometry);
}

bool RZPDFDocDisplayObjectGestureHandler::showsSelectionHandles() const
{
    const int locked = m_view.toolPalette().editingBarLockedTool();
    return locked != RZPDFDocDisplayPalette::Scribble && locked != RZPDFDocDisplayPalette::Polygon;
}

bool RZPDFDocDisplayObjectGestureHandler::pending() const
{
    return RZPDFDocDisplayCreating::of(m_view).newCreateItem() != nullptr;
}

void RZPDFDocDisplayObjectGestureHandler::releasePending()
{
    RZPDFDocDisplayCreating::of(m_view).releaseNewCreateItemIfNeeded();
}
