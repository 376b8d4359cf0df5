#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Files written whole. The system may take only part of a write (a disk
// filling up, a size limit): the rest is written again, so that the failure
// that stops it names its cause ("No space left on device") instead of
// none.
class FileWriting
{
public:
    // Writes all of `data` to the open descriptor `fd`; false with `why`
    // (when given) saying what stopped it.
    static bool writeAll(int fd, const QByteArray &data, QString *why = nullptr);
    // Copies the file `from` to the new file `to`.
    static bool copyFile(const QString &from, const QString &to, QString *why = nullptr);
};

} // namespace platform
