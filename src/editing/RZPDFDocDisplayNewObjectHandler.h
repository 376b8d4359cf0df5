#pragma once

#include "editing/RZPDFDocDisplayObjectGestureHandler.h"

// The tools that make page objects (form fields, annotations, shapes,
// freehand strokes). A press on an object of the tool's own kind selects
// it (a drag then moves or scales it); elsewhere on the page it makes a
// new object when the document allows it, else the owner-password dialog
// opens. The drag shapes the new object and the release inserts it; a
// polygon collects a corner per press.
class RZPDFDocDisplayNewObjectHandler : public RZPDFDocDisplayObjectGestureHandler {
public:
    using RZPDFDocDisplayObjectGestureHandler::RZPDFDocDisplayObjectGestureHandler;

    void pressed(QMouseEvent &event) override;
};
