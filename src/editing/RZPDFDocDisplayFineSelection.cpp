/*
 * Lets the user pick, move, resize and delete the pieces that a page's content draws. A press
 * records which handle of the selected object it hit and then selects; drag steps rebuild a
 * preview rectangle from the object's unchanged bounds; the release turns that rectangle into one
 * RZPDFContentObjectEdit. The edit's notification comes back to contentObjectChanged(), which sets
 * the new selection, so a successful change leaves the selection to it. Selection, hover outlines
 * and preview live in the view's extVars(). Edits use engine coordinates, the selection and the
 * mouse use page coordinates, and the hover outlines use view coordinates.
 */
#include "editing/RZPDFDocDisplayFineSelection.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFContentObjectEdit.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/NotificationCenter.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPermissions.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Outline colours: the parts under the pointer, the selected object, the
// rectangle being dragged.
const QColor hoverColor = QColor::fromRgbF(0.5f, 0.5f, 0.8f, 0.6f);
const QColor selectedColor = QColor::fromRgbF(0.5f, 0.5f, 0.9f, 1.0f);
const QColor draggingColor = QColor::fromRgbF(0.3f, 0.3f, 0.9f, 0.8f);

// The largest shift of any one edge, so it is 0 only when the two rectangles coincide. The release
// uses it to tell a real drag from a click.
double cornerDistance(const QRectF &a, const QRectF &b)
{
    return std::max({std::abs(a.left() - b.left()), std::abs(a.right() - b.right()), std::abs(a.top() - b.top()),
                     std::abs(a.bottom() - b.bottom())});
}

} // namespace

RZPDFDocDisplayFineSelection::RZPDFDocDisplayFineSelection(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayFineSelection"));
    // Registered without a sender, with the test inside the callback: the view's document is
    // looked up at each notification, so a document set later is followed without registering
    // again.
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditContentObjectChangedNotification, nullptr, [this](const platform::Notification &n) {
            if (n.sender && n.sender == m_view.document())
                contentObjectChanged(n.userInfo);
        });
}

// --- Handle geometry ------------------------------------------------------------------------

std::vector<std::pair<int, QRectF>> RZPDFDocDisplayFineSelection::dragAreas(const QRectF &rect, double size)
{
    // Normalized first, since a negative width or height would swap the sides the codes stand for.
    // With y up, QRectF's bottom() is the larger y, which is why the top-left handle, code 0, sits
    // at left() and bottom().
    const QRectF r = rect.normalized();
    const double h = size / 2;
    const auto square = [h](double x, double y) { return QRectF(x - h, y - h, 2 * h, 2 * h); };
    // Edges run between the corner squares.
    const double innerW = std::max(0.0, r.width() - size), innerH = std::max(0.0, r.height() - size);
    // The order matters, as dragArea() takes the first match: corners win over edges, and edges
    // over the inside that they half cover. A 100 by 40 rectangle with size 5 gets 5 by 5 corner
    // squares, top and bottom strips 95 long and side strips 35 long.
    return {
        {0, square(r.left(), r.bottom())},
        {2, square(r.right(), r.bottom())},
        {4, square(r.right(), r.top())},
        {6, square(r.left(), r.top())},
        {1, QRectF(r.left() + h, r.bottom() - h, innerW, size)},
        {3, QRectF(r.right() - h, r.top() + h, size, innerH)},
        {5, QRectF(r.left() + h, r.top() - h, innerW, size)},
        {7, QRectF(r.left() - h, r.top() + h, size, innerH)},
        {insideArea, r},
    };
}

int RZPDFDocDisplayFineSelection::dragArea(const QRectF &rect, const QPointF &point, double size)
{
    // An edge strip shrinks to nothing once the rectangle is no larger than a handle, and is then
    // skipped. On a rectangle 4 wide with size 5 the two top corner squares overlap, and a point
    // in both goes to code 0, which is listed first.
    for (const auto &[area, r] : dragAreas(rect, size))
        if (r.width() > 0 && r.height() > 0 && r.contains(point))
            return area;
    return noDragArea;
}

