/*
 * Switches undo registration off on construction and back on in destruction, both through the
 * document's manager; a document destroyed in between leaves nothing to switch.
 */
#include "model/edits/RZPDFUnrecordedChanges.h"

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"

RZPDFUnrecordedChanges::RZPDFUnrecordedChanges(RZPDFDocument &document) : m_document(&document)
{
    if (platform::UndoManager *undo = document.undoManager()) {
        undo->disableUndoRegistration();
        m_suspended = true;
    }
}

RZPDFUnrecordedChanges::~RZPDFUnrecordedChanges()
{
    if (platform::UndoManager *undo = m_document ? m_document->undoManager() : nullptr; undo && m_suspended)
        undo->enableUndoRegistration();
}
