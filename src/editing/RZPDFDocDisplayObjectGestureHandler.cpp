#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFDocDisplayInputHandlerFactory.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/InputMapping.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "editing/RZPDFDocDisplayDragging.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QMouseEvent>

#include <cmath>

void RZPDFDocDisplayObjectGestureHandler::dragged(QMouseEvent &event)
{
    const QPointF location = pagePoint(event);
    if (location != m_gesture.lastMouse && dragTo(event, location))
        m_gesture.lastMouse = location;
}

bool RZPDFDocDisplayObjectGestureHandler::dragTo(QMouseEvent &event, const QPointF &location)
{
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (creating.newCreateItem()) {
        QPointF shaped = location;
        const double pressure = event.points().isEmpty() ? 1.0 : event.points().front().pressure();
        creating.createNewItemWithEvent(shaped, platform::InputModifiers::from(event.modifiers()),
                                        pressure > 0 ? pressure : 1.0);
    } else if (selection.controlPointItem() && !m_gesture.dragging) {
        RZPDFDocDisplayDragging::of(m_view).scaleTo(location, event.modifiers(),
                                                    m_view.geometry().widgetToView(event.position()));
    } else if ((m_gesture.potentiallyDragging || m_gesture.dragging) && selection.hasSelection()
               && !selection.hasSelectionRect()) {
        if (!selectionCanBeDragged())
            return false;
        m_gesture.dragging = true;
        m_gesture.potentiallyDragging = false;
        RZPDFDocDisplayDragging::of(m_view).moveTo(location, event.modifiers(),
                                                   m_view.geometry().widgetToView(event.position()));
    } else if (!m_gesture.dragging && !selection.controlPointItem() && drawsSelectionRect()) {
        stretchSelectionRect(location, platform::InputModifiers::from(event.modifiers()));
    }
    return true;
}

void RZPDFDocDisplayObjectGestureHandler::released(QMouseEvent &event)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    RZPDFDocDisplayDragging &dragging = RZPDFDocDisplayDragging::of(m_view);
    if (m_gesture.dragging) {
        // The whole move undoes as one step.
        dragging.endMove(m_view.geometry().widgetToView(event.position()));
    } else if (selection.controlPointItem()) {
        dragging.endScale();
    } else if (creating.newCreateItem()) {
        creating.finish(platform::InputModifiers::from(event.modifiers()));
    } else if (m_gesture.clicks.count() == 2 && m_view.toolPalette().paletteItemSelects()
               && !selection.hasSelectionRect()) {
        // A double click opens or closes the note of the annotation (or of
        // the indicator) under it.
        const auto annotation =
            std::dynamic_pointer_cast<RZPDFAnnotation>(selection.topmostImprintAt(m_gesture.downMouse, true));
        if (annotation && annotation->supportsPopups())
            RZPDFDocDisplayNotes::of(m_view).assignViews(annotation, true);
    } else if (selection.hasSelectionRect()) {
        // A marquee of select objects ends here, selecting what it met.
        if (m_view.toolPalette().paletteItemSelects()) {
            const RZPDFImprintList inside = selection.itemsSelectedBySelectionRect();
            selection.setHasSelectionRect(false);
            selection.select(inside);
        } else {
            selection.changedSelection();
        }
    }
}

void RZPDFDocDisplayObjectGestureHandler::hovered(QMouseEvent &event)
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    RZPDFDocDisplayCreating::of(m_view).handleBaselineGuidesForTextImprint(&inView);
}

void RZPDFDocDisplayObjectGestureHandler::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    RZPDFDocDisplayDragging::of(m_view).modifiersChanged(modifiers);
}

void RZPDFDocDisplayObjectGestureHandler::drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    RZPDFDocDisplayCreating::of(m_view).draw(painter, geometry);
}

bool RZPDFDocDisplayObjectGestureHandler::grabObjectOfToolKind()
{
    const int state = m_view.toolPalette().paletteState();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFImprintList matching;
    for (const RZPDFImprintPtr &imprint : selection.hitTest(m_gesture.downMouse, false))
        if (RZPDFDocDisplayInputHandlerFactory::grabsImprint(state, *imprint))
            matching.push_back(imprint);
    if (matching.empty())
        return false;
    m_gesture.lastMouse = m_gesture.downMouse;
    m_gesture.draggingSelectionRect = false;
    selection.setHasSelectionRect(false);
    m_gesture.potentiallyDragging = true;
    const RZPDFImprintList handles =
        selection.hasSelection() ? selection.handleTest(m_gesture.downMouse) : RZPDFImprintList();
    if (!handles.empty())
        selection.setControlPointItem(handles.back());
    else
        selection.select({matching.back()});
    return true;
}

void RZPDFDocDisplayObjectGestureHandler::beginObject(const QMouseEvent &event)
{
    if (!pressedOnEditingPage(event))
        return;
    if (m_view.mouse().mayCreate()) {
        RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
        const QPointF down = m_gesture.downMouse;
        creating.begin(m_view.guides().snapToGrid() ? RZPDFDocDisplaySelection::gridSnap(down) : down);
        m_createdNow = creating.newCreateItem() != nullptr;
    } else {
        m_view.permissions().showPermissionsDisallowDialog(QString());
    }
}

void RZPDFDocDisplayObjectGestureHandler::endPress()
{
    m_gesture.lastMouse = m_gesture.downMouse;
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    if (creating.newCreateItem())
        creating.pressEnded(m_gesture.downMouse, m_gesture.clicks.count(), m_createdNow);
    m_view.update();
}

bool RZPDFDocDisplayObjectGestureHandler::pressedOnEditingPage(const QMouseEvent &event) const
{
    // The grey beside and between the pages is no place for an object: the
    // nearest page would take one that lies off its paper.
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return m_view.viewRectForPageNo(m_view.startingPageInView()).contains(inView);
}

bool RZPDFDocDisplayObjectGestureHandler::drawsSelectionRect() const
{
    // The other tools' gestures are their own.
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    return palette.paletteItemSelects() || palette.paletteItemSelectsRect();
}

void RZPDFDocDisplayObjectGestureHandler::stretchSelectionRect(const QPointF &location,
                                                               const platform::InputModifiers &modifiers)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (m_gesture.draggingSelectionRect) {
        selection.setSelectionRect(RZPDFDocDisplayCursors::movedSelectionRect(
            selection.selectionRect(), m_gesture.selectionRectHandle, location - m_gesture.lastMouse));
        m_view.update();
        return;
    }
    if (!selection.hasSelectionRect()) {
        m_gesture.selectionRectOrigin = m_gesture.lastMouse;
        selection.setHasSelectionRect(true);
    }
    QPointF point = location;
    const QPointF anchor = m_gesture.selectionRectOrigin;
    if (modifiers.shift) {
        // Square to the anchor, along the longer side of the drag.
        const double dx = std::abs(point.x() - anchor.x()), dy = std::abs(point.y() - anchor.y());
        if (dx > dy)
            point.setY(point.y() > anchor.y() ? anchor.y() + dx : anchor.y() - dx);
        else
            point.setX(point.x() > anchor.x() ? anchor.x() + dy : anchor.x() - dy);
    }
    if (!(m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelection()))
        selection.setSelectionRect(QRectF(std::min(anchor.x(), point.x()), std::min(anchor.y(), point.y()),
                                          std::abs(point.x() - anchor.x()), std::abs(point.y() - anchor.y())));
    if (m_view.toolPalette().paletteItemSelects())
        selection.setDoToggle(modifiers.toggles());
    m_view.update();
}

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