QRectF RZPDFDocDisplayFineSelection::adjust(const QRectF &rect, int area, const QPointF &offset, double limit)
{
    QRectF r = rect.normalized();
    if (area == insideArea)
        return r.translated(offset);
    // noDragArea and unknown codes leave the rectangle as it was, apart from normalizing it.
    if (area < 0 || area >= insideArea)
        return r;
    // Which edges the handle carries (y up: the top is the larger y).
    const bool top = area == 0 || area == 1 || area == 2;
    const bool bottom = area == 4 || area == 5 || area == 6;
    const bool left = area == 0 || area == 6 || area == 7;
    const bool right = area == 2 || area == 3 || area == 4;
    double x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    // The moved edge is clamped against the opposite one, which stays put. With x from 0 to 100
    // and a limit of 5, dragging the left edge by 120 stops at min(120, 95) = 95, so a handle drag
    // cannot turn the rectangle inside out.
    if (left)
        x0 = std::min(x0 + offset.x(), x1 - limit);
    if (right)
        x1 = std::max(x1 + offset.x(), x0 + limit);
    if (bottom)
        y0 = std::min(y0 + offset.y(), y1 - limit);
    if (top)
        y1 = std::max(y1 + offset.y(), y0 + limit);
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QCursor RZPDFDocDisplayFineSelection::draggingCursor(int area)
{
    // Opposite handles, four codes apart, share their arrows.
    static const Qt::CursorShape shapes[4] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                              Qt::SizeHorCursor};
    // Codes 0 and 4 give the same index, as do 1 and 5, 2 and 6, 3 and 7. The inside and
    // noDragArea both get the open hand, so cursorAt() rules out noDragArea before it asks.
    return area >= 0 && area < insideArea ? QCursor(shapes[area % 4]) : QCursor(Qt::OpenHandCursor);
}

// --- Content objects ------------------------------------------------------------------------

std::optional<RZPDFDocDisplayFineSelection::Interactable>
RZPDFDocDisplayFineSelection::interactableFor(const RZPDFPagePtr &page, int index)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    // Callers pass on the index from a hit test or a search unchecked; a negative one means
    // nothing was found and ends here.
    if (!engine || index < 0)
        return std::nullopt;
    const auto content = engine->pageContent();
    if (!content || index >= int(content->objects.size()))
        return std::nullopt;
    const KWPDFPageContent::Object &o = content->objects[size_t(index)];
    const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*page);
    Interactable found;
    found.page = page;
    found.object = index;
    // Index and generation belong together: the index counts only for content of this generation,
    // and refind() compares the two before it reuses the index.
    found.generation = content->generation;
    found.kind = int(o.kind);
    // Both forms are kept: the engine bounds identify the object to the edit and to refind(), the
    // page bounds serve hit tests, dragging and drawing.
    found.engineBounds = o.bounds;
    found.bounds = toPage.mapRect(o.bounds);
    // A block of text shows each run it draws; pictures and paths are one part.
    if (o.kind == KWPDFPageContent::TextBlock) {
        // lastOp is included in the range, and the second test keeps the loop within the
        // operations the content has. Uniting with an empty rectangle yields the other one, so the
        // run grows from its first glyph.
        for (int op = o.firstOp; op <= o.lastOp && op < int(content->ops.size()); ++op) {
            QRectF run;
            for (int glyph : content->glyphsOfOp(op))
                run = run.united(content->glyphs[size_t(glyph)].bounds());
            // A run without any visible extent adds no outline.
            if (!run.isEmpty())
                found.allBounds.push_back(toPage.mapRect(run));
        }
    }
    // Leaves at least one part to outline, even for a text block whose runs are all empty.
    if (found.allBounds.empty())
        found.allBounds.push_back(found.bounds);
    return found;
}

std::optional<RZPDFDocDisplayFineSelection::Interactable>
RZPDFDocDisplayFineSelection::refind(const RZPDFPagePtr &page, const Interactable &object)
{
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    const auto content = engine ? engine->pageContent() : nullptr;
    if (!content)
        return std::nullopt;
    // In unchanged content the old index still points at the object. After a rebuild the index may
    // name something else, so the object is looked up by kind and engine bounds instead.
    if (content->generation == object.generation)
        return interactableFor(page, object.object);
    return interactableFor(page, RZPDFContentObjectEdit::find(*engine, object.kind, object.engineBounds));
}

