/*
 * Takes back the previous stroke before the marking callback runs, so the undo cannot hit the new
 * stroke's own step.
 */
#include "model/edits/RZPDFHighlighterStroke.h"

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"

void RZPDFHighlighterStroke::stroke(RZPDFDocument &document, bool replacesPrevious, const std::function<void()> &mark)
{
    platform::UndoManager *undo = document.undoManager();
    if (replacesPrevious && undo && undo->canUndo())
        undo->undo();
    mark();
}
