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
// the pointer. Hovering with the text-box tool shows the page-text
// baseline under the pointer.
class RZPDFDocDisplayObjectGestureHandler : public RZPDFDocDisplayInputHandler {
public:
    using RZPDFDocDisplayInputHandler::RZPDFDocDisplayInputHandler;

    void dragged(QMouseEvent &event) override;
    void released(QMouseEvent &event) override;
    void hovered(QMouseEvent &event) override;
    void modifiersChanged(Qt::KeyboardModifiers modifiers) override;
    void drawOverlay(QPainter &painter, const RZPDFViewGeometry &geometry) const override;

protected:
    // One drag step to `location` (page space); false when the selection
    // may not be moved and the step is dropped.
    bool dragTo(QMouseEvent &event, const QPointF &location);
    // A press of a creating tool on objects of its kind selects the topmost.
    bool grabObjectOfToolKind();
    // Makes the current tool's object at the press, when the press is on
    // the editing page and the document allows it.
    void beginObject(const QMouseEvent &event);
    // The common end of a press: a polygon takes the point as a corner.
    void endPress();

private:
    bool pressedOnEditingPage(const QMouseEvent &event) const;
    bool drawsSelectionRect() const;
    bool selectionCanBeDragged() const;
    // The selection rectangle follows a drag from its anchor (square with Shift).
    void stretchSelectionRect(const QPointF &location, const platform::InputModifiers &modifiers);

    // The object of the current press was made by it.
    bool m_createdNow = false;
};
