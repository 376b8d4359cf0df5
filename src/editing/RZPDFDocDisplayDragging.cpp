/*
 * Runs the gestures that move or scale the selected objects, from the press through each pointer
 * or modifier change to the release. Both gestures work from the state at the press: a move
 * applies the difference to the offset reached so far, and a scale restores the starting geometry
 * before applying new factors. They share one pending edit, which is committed as an undo step at
 * the end, or cancelled when the drop makes copies or lands on another page. Grid, guides and
 * modifier keys adjust the pointer or the factors before any object changes.
 */
#include "editing/RZPDFDocDisplayDragging.h"

#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImprintDragEdit.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFProxyImageImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <algorithm>
#include <cmath>

namespace {

// A factor whose magnitude would leave less than `minimum` of `extent`
// is raised to it, keeping its sign (a zero factor counts as positive).
double keepExtent(double factor, double extent, double minimum)
{
    // An extent that is zero or not a number gives no lower limit, so a finite factor passes
    // unchanged and any other becomes 1.
    if (!(extent > 0) || !std::isfinite(factor))
        return std::isfinite(factor) ? factor : 1.0;
    // With an extent of 100 and a minimum of 2 the least factor is 0.02, so 0.01 becomes 0.02 and
    // -0.01 becomes -0.02.
    const double least = minimum / extent;
    if (std::abs(factor) >= least)
        return factor;
    return factor < 0 ? -least : least;
}

} // namespace

RZPDFDocDisplayDragging::RZPDFDocDisplayDragging(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayDragging"));
}

// Defined here, where the drag edit's class is complete, as deleting it through the unique pointer
// requires.
RZPDFDocDisplayDragging::~RZPDFDocDisplayDragging() = default;

// Zero when no move is under way, also while a scale edit is pending. moveTo relies on this for
// its first step.
QPointF RZPDFDocDisplayDragging::offset() const
{
    return m_edit && m_edit->kind() == RZPDFImprintDragEdit::Kind::Move ? m_edit->offset() : QPointF();
}

// --- The scale rules ------------------------------------------------------------------------------

double RZPDFDocDisplayDragging::scaleFactor(bool canScale, double newLocation, double anchorSnapped, double corner,
                                            double anchor)
{
    if (!canScale)
        return 1;
    // A handle level with its anchor would divide by zero, so 1 stands in. Otherwise, with the
    // anchor at 100 and the handle at 200, a pointer at 250 gives 1.5 and one at 50 gives -0.5,
    // which mirrors the object.
    const double divisor = corner == anchor ? 1 : corner - anchor;
    return (newLocation - anchorSnapped) / divisor;
}

// Turns the two raw factors into those to apply. The proportional rule comes before the
// constraint, so an object that must keep its proportions does so whether or not Shift is held.
QPointF RZPDFDocDisplayDragging::scaleWith(double fx, double fy, bool constrain, bool proportional)
{
    if (!std::isfinite(fx))
        fx = 1;
    if (!std::isfinite(fy))
        fy = 1;
    if (proportional) {
        // The larger factor wins: 1.5 and 0.8 give 1.5 for both axes. Two negative factors give
        // the least scale instead of a mirrored object.
        double s = fx < 0 && fy < 0 ? minimumProportionalScale : std::max(fx, fy);
        s = std::max(s, minimumProportionalScale);
        return QPointF(s, s);
    }
    if (!constrain)
        return QPointF(fx, fy);
    // The ratios are only read when neither factor is zero.
    const bool nearlyUniform = fx != 0 && fy != 0 && std::abs(fx / fy) > 0.5 && std::abs(fx / fy) < 2
        && std::abs(fy / fx) > 0.5 && std::abs(fy / fx) < 2;
    // Factors within a ratio of two become equal in size and keep their signs: 1.5 and -1.2 give
    // 1.5 and -1.5.
    if (nearlyUniform) {
        const double m = std::max(std::abs(fx), std::abs(fy));
        return QPointF(std::copysign(m, fx), std::copysign(m, fy));
    }
    // Further apart, only the axis that departs more from 1 is scaled: 3 and 1.1 give 3 and 1. The
    // other axis keeps its sign, so a mirrored side stays mirrored.
    if (std::abs(std::abs(fx) - 1) > std::abs(std::abs(fy) - 1))
        return QPointF(fx, std::copysign(1.0, fy));
    return QPointF(std::copysign(1.0, fx), fy);
}

