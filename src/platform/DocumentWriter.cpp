/*
 * Supplies what a writer answers when it implements only mayWrite and bytesToWrite: save commands
 * pass unchanged, and autosave uses a private copy without waiting.
 */
#include "platform/DocumentWriter.h"

namespace platform {

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::wasWritten(const Write &, bool) {}

Document::SaveOperationType DocumentWriter::saveCommandBegins(Document::SaveOperationType operation)
{
    return operation;
}

bool DocumentWriter::autosavesInPlace() const
{
    return false;
}

bool DocumentWriter::autosaveWaitsToSchedule()
{
    return false;
}

bool DocumentWriter::autosaveWaitsToSave()
{
    return false;
}

} // namespace platform
