/*
 * Carries a new page object from press to release. RZPDFDocDisplayCreating holds the unfinished
 * object and its origin between events: pressed() puts it there through begin() and makeAt(),
 * shapeNewObject() reshapes it on moves, drawOverlay() paints it, and finishNewObject() takes it
 * out and passes it to finish(). An object that readyToFinish() turns down stays there, and the
 * next press goes to it instead of starting another. Subclasses plug in through virtual steps such
 * as make(), shape() and finish().
 */
#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

#include "editing/RZPDFDocDisplayCreating.h"
#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "graphics/RZCanvas.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFGuides.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// A Shift-dragged line within this of an axis lies on it.
constexpr double lineSnap = 16;

} // namespace

void RZPDFDocDisplayCreatingHandler::pressed(QMouseEvent &event)
{
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    bool createdNow = false;
    // An object still being made (a polygon) takes the press.
    if (!creating.newCreateItem()) {
        if (grabsOnPress() && grabObjectOfToolKind()) {
            m_view.update();
            return;
        }
        createdNow = begin(event);
    }
    // Asked again, since begin() may have refused. pressEnded() gets createdNow as false when the
    // press went to an object that was already waiting.
    if (const RZPDFImprintPtr item = creating.newCreateItem()) {
        pressEnded(*item, m_gesture.clicks.count(), createdNow);
        m_view.update();
    }
    endPress();
}

bool RZPDFDocDisplayCreatingHandler::grabObjectOfToolKind()
{
    RZPDFDocDisplaySelection &selection = m_view.selection();
    RZPDFImprintList matching;
    for (const RZPDFImprintPtr &imprint : selection.hitTest(m_gesture.downMouse, false))
        if (grabs(*imprint))
            matching.push_back(imprint);
    // Checked before the selection's handles, so a handle counts only where an object of the
    // tool's kind was hit too.
    if (matching.empty())
        return false;
    m_gesture.lastMouse = m_gesture.downMouse;
    m_gesture.draggingSelectionRect = false;
    selection.setHasSelectionRect(false);
    m_gesture.potentiallyDragging = true;
    const RZPDFImprintList handles =
        selection.hasSelection() ? selection.handleTest(m_gesture.downMouse) : RZPDFImprintList();
    // A handle of the present selection wins over selecting the object that was hit.
    if (!handles.empty())
        selection.setControlPointItem(handles.back());
    else
        selection.select({matching.back()});
    return true;
}

bool RZPDFDocDisplayCreatingHandler::begin(const QMouseEvent &event)
{
    // Comes before the permission check, so a press beside the page opens no dialog.
    if (!pressedOnEditingPage(event))
        return false;
    if (!RZPDFDocDisplayTools::mayCreate(m_view)) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return false;
    }
    const QPointF origin = snapped(m_gesture.downMouse);
    const RZPDFImprintPtr item = makeAt(origin);
    if (!item)
        return false;
    RZPDFDocDisplayCreating::of(m_view).setNewCreateItem(item, origin);
    m_view.selection().setStackedSelectionHighlight(false);
    return true;
}

RZPDFImprintPtr RZPDFDocDisplayCreatingHandler::makeAt(const QPointF &origin)
{
    const RZPDFPagePtr page = m_view.editingPage();
    RZPDFDocument *document = m_view.document();
    if (!page || !document)
        return nullptr;
    // A second check after mayCreate() in begin(), for tools whose objects also need annotation
    // rights. begin() has already returned if the first one failed, so one press does not open
    // both dialogs.
    if (needsAnnotationRights() && !document->canModifyAnnotations()) {
        m_view.permissions().showPermissionsDisallowDialog(QString());
        return nullptr;
    }
    return make(page, origin);
}

bool RZPDFDocDisplayCreatingHandler::pressedOnEditingPage(const QMouseEvent &event) const
{
    // The grey beside and between the pages is no place for an object: the
    // nearest page would take one that lies off its paper.
    const QPointF inView = m_view.geometry().widgetToView(event.position());
    return m_view.viewRectForPageNo(m_view.startingPageInView()).contains(inView);
}