// --- The gesture ---------------------------------------------------------------------------------------

void RZPDFDocDisplayDragging::pressed(const QPointF &downMouse, Qt::KeyboardModifiers modifiers)
{
    m_downMouse = m_lastLocation = downMouse;
    m_moving = m_scaling = false;
    m_optionDrag.begin(modifiers);
    m_controlPointIndex = -1;
    m_cornerHandle = false;
    // An edit still pending from a gesture that never got its release is closed as a step of its
    // own before this one begins.
    commitLeftover();
}

// The edit is moved out of the member before it is committed, so the member is already empty while
// the commit runs. Without a pending edit this does nothing.
void RZPDFDocDisplayDragging::commitLeftover()
{
    // The objects stay where the pointer left them, and undo can take
    // them back.
    if (const std::unique_ptr<RZPDFImprintDragEdit> edit = std::move(m_edit))
        edit->commit();
}

QPointF RZPDFDocDisplayDragging::snapped(const QPointF &point) const
{
    return m_view.guides().snapToGrid() ? RZPDFDocDisplaySelection::gridSnap(point) : point;
}

bool RZPDFDocDisplayDragging::snapsToGuides(const platform::InputModifiers &modifiers) const
{
    // Ctrl inverts the setting; the grid always wins.
    return modifiers.command != m_view.guides().snapToGuides() && !m_view.guides().snapToGrid();
}

void RZPDFDocDisplayDragging::autoscroll(const QPointF &viewPoint)
{
    // A point has no area to scroll to, so a square of 2 by 2 around it is brought into view.
    if (!m_view.visibleRect().contains(viewPoint))
        m_view.scrollRectToVisible(QRectF(viewPoint - QPointF(1, 1), QSizeF(2, 2)));
}

// Tells each selected object the state of the gesture: 1 while moving, 3 while scaling and 0 once
// it has ended.
void RZPDFDocDisplayDragging::setDragType(int type)
{
    for (const RZPDFImprintPtr &imprint : m_view.selection().selection())
        imprint->beingDragged(type);
}

// Replays the last pointer position with the new keys, so pressing or releasing one shows at once
// without a mouse movement. Before the first drag event neither flag is set and nothing happens.
void RZPDFDocDisplayDragging::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    if (m_moving)
        moveTo(m_lastLocation, modifiers, m_lastViewPoint);
    else if (m_scaling)
        scaleTo(m_lastLocation, modifiers, m_lastViewPoint);
}