std::optional<RZPDFDocDisplayFineSelection::Interactable>
RZPDFDocDisplayFineSelection::interactableAt(const QPointF &point) const
{
    const RZPDFPagePtr page = m_view.editingPage();
    const RZPDFPage::EnginePage engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return std::nullopt;
    // The point arrives in page coordinates, while the engine tests hits in its own.
    const QPointF inEngine = RZPDFViewGeometry::pageToEngineTransform(*page).map(point);
    return interactableFor(page, engine->interactable(inEngine));
}

// --- Selection --------------------------------------------------------------------------------

const std::optional<RZPDFDocDisplayFineSelection::Interactable> &
RZPDFDocDisplayFineSelection::selectedInteractable() const
{
    return m_view.extVars()->selectedInteractable;
}

const RZPDFDocDisplayFineSelection::Interactable *RZPDFDocDisplayFineSelection::current() const
{
    const std::optional<Interactable> &selected = selectedInteractable();
    const RZPDFPagePtr page = selected ? selected->page.lock() : nullptr;
    // The pointer leads into the optional held by extVars(), so it must not be used after
    // setSelected() or clearSelectedInteractable(). The stored page is a weak reference: a
    // selection on a page that is gone, or is no longer the editing page, counts as none.
    return page && page == m_view.editingPage() ? &*selected : nullptr;
}

bool RZPDFDocDisplayFineSelection::hasSelectedInteractable() const
{
    return current() != nullptr;
}

bool RZPDFDocDisplayFineSelection::selectedInteractableContainsPoint(const QPointF &point) const
{
    const Interactable *selected = current();
    return selected && selected->bounds.contains(point);
}

void RZPDFDocDisplayFineSelection::setSelected(const std::optional<Interactable> &object)
{
    // Replaces the selection alone; hover outlines and the drag preview stay, unlike in
    // clearSelectedInteractable().
    m_view.extVars()->selectedInteractable = object;
    m_view.update();
}

void RZPDFDocDisplayFineSelection::clearSelectedInteractable()
{
    RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    // Skips the repaint when there is nothing to clear.
    if (!vars->selectedInteractable && vars->allBounds.empty() && !vars->draggingInteractableRect)
        return;
    vars->selectedInteractable.reset();
    vars->allBounds.clear();
    vars->draggingInteractableRect.reset();
    m_view.update();
}

// --- The tool's mouse ---------------------------------------------------------------------------

void RZPDFDocDisplayFineSelection::prepareForBounds(const QPointF &pagePoint, Qt::KeyboardModifiers modifiers)
{
    RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    if (!(modifiers & Qt::ControlModifier)) {
        if (!vars->allBounds.empty()) {
            vars->allBounds.clear();
            m_view.update();
        }
        return;
    }
    // Over empty page space the last outlines stay.
    const std::optional<Interactable> under = interactableAt(pagePoint);
    if (!under)
        return;
    // The outlines are stored in view coordinates, unlike the selected object's parts, and draw()
    // therefore maps the two with different transforms.
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    std::vector<QRectF> parts;
    for (const QRectF &part : under->allBounds)
        parts.push_back(RZPDFViewGeometry::pageToView(part, pageRect));
    // Moving about within one object yields the same parts, so only a change causes a repaint.
    if (parts == vars->allBounds)
        return;
    vars->allBounds = std::move(parts);
    m_view.update();
}

void RZPDFDocDisplayFineSelection::handleMouseDownInPageWithLocation(const QPointF &location)
{
    RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    const Interactable *selected = current();
    // Worked out before selectInteractable() can replace the selection, because the handles belong
    // to the object shown at the press. A press that picks another object thus leaves noDragArea,
    // and a second press is needed to drag it. The outer half of a handle, 5 / 2 = 2.5, equals
    // selectionMargin, so pressing a handle keeps the object selected.
    vars->draggingArea = selected ? dragArea(selected->bounds, location, handleSize) : noDragArea;
    vars->draggingInteractableRect.reset();
    selectInteractable(location, true);
}

void RZPDFDocDisplayFineSelection::selectInteractable(const QPointF &point, bool onlyIfNotInsideCurrentlySelected)
{
    const Interactable *selected = current();
    if (onlyIfNotInsideCurrentlySelected && selected
        && selected->bounds.adjusted(-selectionMargin, -selectionMargin, selectionMargin, selectionMargin)
               .contains(point))
        return;
    // Over empty page space this finds nothing, and so deselects.
    setSelected(interactableAt(point));
}