QPointF RZPDFDocDisplayCreatingHandler::snapped(const QPointF &point) const
{
    return m_view.guides().snapToGrid() ? RZPDFDocDisplaySelection::gridSnap(point) : point;
}

QPointF RZPDFDocDisplayCreatingHandler::startShaping(const QPointF &location) const
{
    RZPDFDocDisplayGuides &guides = m_view.guides();
    // The guides are set up on the first move and kept for the later ones. The item must not be
    // null here; shapeNewObject() has checked it.
    if (!guides.hasGuides())
        guides.beginDrag({RZPDFDocDisplayCreating::of(m_view).newCreateItem()});
    return snapped(location);
}

bool RZPDFDocDisplayCreatingHandler::shapeNewObject(QMouseEvent &event, const QPointF &location)
{
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    const RZPDFImprintPtr item = creating.newCreateItem();
    if (!item)
        return false;
    QPointF point = startShaping(location);
    const QPointF origin = snapped(creating.origin());
    // Comes after the grid snap, so Shift and the guides have the last word and can take the point
    // off the grid.
    constrain(point, origin, platform::InputModifiers::from(event.modifiers()));
    if (item->canResize())
        shape(*item, origin, point);
    m_view.update();
    return true;
}

void RZPDFDocDisplayCreatingHandler::constrain(QPointF &location, const QPointF &o,
                                               const platform::InputModifiers &modifiers)
{
    if (modifiers.shift) {
        const double dx = std::abs(location.x() - o.x()), dy = std::abs(location.y() - o.y());
        const bool line = shapesLine();
        // The longer side sets the size. From (100, 100), a point at (160, 130) becomes (160,
        // 160); a line ending at (160, 110) is less than 16 off the axis and becomes (160, 100). A
        // point level with the origin is moved towards smaller y, so (160, 100) becomes (160, 40)
        // unless the tool shapes a line.
        if (dx > dy) {
            if (line && dy < lineSnap)
                location.setY(o.y());
            else
                location.setY(location.y() > o.y() ? o.y() + dx : o.y() - dx);
        } else {
            if (line && dx < lineSnap)
                location.setX(o.x());
            else
                location.setX(location.x() > o.x() ? o.x() + dy : o.x() - dy);
        }
    }
    RZPDFGuides *set = m_view.guides().guides();
    if (!set)
        return;
    const auto redisplay = [this](const QRectF &) { m_view.update(); };
    set->setNeedsDisplayForGuidesIn(redisplay);
    // An empty rectangle at the point: the dragged point itself is matched, not the object's
    // edges.
    set->calculateGuidesForRect(QRectF(location, QSizeF()), 0, 0);
    double dx = 0, dy = 0;
    const std::optional<RZPDFGuide> vertical = set->closestVerticalGuide(&dx);
    const std::optional<RZPDFGuide> horizontal = set->closestHorizontalGuide(&dy);
    // Ctrl (Command) inverts the snapping setting for this drag.
    if (modifiers.command != m_view.guides().snapToGuides()) {
        // Reached when the two flags differ: the setting on without Ctrl, or off with it. Each
        // axis snaps on its own, so one guide is enough.
        if (horizontal)
            location.setY(horizontal->coordinate);
        if (vertical)
            location.setX(vertical->coordinate);
    }
    // The closest guides are shown even when the point does not snap to them.
    std::vector<RZPDFGuide> shown;
    if (vertical)
        shown.push_back(*vertical);
    if (horizontal)
        shown.push_back(*horizontal);
    set->generateDrawingPathForGuides(shown, m_view.viewRectForPageNo(m_view.startingPageInView()).topLeft(),
                                      redisplay);
}