// Works out the whole offset since the press at each event and applies what is missing. Rounding
// and snapping therefore do not add up over the drag.
void RZPDFDocDisplayDragging::moveTo(const QPointF &location, Qt::KeyboardModifiers modifiers, const QPointF &viewPoint)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const platform::InputModifiers keys = platform::InputModifiers::from(modifiers);
    m_lastLocation = location;
    m_lastViewPoint = viewPoint;
    autoscroll(viewPoint);
    if (!m_moving) {
        m_moving = true;
        // Content images move as image objects of their own; the
        // conversion joins the move's step.
        if (RZPDFDocument *document = m_view.document())
            m_edit = std::make_unique<RZPDFImprintDragEdit>(*document, RZPDFImprintDragEdit::Kind::Move);
        // The edit exists before this conversion so that the conversion can join its step, and
        // begins after it so that it records the objects that will really move. The starting
        // bounds and the guides below need the converted selection too.
        RZPDFDocDisplayPlacement::of(m_view).replaceImageProxiesInSelection();
        if (m_edit)
            m_edit->begin(selection.selection());
        m_startBounds = selection.selectionBoundsRectanglePrecise();
        m_view.guides().beginDrag(selection.selection());
    }
    setDragType(1);
    m_optionDrag.update(modifiers);
    QPointF loc = snapped(location);
    // The press is snapped as well, so on a grid the offset is the difference of two grid points.
    const QPointF d0 = snapped(m_downMouse);
    bool lockX = false, lockY = false;
    // From a press at (100, 100), a pointer at (140, 110) is treated as (140, 100). Equal
    // distances lock x.
    if (keys.shift) {
        // Along the axis of the larger movement since the press.
        if (std::abs(loc.x() - d0.x()) > std::abs(loc.y() - d0.y())) {
            loc.setY(d0.y());
            lockY = true;
        } else {
            loc.setX(d0.x());
            lockX = true;
        }
    }
    QPointF offset = loc - d0;
    if (m_view.guides().hasGuides()) {
        // The zeros name no moving edge, unlike in scaleTo. The answer is a correction to the
        // offset, and the locked axis discards its part so that guides cannot pull the objects off
        // the line held by Shift.
        QPointF snap = m_view.guides().dragTo(m_startBounds.translated(offset), 0, 0, snapsToGuides(keys));
        if (lockX)
            snap.setX(0);
        if (lockY)
            snap.setY(0);
        offset += snap;
    }
    // The edit has already moved the objects by offset(). If that is (10, 0) and the new offset is
    // (15, 5), they move by (5, 5).
    const QPointF by = offset - this->offset();
    if (by.isNull() || !m_edit)
        return;
    // Called before and after the move, so that both the area left and the area reached are
    // repainted.
    selection.selectionNeedsDisplay();
    m_edit->moveBy(by);
    selection.selectionNeedsDisplay();
}

