/*
 * Empties a document's undo manager after a form reset or a layout change, and does nothing when
 * the document has no manager.
 */
#include "model/edits/RZPDFUndoHistory.h"

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"

void RZPDFUndoHistory::forgetAfterFormReset(RZPDFDocument &document)
{
    forget(document);
}

void RZPDFUndoHistory::forgetAfterLayoutChange(RZPDFDocument &document)
{
    forget(document);
}

void RZPDFUndoHistory::forget(RZPDFDocument &document)
{
    if (platform::UndoManager *undo = document.undoManager())
        undo->removeAllActions();
}
