#pragma once

#include <QCursor>
#include <Qt>

#include <optional>

class QMouseEvent;
class QPainter;
class QPointF;
class RZPDFDocDisplay;
class RZPDFImprint;
class RZPDFViewGeometry;
struct RZPDFDocDisplayGesture;

// What one tool does with the mouse in the document view. The view's mouse
// asks the handler factory for the current tool's handler on each press
// (and for hovering), does the steps every tool shares, and hands the rest
// of the gesture to it: the press, the drags, the release, the modifier
// keys changing while the button is down, and what the gesture draws over
// the pages. The view asks the current tool's handler, never the palette,
// what the tool is: what it selects, its cursor, what it grabs, what it
// draws and the object its presses are still making. Main thread only.
class RZPDFDocDisplayInputHandler {
public:
    RZPDFDocDisplayInputHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture)
        : m_view(view), m_gesture(gesture)
    {
    }
    RZPDFDocDisplayInputHandler(const RZPDFDocDisplayInputHandler &) = delete;
    RZPDFDocDisplayInputHandler &operator=(const RZPDFDocDisplayInputHandler &) = delete;
    virtual ~RZPDFDocDisplayInputHandler() = default;

    // A press: the editing page is the one pressed and the gesture's
    // points are set.
    virtual void pressed(QMouseEvent &event) = 0;
    // A move with the button down.
    virtual void dragged(QMouseEvent &event) = 0;
    // A release the tool answers alone, without the last drag and the
    // common ending; true when it did.
    virtual bool releasedAlone(QMouseEvent &) { return false; }
    // The release, after the last drag.
    virtual void released(QMouseEvent &) {}
    // A move with no button down.
    virtual void hovered(QMouseEvent &) {}
    virtual void modifiersChanged(Qt::KeyboardModifiers) {}
    // The gesture is over: the release at `seconds`, after the common ending.
    virtual void ended(double /*seconds*/) {}
    // Draws what the gesture shows over the pages.
    virtual void drawOverlay(QPainter &, const RZPDFViewGeometry &) const {}
    // Drawn over the editing page after the overlay: the handles of the
    // content picked; then, in the view's space, the last measurement.
    virtual void drawHandles(QPainter &, const RZPDFViewGeometry &) const {}
    virtual void drawMeasurement(QPainter &, const RZPDFViewGeometry &) const {}

    // --- What the tool is -------------------------------------------------------------
    // What the tool selects: how the selections look, what Select All and
    // Copy take.
    enum class Selects { Nothing, Objects, Text, Rectangle };
    virtual Selects selects() const { return Selects::Nothing; }
    // The highlighter: the text its drag selects is marked.
    virtual bool highlights() const { return false; }
    // The selected objects show their handles.
    virtual bool showsSelectionHandles() const { return true; }
    // Whether a press of the tool on `imprint` takes it rather than making
    // a new object (its handles then show their cursors).
    virtual bool grabs(const RZPDFImprint &) const { return false; }
    // The pointer's shape at a point of the view (view coordinates); none
    // leaves it to the selected objects under it.
    virtual std::optional<QCursor> cursorAt(const QPointF & /*viewPoint*/, Qt::KeyboardModifiers,
                                            Qt::MouseButtons) const
    {
        return std::nullopt;
    }
    // An object the tool's presses are still making (an open polygon), and
    // letting it go as it stands (it is inserted).
    virtual bool pending() const { return false; }
    virtual void releasePending() {}
    // A press goes on with the object being made (a polygon's next corner)
    // instead of letting it go.
    virtual bool keepsPendingOnPress() const { return false; }

protected:
    // The event's point in the editing page's space.
    QPointF pagePoint(const QMouseEvent &event) const;

    RZPDFDocDisplay &m_view;
    RZPDFDocDisplayGesture &m_gesture;
};