void RZPDFDocDisplayFineSelection::draggingInteractableWithLocation(const QPointF &location, const QPointF &downMouse)
{
    RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    const Interactable *selected = current();
    if (!selected || vars->draggingArea == noDragArea)
        return;
    const auto redraw = [this](const QRectF &r) {
        m_view.drawing().setNeedsDisplayInPageRect(r.adjusted(-redrawMargin, -redrawMargin, redrawMargin, redrawMargin));
    };
    // The preview's old place is redrawn before the rectangle is replaced; otherwise its outline
    // would remain on screen.
    if (vars->draggingInteractableRect)
        redraw(*vars->draggingInteractableRect);
    // Computed from the untouched bounds and the whole way since the press, not from the last
    // step. Rounding does not add up, and a handle held at dragLimit comes free again when the
    // pointer returns.
    vars->draggingInteractableRect = adjust(selected->bounds, vars->draggingArea, location - downMouse, dragLimit);
    redraw(*vars->draggingInteractableRect);
}

void RZPDFDocDisplayFineSelection::finishedDraggingFineWithLocation(const QPointF &location, const QPointF &downMouse)
{
    RZPDFDocument *document = m_view.document();
    RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    if (!document)
        return;
    if (!document->canModify()) {
        // Nothing moves yet; once unlocked the drag ends as if released now.
        const std::optional<QRectF> shown = std::exchange(vars->draggingInteractableRect, std::nullopt);
        if (!shown)
            return;
        m_view.drawing().setNeedsDisplayInPageRect(shown->adjusted(-redrawMargin, -redrawMargin, redrawMargin, redrawMargin));
        QPointer<RZPDFDocDisplay> view(&m_view);
        // The callback runs this method again with the same two points; draggingArea is still in
        // extVars(), so the rectangle can be rebuilt. The QPointer covers a view closed while the
        // dialog is up.
        m_view.permissions().showPermissionsDisallowDialog(QString(), [view, location, downMouse] {
            if (view)
                RZPDFDocDisplayFineSelection::of(*view).finishedDraggingFineWithLocation(location, downMouse);
        });
        return;
    }
    const RZPDFPagePtr page = m_view.editingPage();
    // Brings the preview up to the release point, which may lie beyond the last drag step. After a
    // click without movement it creates a preview equal to the bounds, which the distance test
    // below filters out.
    if (current() && page)
        draggingInteractableWithLocation(location, downMouse);
    if (const std::optional<QRectF> target = std::exchange(vars->draggingInteractableRect, std::nullopt)) {
        // A press and release in one place changes nothing in the content.
        const Interactable *selected = current();
        if (selected && page && cornerDistance(*target, selected->bounds) > 1e-6)
            position(page, Interactable(*selected), *target);
        m_view.drawing().setNeedsDisplayInPageRect(
            target->adjusted(-redrawMargin, -redrawMargin, redrawMargin, redrawMargin));
    }
}

// --- Changes ------------------------------------------------------------------------------------

namespace {

RZPDFContentObjectEdit::Object contentObject(const RZPDFExtVarsDocDisplay::Interactable &object)
{
    // The engine bounds are handed over rather than the page bounds, along with the generation the
    // index belongs to.
    return {object.object, object.generation, object.kind, object.engineBounds};
}

} // namespace

bool RZPDFDocDisplayFineSelection::position(const RZPDFPagePtr &page, const Interactable &object, const QRectF &rect)
{
    if (!page)
        return false;
    // The edit works in engine coordinates, so the page rectangle is mapped back before it is
    // handed over.
    const QRectF target = RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(rect.normalized());
    return RZPDFContentObjectEdit(page).position(contentObject(object), target);
}

bool RZPDFDocDisplayFineSelection::deleteInteractable()
{
    const RZPDFPagePtr page = m_view.editingPage();
    const Interactable *selected = current();
    // A refused removal also drops the selection. On success it is left alone here, since
    // contentObjectChanged() sets it from the notification.
    if (!page || !selected || !RZPDFContentObjectEdit(page).remove(contentObject(*selected))) {
        clearSelectedInteractable();
        return false;
    }
    return true;
}

