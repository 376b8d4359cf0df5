#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

// The hand tool: the drag scrolls the pages under the pointer.
class RZPDFDocDisplayPanningHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    using RZPDFDocDisplayObjectGestureHandler::RZPDFDocDisplayObjectGestureHandler;

    void pressed(QMouseEvent &event) override;
    void dragged(QMouseEvent &event) override;
    void released(QMouseEvent &event) override;
    // Open and closed hands; the zoom lenses with Option (out with Command too).
    std::optional<QCursor> cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButtons buttons) const override;
};
