#include "view/RZPDFDocDisplayMouse.h"

#include "foundation/RZLocalizedString.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFExtVarsDocDisplay.h"

#include <QMouseEvent>
#include <QPointer>

#include <cmath>

RZPDFDocDisplayMouse::RZPDFDocDisplayMouse(RZPDFDocDisplay &view) : m_view(view) {}

QPointF RZPDFDocDisplayMouse::pagePoint(const QMouseEvent &event) const
{
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return RZPDFViewGeometry::viewToPage(inView, m_view.viewRectForPageNo(m_view.startingPageInView()));
}

qint64 RZPDFDocDisplayMouse::selectedPageAtPoint(const QPointF &p) const
{
    RZPDFDocument *document = m_view.document();
    const qint64 count = document ? document->pageCount() : 0;
    const qint64 editing = m_view.startingPageInView();
    if (count <= 0)
        return editing;
    if (m_view.continuousScrolling()) {
        for (qint64 i = count - 1; i >= 0; --i)
            if (m_view.viewRectForPageNo(i).contains(p))
                return i;
        // Between pages: the nearest centre, the later page on a tie.
        float best = 10000.0f;
        qint64 answer = 0;
        for (qint64 i = count - 1; i >= 0; --i) {
            const QPointF c = m_view.viewRectForPageNo(i).center();
            const float d = float(std::hypot(c.x() - p.x(), c.y() - p.y()));
            if (d < best) {
                best = d;
                answer = i;
            }
        }
        return answer;
    }
    if (m_view.viewState() == 1) {
        const qint64 partner = m_view.layout().partnerPageNo(editing, count);
        const QRectF partnerRect = m_view.viewRectForPageNo(partner);
        const QRectF editingRect = m_view.viewRectForPageNo(editing);
        const auto distance = [&p](const QRectF &r) {
            return std::hypot(r.center().x() - p.x(), r.center().y() - p.y());
        };
        if (partnerRect != editingRect && distance(partnerRect) < distance(editingRect))
            return partner;
    }
    return editing;
}

void RZPDFDocDisplayMouse::flipStartingPageInViewTo(qint64 pageNo)
{
    const qint64 old = m_view.startingPageInView();
    if (pageNo == old)
        return;
    m_view.resignViews();
    m_view.extVars()->selectedInteractable.reset();
    if ((m_view.viewGrid() || m_view.viewFormNumbers()) && (m_view.continuousScrolling() || m_view.viewState() == 1))
        m_view.setNeedsDisplayOfPageNo(pageNo);
    m_view.setNeedsDisplayOfPageNo(old);
    if (m_view.selection().hasSelection())
        m_view.selection().select({});
    m_view.setStartingPageInView(pageNo);
    m_view.prepareForDrawing();
    m_view.setNeedsDisplayOfPageNo(pageNo);
}

void RZPDFDocDisplayMouse::mouseDown(QMouseEvent &event)
{
    RZPDFDocDisplay::touchLastInteractionTime();
    m_clicks.press(event.globalPosition(), event.timestamp());
    RZPDFDocument *document = m_view.document();
    if (!document || document->pageCount() <= 0)
        return;
    m_mouseButtonIsDown = true;
    flipStartingPageInViewTo(selectedPageAtPoint(m_view.geometry().widgetToView(event.position())));
    m_downMouse = m_lastMouse = pagePoint(event);
    m_previouslySelected = m_view.selection().selection();
    m_dragging = false;
    m_appliedOffset = QPointF();
    const platform::InputModifiers modifiers = platform::InputModifiers::from(event.modifiers());
    RZPDFDocDisplaySelection &selection = m_view.selection();
    m_draggingSelectionRect = false;
    if (m_view.toolPalette().paletteItemSelects()) {
        m_potentiallyDragging = selection.selectItemAt(m_downMouse, modifiers.toggles());
    } else if (m_view.toolPalette().paletteItemSelectsRect() && selection.hasSelectionRect()) {
        QRectF shown = selection.selectionRect();
        if (selection.hasSelection())
            shown = shown.intersected(selection.selection().back()->bounds());
        m_draggingSelectionRect = shown.contains(m_downMouse);
        // A press beside it, with nothing selected, starts again.
        if (!m_draggingSelectionRect && !selection.hasSelection()) {
            selection.setHasSelectionRect(false);
            selection.changedSelection();
        }
    }
    m_view.update();
}