// Needs an object whose handle was pressed and that may be changed; without one the gesture does
// nothing. The factors come from that object and are then applied to the whole selection.
void RZPDFDocDisplayDragging::scaleTo(const QPointF &location, Qt::KeyboardModifiers modifiers,
                                      const QPointF &viewPoint)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFImprintPtr item = selection.controlPointItem();
    if (!item || !mayChange(*item))
        return;
    const platform::InputModifiers keys = platform::InputModifiers::from(modifiers);
    m_lastLocation = location;
    m_lastViewPoint = viewPoint;
    if (!m_scaling) {
        m_scaling = true;
        // Corner handles are tried first and side handles only when no corner was hit. Both use
        // the press point, since the pointer may have left the handle by now.
        m_controlPointIndex = item->controlPointIndexAt(m_downMouse, selection.displayZoomFactor());
        m_cornerHandle = m_controlPointIndex >= 0;
        if (m_controlPointIndex < 0)
            m_controlPointIndex = item->controlSideIndexAt(m_downMouse, selection.displayZoomFactor());
        // The scale flag stays set with an index of -1, so later events skip the search and end at
        // the test below.
        if (m_controlPointIndex < 0)
            return;
        // Origin and handle position are kept from the press, because the handle moves along with
        // the object being scaled.
        m_controlPointOrigin = item->originForControlPoint(m_controlPointIndex);
        m_controlPointCorner = item->controlPoints()[size_t(m_controlPointIndex)];
        if (!m_view.guides().hasGuides())
            m_view.guides().beginDrag(selection.selection());
    }
    if (m_controlPointIndex < 0)
        return;
    autoscroll(viewPoint);
    setDragType(3);
    selection.selectionNeedsDisplay();
    // Every event scales the geometry the gesture started from.
    if (m_edit) {
        // Without this the factors would multiply: events of 1.1 and then 1.2 would give 1.32 and
        // not 1.2.
        m_edit->restart();
    } else if (RZPDFDocument *document = m_view.document()) {
        m_edit = std::make_unique<RZPDFImprintDragEdit>(*document, RZPDFImprintDragEdit::Kind::Scale);
        m_edit->begin(selection.selection());
    }

    float angle = 0;
    const QRectF frame = item->boundsWithRotation(&angle);
    // Into the handle object's unrotated frame.
    const QTransform unrotate = QTransform::fromTranslate(-frame.x(), -frame.y()) * QTransform().rotate(-angle)
        * QTransform::fromTranslate(frame.x(), frame.y());
    const int n = item->nControlPoints();
    // Pointer, handle and anchor are turned back by the object's rotation, so that the x and y
    // factors follow its own sides.
    QPointF p = unrotate.map(location);
    const QPointF c = unrotate.map(m_controlPointCorner);
    QPointF a = unrotate.map(item->controlPoints()[size_t(item->indexOriginForControlPoint(m_controlPointIndex))]);
    // A corner scales both axes. Of the side handles, the even ones change the width and the odd
    // ones the height.
    const bool scalesX = m_cornerHandle || m_controlPointIndex % 2 == 0;
    const bool scalesY = m_cornerHandle || m_controlPointIndex % 2 == 1;
    QPointF origin = m_controlPointOrigin;
    // Scales about the selection's centre instead of the opposite handle. With sides at 100 and
    // 200 and the pointer at 250, the factor is 100 / 50 = 2, where the opposite side as anchor
    // gives 150 / 100 = 1.5.
    if (keys.option) {
        origin = selection.centerPointOfSelection();
        a = unrotate.map(origin);
    }
    QPointF aSnapped = a;
    // Pointer and anchor are both snapped while the divisor stays the true extent, so the scaled
    // extent is a distance between grid points.
    if (m_view.guides().snapToGrid()) {
        p = RZPDFDocDisplaySelection::gridSnap(p);
        aSnapped = RZPDFDocDisplaySelection::gridSnap(a);
    }
    const bool constrain = keys.shift;
    // One object that must keep its proportions imposes this on the whole selection, since all
    // objects share the factors.
    bool proportional = false;
    for (const RZPDFImprintPtr &imprint : selection.selection())
        proportional = proportional || imprint->shouldResizeProportionally();
    double fx = scaleFactor(scalesX, p.x(), aSnapped.x(), c.x(), a.x());
    double fy = scaleFactor(scalesY, p.y(), aSnapped.y(), c.y(), a.y());
    const QTransform toOrigin = QTransform::fromTranslate(-origin.x(), -origin.y());
    // Foresees the frame for given factors by moving the origin to zero, scaling and moving back.
    // No object is touched, so the guides can be asked first.
    const auto scaledFrame = [&](const QPointF &s) {
        const QTransform m = toOrigin * QTransform::fromScale(s.x(), s.y()) * toOrigin.inverted();
        return m.mapRect(frame);
    };
    // The guides the moving edges come near.
    if (m_view.guides().hasGuides() && n != 2) {
        // Edge codes for the guides, where 0 means that no edge moves in that direction. Corners 0
        // to 3 give the pairs (1, 1), (1, 2), (2, 2) and (2, 1). Sides 0 and 2 move a vertical
        // edge, sides 1 and 3 a horizontal one.
        int vEdge = 0, hEdge = 0;
        if (m_cornerHandle) {
            vEdge = m_controlPointIndex == 0 || m_controlPointIndex == 1 ? 1 : 2;
            hEdge = m_controlPointIndex == 0 || m_controlPointIndex == 3 ? 1 : 2;
        } else {
            vEdge = m_controlPointIndex == 0 ? 1 : m_controlPointIndex == 2 ? 2 : 0;
            hEdge = m_controlPointIndex == 1 ? 2 : m_controlPointIndex == 3 ? 1 : 0;
        }
        const QPointF snap = m_view.guides().dragTo(scaledFrame(scaleWith(fx, fy, constrain, proportional)), vEdge,
                                                    hEdge, snapsToGuides(keys));
        if (!snap.isNull()) {
            // The correction goes to the pointer and the factors are computed anew, so a locked
            // axis remains at 1.
            p += snap;
            fx = scaleFactor(scalesX, p.x(), aSnapped.x(), c.x(), a.x());
            fy = scaleFactor(scalesY, p.y(), aSnapped.y(), c.y(), a.y());
        }
    }
    // No scale collapses an object: the handle object keeps a least extent.
    fx = keepExtent(fx, std::abs(c.x() - a.x()), minimumExtent);
    fy = keepExtent(fy, std::abs(c.y() - a.y()), minimumExtent);
    // The rules run again because guides and least extent may have changed the factors since the
    // trial.
    const QPointF factors = scaleWith(fx, fy, constrain, proportional);
    const QTransform scale = QTransform::fromScale(factors.x(), factors.y());
    for (const RZPDFImprintPtr &imprint : selection.selection()) {
        if (!imprint->canResize())
            continue;
        if (imprint == item && n == 2) {
            // A line's end goes exactly where the pointer is.
            std::vector<QPointF> points = imprint->controlPoints();
            // The point is turned back into page space, as the line's control points are. It
            // bypasses the factors, so neither Shift nor the least extent affects it. Other
            // selected objects are still scaled.
            points[size_t(m_controlPointIndex)] = unrotate.inverted().map(p);
            imprint->setControlPoints(points);
        } else {
            imprint->scaleAroundTranslation(toOrigin, scale);
        }
    }
    selection.selectionNeedsDisplay();
}

