#pragma once

#include "model/RZPDFPage.h"
#include "view/RZPDFDocDisplayInputHandler.h"

#include <QPointF>

namespace platform {
struct InputModifiers;
}

// What every tool's gesture does with the page objects unless the tool
// does otherwise: a drag first shapes a new object still being made, else
// scales the selection by the handle pressed, moves the selection (lining
// it up with the guides), or stretches the selection rectangle of the
// selecting tools; the release ends whichever of these ran, or, after a
// double click of the select-objects tool, opens or closes the note under
// the pointer.
class RZPDFDocDisplayObjectGestureHandler : public RZPDFDocDisplayInputHandler {
public:
    using RZPDFDocDisplayInputHandler::RZPDFDocDisplayInputHandler;

    void dragged(QMouseEvent &event) override;
    void released(QMouseEvent &event) override;
    void modifiersChanged(Qt::KeyboardModifiers modifiers) override;
    // The factory and the box edited in place hear that the press is over.
    void ended(double seconds) override;
    // The content picked with Fine Select and the last measurement stay
    // shown under every tool until the next press.
    void drawHandles(QPainter &painter, const RZPDFViewGeometry &geometry) const override;
    void drawMeasurement(QPainter &painter, const RZPDFViewGeometry &geometry) const override;
    // While the editing bar keeps the Scribble or Polygon tool, the strokes
    // just drawn show no handles.
    bool showsSelectionHandles() const override;
    // The object being made by the presses of a creating tool, or of the
    // highlighter away from text.
    bool pending() const override;
    void releasePending() override;
    // One drag step to `location` (page space) and the release of a new
    // object still being made; false when there is none.
    virtual bool shapeNewObject(QMouseEvent &, const QPointF &) { return false; }
    virtual bool finishNewObject(QMouseEvent &) { return false; }

protected:
    // One drag step to `location` (page space); false when the selection
    // may not be moved and the step is dropped.
    bool dragTo(QMouseEvent &event, const QPointF &location);
    // The common end of a press.
    void endPress();

private:
    bool drawsSelectionRect() const;
    bool selectionCanBeDragged() const;
    // The selection rectangle follows a drag from its anchor (square with Shift).
    void stretchSelectionRect(const QPointF &location, const platform::InputModifiers &modifiers);
};
