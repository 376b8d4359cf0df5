#pragma once

#include "platform/CompanionTable.h"
#include <QCursor>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <array>

class QHelpEvent;
class RZPDFDocDisplay;
struct RZPDFDocDisplayGesture;

// The pointer's shape over the document view, telling what a press would
// do there: resize arrows on the handles of the selected objects and of
// the selection rectangle, an open hand to move that rectangle, crosshairs
// where a rectangle or text box is drawn, the I-beam over page text and
// the pointing hand over links for the text tools, the highlighter pen,
// and open and closed hands and zoom lenses for the hand tool. The eight
// handles of the selection rectangle are laid out here for the mouse too,
// and annotations show their tooltips.
// Reached as RZPDFDocDisplayCursors::of(view); main thread only.
class RZPDFDocDisplayCursors : public QObject, public platform::Companion<RZPDFDocDisplayCursors> {
    Q_OBJECT
public:
    // `gesture` is the view's mouse's press under way (a handle dragged
    // keeps its arrows).
    RZPDFDocDisplayCursors(RZPDFDocDisplay &view, const RZPDFDocDisplayGesture &gesture);
    // Our own cursor images, drawn once (hot spots as the artwork needs).
    enum class Image { ZoomIn, ZoomOut, Highlighter, FineSelect, EyeDropper };
    static QCursor cursor(Image image);
    // Handles of the selection rectangle, in view coordinates: 0 the corner
    // at the smaller x and y, 1 at the larger x and y, 2 larger x smaller y,
    // 3 smaller x larger y, 4 the edge at the smaller y, 5 at the larger y,
    // 6 at the smaller x, 7 at the larger x.
    static constexpr int handleCount = 8;
    static std::array<QRectF, handleCount> handleRects(const QRectF &rect);
    // The rectangle after handle `handle` (-1 the whole rectangle) moved by
    // `by`; an edge that would pass the opposite one stays.
    static QRectF movedSelectionRect(const QRectF &rect, int handle, const QPointF &by);

    // The shown selection rectangle's handle area (view coordinates):
    // clipped to the last selected object while objects are selected.
    QRectF selectionRectHandleArea() const;
    // The handle of the selection rectangle under a view point, -1 for none.
    int selectionRectHandleAt(const QPointF &viewPoint) const;
    // The cursor for a point of the view with these keys and buttons.
    QCursor cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) const;
    // Sets the view's cursor for where the pointer is.
    void updateAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // The same at the last point seen, with new keys.
    void updateCursor(Qt::KeyboardModifiers modifiers);
    // The tooltip text of the topmost annotation of a shown page under a
    // point of the view; empty when none has one.
    QString toolTipAt(const QPointF &viewPoint) const;
    // Answers the platform's request for a tooltip; false when none shows.
    bool showToolTip(QHelpEvent &event);

    // The text tools' cursor: the pointing hand over links and addresses,
    // the I-beam over page text, the highlighter's pen elsewhere on the page.
    QCursor textCursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers, bool highlighter) const;
    // The select-rectangle tool's: the handles' arrows, the hand that moves
    // the rectangle, crosshairs elsewhere.
    QCursor selectionRectCursorAt(const QPointF &viewPoint, Qt::MouseButtons buttons) const;

private:

    RZPDFDocDisplay &m_view;
    const RZPDFDocDisplayGesture &m_gesture;
    QPointF m_lastViewPoint;
    Qt::MouseButtons m_lastButtons;
};
