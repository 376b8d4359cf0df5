#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

// The measuring tool: the drag measures from the press (Shift keeps the
// line on the axes).
class RZPDFDocDisplayMeasuringHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    using RZPDFDocDisplayObjectGestureHandler::RZPDFDocDisplayObjectGestureHandler;

    void pressed(QMouseEvent &event) override;
    void dragged(QMouseEvent &event) override;
};
