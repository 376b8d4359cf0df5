#pragma once

#include "view/RZPDFDocDisplayGesture.h"

#include <QPointF>

#include <memory>

class QMouseEvent;
class QPainter;
class RZPDFDocDisplay;
class RZPDFDocDisplayInputHandler;
class RZPDFViewGeometry;

// The mouse in the document view: the page under the pointer becomes the
// editing page, the steps every tool shares are done here, and the rest of
// the gesture goes to the current tool's input handler, made by the
// handler factory on each press. Owned by the view (view.mouse()); main
// thread only.
class RZPDFDocDisplayMouse {
public:
    explicit RZPDFDocDisplayMouse(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayMouse();

    void mouseDown(QMouseEvent &event);
    void mouseDragged(QMouseEvent &event);
    void mouseUp(QMouseEvent &event);
    // A move with no button down.
    void mouseMoved(QMouseEvent &event);
    // The modifier keys changed (the button may be down).
    void modifiersChanged(Qt::KeyboardModifiers modifiers);
    // What the current gesture shows over the pages, then the tool's
    // handles and measurement.
    void drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const;
    void drawHandles(QPainter &painter, const RZPDFViewGeometry &geometry);
    void drawMeasurement(QPainter &painter, const RZPDFViewGeometry &geometry);

    // Whether page text lies under a point of the editing page (5 points
    // of tolerance).
    bool hasCharPositionInPage(const QPointF &pagePoint) const;
    // Makes `pageNo` the editing page; the object selection is emptied.
    void flipStartingPageInViewTo(qint64 pageNo);

    // The current tool's handler, to ask what the tool is: the gesture's
    // own while it is the current tool's, else one made for the question.
    RZPDFDocDisplayInputHandler &tool();
    // The palette's tool changed: the next press or hover makes its handler.
    void toolChanged();
    // Lets an object still being made (an open polygon) go as it stands.
    void releasePending();

    // The press under way, from press to release.
    const RZPDFDocDisplayGesture &gesture() const { return m_gesture; }
    bool mouseButtonIsDown() const { return m_gesture.buttonDown; }
    bool dragging() const { return m_gesture.dragging; }
    bool draggingSelectionRect() const { return m_gesture.draggingSelectionRect; }

private:
    // The current tool's handler, made again when the tool changed.
    RZPDFDocDisplayInputHandler &handler();
    void makeHandler();

    RZPDFDocDisplay &m_view;
    RZPDFDocDisplayGesture m_gesture;
    std::unique_ptr<RZPDFDocDisplayInputHandler> m_handler;
    // m_handler was made for the current tool.
    bool m_handlerIsCurrent = false;
    // Made to answer for the current tool while m_handler is another's.
    std::unique_ptr<RZPDFDocDisplayInputHandler> m_toolHandler;
};
