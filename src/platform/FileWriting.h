#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace platform {

// Files written whole. The system may take only part of a write (a disk
// filling up, a size limit): the rest is written again, so that the failure
// that stops it names its cause ("No space left on device") instead of
// none. Only a regular file, or a link to one, is written over: put in the
// place of a FIFO or a device, a new file would replace the node (as root,
// even /dev/null), and opening a FIFO waits for a reader.
class FileWriting
{
public:
    // Writes all of `data` to the open descriptor `fd`; false with `why`
    // (when given) saying what stopped it.
    static bool writeAll(int fd, const QByteArray &data, QString *why = nullptr);
    // Replaces `path` with the parts, one after the other, through a new
    // file renamed into its place. A path that names something other than a
    // regular file is refused, naming what it is, before anything opens it.
    static bool replaceFile(const QString &path, const QByteArrayList &parts, QString *why = nullptr);
    // Copies the file `from` to the new file `to`.
    static bool copyFile(const QString &from, const QString &to, QString *why = nullptr);
};

} // namespace platform
