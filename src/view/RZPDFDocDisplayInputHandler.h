#pragma once

#include <Qt>

class QMouseEvent;
class QPainter;
class QPointF;
class RZPDFDocDisplay;
class RZPDFViewGeometry;
struct RZPDFDocDisplayGesture;

// What one tool does with the mouse in the document view. The view's mouse
// asks the handler factory for the current tool's handler on each press
// (and for hovering), does the steps every tool shares, and hands the rest
// of the gesture to it: the press, the drags, the release, the modifier
// keys changing while the button is down, and what the gesture draws over
// the pages. Main thread only.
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
    // Draws what the gesture shows over the pages.
    virtual void drawOverlay(QPainter &, const RZPDFViewGeometry &) const {}

protected:
    // The event's point in the editing page's space.
    QPointF pagePoint(const QMouseEvent &event) const;

    RZPDFDocDisplay &m_view;
    RZPDFDocDisplayGesture &m_gesture;
};