void RZPDFDocDisplayCreatingHandler::shape(RZPDFImprint &object, const QPointF &o, const QPointF &point)
{
    // Sorting the coordinates lets the drag go in any direction from the origin. Objects without
    // exactly four control points are left alone here, for subclasses to shape.
    if (object.nControlPoints() == 4)
        object.setRectControlPointsOrigin(QPointF(std::min(o.x(), point.x()), std::min(o.y(), point.y())),
                                          QPointF(std::max(o.x(), point.x()), std::max(o.y(), point.y())), 0);
}

QRectF RZPDFDocDisplayCreatingHandler::drawnExtent(RZPDFImprint &object) const
{
    return object.drawnBounds();
}

bool RZPDFDocDisplayCreatingHandler::finishNewObject(QMouseEvent &event)
{
    RZPDFDocDisplayCreating &creating = RZPDFDocDisplayCreating::of(m_view);
    const RZPDFImprintPtr item = creating.newCreateItem();
    if (!item)
        return false;
    shapingEnded(*item);
    bool withDefaultSize = false;
    const QRectF b = drawnExtent(*item);
    // Both sides have to be within the slop: a 200 by 2 drag keeps its shape.
    if (item->hasControlPoints() && std::abs(b.width()) <= clickSlop && std::abs(b.height()) <= clickSlop) {
        const QSizeF size = defaultSize(*item);
        // Grows a click's object to its default size: with no extent yet and a size of 96 by 16,
        // the point moves by (96, -16). This can leave the corners swapped, hence
        // normalizeRectangle() below for four-point objects.
        item->translateViaControlPoint(item->indexOriginForControlPoint(0),
                                       QPointF(size.width() - b.width(), -(size.height() + b.height())));
        withDefaultSize = true;
    }
    if (item->nControlPoints() == 4)
        item->normalizeRectangle();
    if (!readyToFinish(*item)) {
        // Waits for its next press.
        m_view.update();
        return true;
    }
    if (!continuesStrokes())
        RZPDFDocDisplayObjectFactory::of(m_view).forgetLastScribble();
    // Taken out before finish(), so that the object no longer counts as being made while it is
    // inserted.
    creating.takeNewCreateItem();
    // The tool is handed back first, so that an editor the object opens
    // stays open.
    RZPDFDocDisplayPalette &palette = m_view.toolPalette();
    // The tool stays when it is locked, or when it highlights text and highlightWithinText() is
    // off.
    if (!palette.editingBarLockedTool() && (!palette.paletteItemHighlightsText() || palette.highlightWithinText()))
        palette.setPaletteItemSelects();
    // With no editing page the object is not inserted, though the release still counts as handled.
    if (m_view.editingPage())
        finish(item, platform::InputModifiers::from(event.modifiers()).command, withDefaultSize);
    m_view.selection().selectionNeedsDisplay();
    m_view.update();
    return true;
}

void RZPDFDocDisplayCreatingHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    insert(object);
}

void RZPDFDocDisplayCreatingHandler::insert(const RZPDFImprintPtr &object)
{
    RZPDFDocDisplayInsertion::of(m_view).addItems({object});
}

void RZPDFDocDisplayCreatingHandler::drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    const RZPDFImprintPtr item = RZPDFDocDisplayCreating::of(m_view).newCreateItem();
    if (!item)
        return;
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    painter.save();
    // From here on coordinates are page coordinates; save() and restore() keep the transform away
    // from whatever the painter draws next.
    painter.setTransform(geometry.pageToWidgetTransform(pageRect));
    painter.setRenderHint(QPainter::Antialiasing);
    RZCanvas canvas(painter, RZCanvas::Target::Screen);
    drawNew(painter, canvas, *item);
    painter.restore();
}

void RZPDFDocDisplayCreatingHandler::drawNew(QPainter &painter, RZCanvas &, RZPDFImprint &object) const
{
    QPen pen(Qt::darkGray);
    // A cosmetic pen ignores the scale of the page transform, so the outline keeps its width at
    // any zoom.
    pen.setCosmetic(true);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(object.boundsPath().toQPainterPath());
}
