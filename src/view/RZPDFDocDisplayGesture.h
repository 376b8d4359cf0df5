#pragma once

#include "model/RZPDFPage.h"
#include "platform/InputMapping.h"

#include <QPointF>

// One press of the mouse in the document view, from press to release: what
// the view's mouse found out and what the tool's handler did with it so
// far. Points are in the editing page's space. Main thread only.
struct RZPDFDocDisplayGesture {
    platform::ClickCounter clicks;
    bool buttonDown = false;
    // The press selected something a drag may move.
    bool potentiallyDragging = false;
    bool dragging = false;
    // A press landed in the select-rectangle tool's rectangle: the drag moves it.
    bool draggingSelectionRect = false;
    // The handle of that rectangle the press landed on, -1 for the inside.
    int selectionRectHandle = -1;
    QPointF selectionRectOrigin;
    QPointF downMouse;
    QPointF lastMouse;
    // The selection as it was before the press.
    RZPDFImprintList previouslySelected;
};
