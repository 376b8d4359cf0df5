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
};
