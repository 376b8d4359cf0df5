/*
 * Works out the modes that new items get under the process's umask and applies them down a folder
 * tree. The umask is read again for each item changed.
 */
#include "platform/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

namespace {
mode_t umaskValue()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "0022" parses to 18, which is 022, and gives files 0644 and
                // folders 0755.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}
} // namespace

mode_t FileModes::newFile()
{
    return 0666 & ~umaskValue();
}

mode_t FileModes::newFolder()
{
    return 0777 & ~umaskValue();
}

bool FileModes::giveNewModes(const QString &path)
{
    const QFileInfo info(path);
    // chmod follows links, so without this the target would be changed, perhaps outside the tree.
    if (info.isSymLink())
        return true;
    if (!info.isDir())
        return ::chmod(QFile::encodeName(path).constData(), newFile()) == 0;
    bool ok = ::chmod(QFile::encodeName(path).constData(), newFolder()) == 0;
    const QDir folder(path);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        ok = giveNewModes(entry.filePath()) && ok;
    return ok;
}

} // namespace platform
