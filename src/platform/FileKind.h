#pragma once

#include <QString>

class QFile;

namespace platform {

// What a path names on disk, links followed. Only a regular file, or a link
// to one, is the user's file to read or to write over: a save renames a new
// file over its target, which would put a regular file in the place of a
// device, a FIFO or a folder (as root, even /dev/null); a read from a FIFO or
// a device waits or never ends.
class FileKind
{
public:
    enum Kind { Missing, Regular, Folder, Device, Fifo, Socket, Other };

    // Links are followed: a link to a regular file is Regular, a link that
    // leads nowhere Missing.
    static Kind of(const QString &path);
    // How a message names the kind: "a folder", "a device", ...
    static QString name(Kind kind);
    // Empty when `path` is a regular file or a link to one, or names nothing
    // and `missingAllowed`; otherwise a sentence saying what the path is,
    // for the error that refuses it.
    static QString refusal(const QString &path, bool missingAllowed);
    // Opens `file` read-only when its path names a regular file or a link
    // to one; otherwise false, with `why` (when given) saying what the path
    // is or why it could not be opened. A FIFO is never opened: opening one
    // waits for a writer, and reading a device may never end.
    static bool openForReading(QFile &file, QString *why = nullptr);
};

} // namespace platform
