/*
 * Opens an undo group on construction, then names and closes it on destruction, so the edits
 * registered in between form one step.
 */
#include "model/edits/RZPDFUndoGroup.h"

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"

RZPDFUndoGroup::RZPDFUndoGroup(RZPDFDocument *document, const QString &name)
    : m_document(document), m_name(name)
{
    if (platform::UndoManager *undo = m_document ? m_document->undoManager() : nullptr) {
        undo->beginUndoGrouping();
        m_open = true;
    }
}

RZPDFUndoGroup::RZPDFUndoGroup(RZPDFDocument &document, const QString &name) : RZPDFUndoGroup(&document, name)
{
}

RZPDFUndoGroup::~RZPDFUndoGroup()
{
    // Looked up again because the document may be gone by now; m_open prevents closing a group
    // that was never opened.
    platform::UndoManager *undo = m_document ? m_document->undoManager() : nullptr;
    if (!m_open || !undo)
        return;
    // Named while still open, so an operation that changed nothing renames
    // no earlier step.
    if (!m_name.isEmpty())
        undo->setActionName(m_name);
    undo->endUndoGrouping();
}
