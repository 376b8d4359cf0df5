#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

// The fine-selection tool: the parts of page content under the pointer are
// outlined as it hovers; a press picks one, a drag moves it.
class RZPDFDocDisplayFineSelectingHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    using RZPDFDocDisplayObjectGestureHandler::RZPDFDocDisplayObjectGestureHandler;

    void pressed(QMouseEvent &event) override;
    void dragged(QMouseEvent &event) override;
    void released(QMouseEvent &event) override;
    void hovered(QMouseEvent &event) override;
    // The picked content's handles' arrows, else the fine-selection pointer.
    std::optional<QCursor> cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButtons buttons) const override;
};
