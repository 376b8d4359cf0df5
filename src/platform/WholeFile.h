#pragma once

#include <QByteArray>

class QFile;

namespace platform {

// The rest of an open file, read into one buffer. Large files land in
// memory backed by huge pages where the system offers them: a document of
// tens of megabytes is then mapped in a few page faults instead of one per
// 4 KB, each of which costs far more than the copy on a virtual machine.
// Errors show in `file.error()`, as with QIODevice::readAll.
QByteArray readWholeFile(QFile &file);

// Asks for huge pages under the 2 MB-aligned part of `memory`.
void adviseHugePages(void *memory, qsizetype bytes);

} // namespace platform