// With permission for annotations alone, an annotation may be scaled but other page objects may
// not. Without a document nothing may.
bool RZPDFDocDisplayDragging::mayChange(const RZPDFImprint &imprint) const
{
    const RZPDFDocument *document = m_view.document();
    return document
        && (document->canModify()
            || (document->canModifyAnnotations() && RZPDFDocDisplaySelection::itemIsAnnotation(imprint)));
}

void RZPDFDocDisplayDragging::endScale()
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    setDragType(0);
    // Taken out of the member at once, so that each way out of this function leaves no pending
    // edit for the next press to commit.
    std::unique_ptr<RZPDFImprintDragEdit> edit = std::move(m_edit);
    m_scaling = false;
    m_controlPointIndex = -1;
    m_cornerHandle = false;
    // A document that may not change records no step either.
    if (!selection.controlPointItem() || !mayChange(*selection.controlPointItem())) {
        selection.setControlPointItem(nullptr);
        return;
    }
    // A handle clicked without a drag is still a step, changing nothing.
    if (!edit && m_view.document()) {
        edit = std::make_unique<RZPDFImprintDragEdit>(*m_view.document(), RZPDFImprintDragEdit::Kind::Scale);
        edit->begin(selection.selection());
    }
    selection.setControlPointItem(nullptr);
    if (edit)
        edit->commit();
    selection.selectionNeedsDisplay();
    m_view.update();
}

void RZPDFDocDisplayDragging::endMove(const QPointF &viewPoint)
{
    finishMove(viewPoint);
    // A move that found no page to end on is kept as it stands.
    commitLeftover();
}