void RZPDFDocDisplayFineSelection::contentObjectChanged(const QVariantMap &info)
{
    const RZPDFPagePtr page = info.value(RZPDFEditPageKey).value<RZPDFPagePtr>();
    if (!page)
        return;
    // Undo and redo show the page they change.
    const int index = page->pageIndex();
    // The page is changed before anything is selected, because current() ignores a selection that
    // is not on the editing page.
    if (index >= 0 && index != m_view.startingPageInView())
        m_view.navigation().gotoPageNo(index);
    // These outlines were taken from the content before the change.
    m_view.extVars()->allBounds.clear();
    std::optional<Interactable> selected;
    // Without this key there is nothing to select, and the selection is cleared below. With it,
    // the object is found again by its kind and its bounds in engine coordinates.
    if (info.contains(RZPDFEditContentObjectKey)) {
        const QVariantMap object = info.value(RZPDFEditContentObjectKey).toMap();
        Interactable wanted;
        wanted.kind = object.value(QStringLiteral("kind")).toInt();
        wanted.engineBounds = object.value(QStringLiteral("bounds")).toRectF();
        selected = refind(page, wanted);
    }
    setSelected(selected);
}

// --- Feedback -----------------------------------------------------------------------------------

void RZPDFDocDisplayFineSelection::draw(QPainter &painter, const RZPDFViewGeometry &geometry) const
{
    const RZPDFExtVarsDocDisplay *vars = m_view.extVars();
    const Interactable *selected = current();
    if (vars->allBounds.empty() && !selected && !vars->draggingInteractableRect)
        return;
    const QTransform viewToWidget = geometry.viewToWidgetTransform();
    const QTransform pageToWidget = geometry.pageToWidgetTransform(m_view.viewRectForPageNo(m_view.startingPageInView()));
    painter.save();
    // Everything below is mapped to widget pixels by hand, so lines and handles keep their size on
    // screen at any zoom.
    painter.resetTransform();
    painter.setBrush(Qt::NoBrush);
    const auto pen = [](const QColor &color, double width) {
        QPen p(color);
        p.setWidthF(width);
        p.setCosmetic(true);
        return p;
    };
    if (!vars->allBounds.empty()) {
        QPainterPath path;
        for (const QRectF &r : vars->allBounds)
            path.addRect(viewToWidget.mapRect(r));
        painter.setPen(pen(hoverColor, 0.75));
        painter.drawPath(path);
    }
    if (selected) {
        painter.setPen(pen(selectedColor, 1.0));
        for (const QRectF &r : selected->allBounds)
            painter.drawRect(pageToWidget.mapRect(r));
        // The handles sit on the corners of the whole object, where a
        // press resizes it.
        const QRectF whole = pageToWidget.mapRect(selected->bounds);
        QPainterPath handles;
        const double h = handleSize / 2;
        for (const QPointF &c : {whole.topLeft(), whole.topRight(), whole.bottomRight(), whole.bottomLeft()})
            handles.addRect(QRectF(c.x() - h, c.y() - h, handleSize, handleSize));
        painter.setBrush(Qt::white);
        painter.drawPath(handles);
        // Without this reset the dragged rectangle below would be filled white and hide the
        // content.
        painter.setBrush(Qt::NoBrush);
    }
    if (vars->draggingInteractableRect && m_view.editingPage()) {
        painter.setPen(pen(draggingColor, 1.0));
        painter.drawRect(pageToWidget.mapRect(*vars->draggingInteractableRect));
    }
    painter.restore();
}

std::optional<QCursor> RZPDFDocDisplayFineSelection::cursorAt(const QPointF &viewPoint) const
{
    const Interactable *selected = current();
    if (!selected)
        return std::nullopt;
    const QRectF inView =
        RZPDFViewGeometry::pageToView(selected->bounds, m_view.viewRectForPageNo(m_view.startingPageInView()));
    const double scale = m_view.zooming().currentViewingScale();
    // Areas are tested in view coordinates, so the pixel size is divided by the scale: at scale 2
    // a handle of 5 pixels spans 2.5 view units. A scale of 0 or less counts as 1.
    const int area = dragArea(inView, viewPoint, handleSize / (scale > 0 ? scale : 1.0));
    if (area == noDragArea)
        return std::nullopt;
    return draggingCursor(area);
}
