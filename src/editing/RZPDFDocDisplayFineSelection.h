#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/NotificationToken.h"
#include "view/RZPDFExtVarsDocDisplay.h"

#include <QCursor>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class RZPDFDocDisplay;
class RZPDFViewGeometry;

// The fine-select tool: works on what the page content itself draws (a
// block of text, a picture, a group of paths) rather than on the
// application's objects. Holding Ctrl while moving the pointer outlines the
// parts of the content object under it; a click selects one and shows its
// outline with corner handles; dragging a handle resizes it, dragging the
// inside moves it, and the mouse-up puts it there in the page content;
// Delete takes it out of the content.
//
// Every change is one step of the document's undo history made by
// RZPDFContentObjectEdit, which puts the content back byte for byte; the
// tool follows what it announces (the object to select, the page to show).
//
// Rectangles are in page coordinates of the view (the shown page, y up)
// unless named otherwise. Reached as RZPDFDocDisplayFineSelection::of(view);
// main thread only.
class RZPDFDocDisplayFineSelection : public QObject, public platform::Companion<RZPDFDocDisplayFineSelection> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayFineSelection(RZPDFDocDisplay &view);
    using Interactable = RZPDFExtVarsDocDisplay::Interactable;

    // Handle size at a press and while dragging (page units); the cursor
    // areas and drawn handles are this many screen pixels.
    static constexpr double handleSize = 5.0;
    // A press this close outside the selected object keeps it selected.
    static constexpr double selectionMargin = 2.5;
    // Resizing stops this far before an edge would pass the opposite one.
    static constexpr double dragLimit = 5.0;
    // Redrawn around the dragged rectangle.
    static constexpr double redrawMargin = 5.0;
    // Handle areas: 0 top-left corner, 1 top edge, 2 top-right, 3 right
    // edge, 4 bottom-right, 5 bottom edge, 6 bottom-left, 7 left edge (even
    // codes are corners, opposite handles four codes apart), 8 the inside
    // (move), 9 none.
    static constexpr int insideArea = 8;
    static constexpr int noDragArea = 9;

    // --- Handle geometry (y up) ---
    // Every handle area of a rectangle with handles of `size`, corners first.
    static std::vector<std::pair<int, QRectF>> dragAreas(const QRectF &rect, double size);
    // The area under a point, noDragArea when none.
    static int dragArea(const QRectF &rect, const QPointF &point, double size);
    // The rectangle after dragging `area` by `offset`: the inside moves the
    // whole; a handle moves its edges, each stopping `limit` before the
    // opposite edge.
    static QRectF adjust(const QRectF &rect, int area, const QPointF &offset, double limit);
    static QCursor draggingCursor(int area);

    // --- The tool's mouse ---
    // A pointer move with `modifiers`: with Ctrl the parts of the content
    // object under it are outlined (kept when there is none); without Ctrl
    // the outlines go.
    void prepareForBounds(const QPointF &pagePoint, Qt::KeyboardModifiers modifiers);
    // A press: picks the handle area of the selected object, then selects.
    void handleMouseDownInPageWithLocation(const QPointF &location);
    // Selects the content object under a point; with the flag, a point
    // within the margin of the selected object keeps it.
    void selectInteractable(const QPointF &point, bool onlyIfNotInsideCurrentlySelected);
    void draggingInteractableWithLocation(const QPointF &location, const QPointF &downMouse);
    // The release: the object goes where it was dragged (asking for the
    // owner password first when the document may not be changed).
    void finishedDraggingFineWithLocation(const QPointF &location, const QPointF &downMouse);

    // --- Feedback ---
    // The outlines under the pointer, the selected object with its handles
    // and the rectangle being dragged, over the editing page.
    void draw(QPainter &painter, const RZPDFViewGeometry &geometry) const;
    // The cursor of a handle area of the selected object under a point of
    // the view; none elsewhere.
    std::optional<QCursor> cursorAt(const QPointF &viewPoint) const;

    // --- Selection ---
    const std::optional<Interactable> &selectedInteractable() const;
    bool hasSelectedInteractable() const;
    bool selectedInteractableContainsPoint(const QPointF &point) const;
    void clearSelectedInteractable();
    // The content object under a point of the editing page.
    std::optional<Interactable> interactableAt(const QPointF &point) const;

    // --- Changes (each one undo step) ---
    // Takes the selected object out of the page content; false when
    // nothing is selected or the engine refused.
    bool deleteInteractable();
    // Moves and scales the object into `rect` in the page content and
    // selects it there; false when the engine refused.
    bool position(const RZPDFPagePtr &page, const Interactable &object, const QRectF &rect);

private:
    // The engine's object `index` of the page as the view shows it.
    static std::optional<Interactable> interactableFor(const RZPDFPagePtr &page, int index);
    // The object of the page's current content that `object` was (same
    // kind, the same place within a point); none when it is gone.
    static std::optional<Interactable> refind(const RZPDFPagePtr &page, const Interactable &object);
    // The selected object while it belongs to the editing page (the
    // editing page may change under it), else null.
    const Interactable *current() const;
    // Follows a change of a page's content objects: the page shown, the
    // object announced selected.
    void contentObjectChanged(const QVariantMap &info);
    void setSelected(const std::optional<Interactable> &object);

    RZPDFDocDisplay &m_view;
    platform::NotificationToken m_observer;
};
