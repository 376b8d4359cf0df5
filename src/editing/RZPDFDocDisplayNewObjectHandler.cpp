#include "editing/RZPDFDocDisplayNewObjectHandler.h"

#include "view/RZPDFDocDisplay.h"
#include "editing/RZPDFDocDisplayCreating.h"
#include "view/RZPDFDocDisplayPalette.h"

#include <QMouseEvent>

void RZPDFDocDisplayNewObjectHandler::pressed(QMouseEvent &event)
{
    // A polygon being made takes the press as its next corner.
    if (!RZPDFDocDisplayCreating::of(m_view).newCreateItem()) {
        // Freehand strokes always start a new one.
        if (m_view.toolPalette().paletteState() != RZPDFDocDisplayPalette::Scribble && grabObjectOfToolKind()) {
            m_view.update();
            return;
        }
        beginObject(event);
    }
    endPress();
}