bool RZPDFDocDisplayMouse::drawsSelectionRect() const
{
    // The other tools' gestures are their own.
    const RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    return palette.paletteItemSelects() || palette.paletteItemSelectsRect();
}

void RZPDFDocDisplayMouse::stretchSelectionRect(const QPointF &location, const platform::InputModifiers &modifiers)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (m_draggingSelectionRect) {
        const QPointF by = location - m_lastMouse;
        selection.setSelectionRect(selection.selectionRect().translated(float(by.x()), float(by.y())));
        m_view.update();
        return;
    }
    if (!selection.hasSelectionRect()) {
        m_selectionRectOrigin = m_lastMouse;
        selection.setHasSelectionRect(true);
    }
    QPointF point = location;
    const QPointF anchor = m_selectionRectOrigin;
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

bool RZPDFDocDisplayMouse::selectionCanBeDragged() const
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

void RZPDFDocDisplayMouse::mouseDragged(QMouseEvent &event)
{
    if (!m_mouseButtonIsDown)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    const QPointF location = pagePoint(event);
    if (location == m_lastMouse)
        return;
    if ((m_potentiallyDragging || m_dragging) && selectionCanBeDragged())
        dragSelectionTo(location);
    else if (!m_dragging && !m_view.selection().controlPointItem() && drawsSelectionRect())
        stretchSelectionRect(location, platform::InputModifiers::from(event.modifiers()));
    m_lastMouse = location;
}

void RZPDFDocDisplayMouse::dragSelectionTo(const QPointF &location)
{
    const RZPDFImprintList moving = m_view.selection().selection();
    if (!m_dragging) {
        m_dragging = true;
        m_dragStartBounds = m_view.selection().selectionBoundsRectanglePrecise();
        m_view.guides().beginDrag(moving);
    }
    QPointF offset = location - m_downMouse;
    offset += m_view.guides().dragTo(m_dragStartBounds.translated(offset));
    m_view.selection().selectionNeedsDisplay();
    moveImprints(moving, offset - m_appliedOffset, false);
    m_appliedOffset = offset;
    m_view.selection().selectionNeedsDisplay();
}

void RZPDFDocDisplayMouse::mouseUp(QMouseEvent &event)
{
    if (!m_mouseButtonIsDown)
        return;
    RZPDFDocDisplay::touchLastInteractionTime();
    // The last position counts as a final drag.
    mouseDragged(event);
    m_mouseButtonIsDown = false;
    m_view.guides().endDrag();
    RZPDFDocDisplaySelection &selection = m_view.selection();
    if (!m_dragging && selection.hasSelectionRect()) {
        // A marquee of select objects ends here, selecting what it met.
        if (m_view.toolPalette().paletteItemSelects()) {
            const RZPDFImprintList inside = selection.itemsSelectedBySelectionRect();
            selection.setHasSelectionRect(false);
            selection.select(inside);
        } else {
            selection.changedSelection();
        }
    }
    m_draggingSelectionRect = false;
    // The whole move undoes as one step, back from where the drag left it.
    if (m_dragging && !m_appliedOffset.isNull())
        registerMoveUndo(m_view.selection().selection(), m_appliedOffset);
    m_dragging = false;
    m_potentiallyDragging = false;
    m_previouslySelected.clear();
    m_appliedOffset = QPointF();
    m_view.update();
}

void RZPDFDocDisplayMouse::moveImprints(const RZPDFImprintList &imprints, const QPointF &offset, bool undoable)
{
    if (offset.isNull())
        return;
    const QTransform move = QTransform::fromTranslate(offset.x(), offset.y());
    for (const RZPDFImprintPtr &imprint : imprints)
        imprint->transform(move);
    m_view.update();
    if (undoable)
        registerMoveUndo(imprints, offset);
}

void RZPDFDocDisplayMouse::registerMoveUndo(const RZPDFImprintList &imprints, const QPointF &offset)
{
    RZPDFDocument *document = m_view.document();
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    if (!undo)
        return;
    QPointer<RZPDFDocDisplay> view(&m_view);
    undo->registerUndo(&m_view, [view, imprints, offset] {
        if (view)
            view->mouse().moveImprints(imprints, -offset, true);
    });
    undo->setActionName(RZLocalizedString(QStringLiteral("Move")));
}
