/*
 * Holds one undo group for exactly as long as the step lives.
 */
#include "model/edits/RZPDFEditStep.h"

#include "model/edits/RZPDFUndoGroup.h"

RZPDFEditStep::RZPDFEditStep(RZPDFDocument *document, const QString &name)
    : m_group(std::make_unique<RZPDFUndoGroup>(document, name))
{
}

// Defaulted here because the unique_ptr needs the complete group type to delete it.
RZPDFEditStep::~RZPDFEditStep() = default;
