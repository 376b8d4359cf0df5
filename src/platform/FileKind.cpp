/*
 * Sorts a path by what stat finds there and makes the answer a gate in front of opening. refusal()
 * turns the kind into either an empty string, meaning go on, or a sentence for the user, and
 * openForReading() asks it before touching the file. Nothing is cached: each question is a new
 * stat, so an answer describes the path only at the moment of asking.
 */
#include "platform/FileKind.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

FileKind::Kind FileKind::of(const QString &path)
{
    struct stat st;
    // Any failure of stat counts as Missing, so a path behind a folder that may not be searched
    // reads the same as one that is not there.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Missing;
    if (S_ISREG(st.st_mode))
        return Regular;
    if (S_ISDIR(st.st_mode))
        return Folder;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return Device;
    if (S_ISFIFO(st.st_mode))
        return Fifo;
    if (S_ISSOCK(st.st_mode))
        return Socket;
    return Other;
}

QString FileKind::name(Kind kind)
{
    switch (kind) {
    case Missing:
        return QCoreApplication::translate("FileKind", "nothing");
    case Regular:
        return QCoreApplication::translate("FileKind", "a file");
    case Folder:
        return QCoreApplication::translate("FileKind", "a folder");
    case Device:
        return QCoreApplication::translate("FileKind", "a device");
    case Fifo:
        return QCoreApplication::translate("FileKind", "a FIFO (named pipe)");
    case Socket:
        return QCoreApplication::translate("FileKind", "a socket");
    case Other:
        break;
    }
    return QCoreApplication::translate("FileKind", "a special file");
}

QString FileKind::refusal(const QString &path, bool missingAllowed)
{
    const Kind kind = of(path);
    if (kind == Regular || (kind == Missing && missingAllowed))
        return {};
    // A path that ends in a slash has no file name: "/tmp/" is then shown whole instead of as
    // empty quotes.
    const QString shown = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
    if (kind == Missing)
        return QCoreApplication::translate("FileKind", "“%1” does not exist.").arg(shown);
    // Both values go into one arg() call, which fills them in a single pass: a file named "a%2"
    // keeps its "%2".
    return QCoreApplication::translate("FileKind", "“%1” is %2, not a regular file.").arg(shown, name(kind));
}

bool FileKind::openForReading(QFile &file, QString *why)
{
    if (const QString refused = refusal(file.fileName(), false); !refused.isEmpty()) {
        if (why)
            *why = refused;
        return false;
    }
    if (file.open(QIODevice::ReadOnly))
        return true;
    if (why)
        *why = file.errorString();
    return false;
}

} // namespace platform