void RZPDFDocDisplayDragging::finishMove(const QPointF &viewPoint)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    setDragType(0);
    m_moving = false;
    // Returning here leaves the edit in its member, and endMove then commits it.
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page || !selection.hasSelection())
        return;
    // Still on its page while any of it overlaps the page.
    const QRectF pageBounds(QPointF(0, 0), page->bounds().size());
    const QRectF dropped = selection.selectionBoundsRectangle();
    qint64 target = m_view.startingPageInView();
    // On a page 600 wide, a selection from 590 to 650 still overlaps and stays. From 610 to 670
    // nothing overlaps, and the page under the pointer becomes the target.
    if (pageBounds.intersected(dropped).width() <= 0)
        target = m_view.selectedPageAtPoint(viewPoint);
    const bool samePage = target == m_view.startingPageInView();
    const bool copying = duplicating();
    // Read before the edit is moved out on the next line, because offset() answers zero once the
    // member is empty.
    const QPointF moved = offset();
    const std::unique_ptr<RZPDFImprintDragEdit> edit = std::move(m_edit);
    if (samePage && !copying) {
        if (edit)
            edit->commit();
    } else {
        // The originals go back; what the drop makes is the step, under the
        // gesture's name.
        selection.selectionNeedsDisplay();
        if (edit)
            edit->cancel();
        // Lives to the end of this block, so what the drop deletes and inserts below happens while
        // the command is open.
        const RZPDFImprintInsertion::Command step(m_view.document(), copying
                                                      ? RZPDFImprintInsertion::Command::Kind::Duplicate
                                                      : RZPDFImprintInsertion::Command::Kind::Move);
        // On the same page this branch is reached only when copying, so no flag is needed for
        // dropCopies.
        if (samePage)
            dropCopies(*page, moved);
        else
            moveSelectionToOtherPage(target, moved, copying);
    }
    m_optionDrag.begin({});
    m_view.update();
}

void RZPDFDocDisplayDragging::dropCopies(RZPDFPage &page, const QPointF &offset)
{
    // Copies of the selected objects, in page order, land where they were
    // dropped.
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const QTransform move = QTransform::fromTranslate(offset.x(), offset.y());
    RZPDFImprintList copies;
    for (const RZPDFImprintPtr &imprint : page.imprints()) {
        if (!selection.isSelected(imprint.get()))
            continue;
        RZPDFImprintPtr copy = imprint->copy();
        if (!copy)
            continue;
        copy->transform(move);
        copy->fixTransform();
        copies.push_back(copy);
    }
    // Copies dropped exactly where the originals lie would cover them unseen, so a zero offset
    // inserts nothing.
    if (!move.isIdentity() && !copies.empty())
        RZPDFDocDisplayInsertion::of(m_view).addItems(copies);
}

void RZPDFDocDisplayDragging::moveSelectionToOtherPage(qint64 pageNo, const QPointF &offset, bool copy)
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    const RZPDFPagePtr page = m_view.editingPage();
    if (!page)
        return;
    // From the old page's space into the new page's.
    const QPointF between = m_view.viewRectForPageNo(m_view.startingPageInView()).topLeft()
        - m_view.viewRectForPageNo(pageNo).topLeft();
    // With the old page at (0, 0) in the view and the new one at (0, 820), an object at y 700
    // dragged by 200 gets 200 - 820 = -620 and lands at y 80 of the new page.
    const QPointF total = offset + between;
    // Gathered before the originals are deleted, since the deletion takes them from the list being
    // walked. Walking the page and not the selection keeps their stacking order.
    RZPDFImprintList items;
    for (const RZPDFImprintPtr &imprint : page->imprints()) {
        if (!selection.isSelected(imprint.get()))
            continue;
        RZPDFImprintPtr item;
        // A picture of the page content goes over as an image object of its own and not as a copy
        // of its proxy.
        if (auto *proxy = dynamic_cast<RZPDFProxyImageImprint *>(imprint.get()))
            item = proxy->imageImprint();
        else
            item = imprint->copy();
        if (item)
            items.push_back(item);
    }
    RZPDFDocDisplayInsertion &insertion = RZPDFDocDisplayInsertion::of(m_view);
    // A fresh list is passed, because deleting may change the selection while it is being read. It
    // happens before the flip, while the old page is still the one being edited.
    if (!copy)
        insertion.deleteItems(RZPDFImprintList(selection.selection()));
    for (const RZPDFImprintPtr &item : items) {
        item->transform(QTransform::fromTranslate(total.x(), total.y()));
        item->fixTransform();
    }
    // The view shows the target page before the objects are inserted there.
    m_view.mouse().flipStartingPageInViewTo(pageNo);
    RZPDFDocDisplayInsertion::Record record;
    record.insert = items;
    record.page = m_view.document() ? m_view.document()->pageAtIndex(int(pageNo)) : nullptr;
    insertion.addRemoveItems(record);
}
