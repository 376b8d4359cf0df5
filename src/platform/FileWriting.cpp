/*
 * Puts bytes on disk through raw descriptors, with writeAll() as the one loop that both replacing
 * and copying go through. Both first ask FileKind about the path they must not block on or
 * overwrite, then open, then write. The first failure ends the work and its reason goes out
 * through `why`.
 */
#include "platform/FileWriting.h"

#include "platform/FileKind.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool FileWriting::writeAll(int fd, const QByteArray &data, QString *why)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    // If 6 of 10 bytes are taken, the next round starts at byte 6 with 4 left. Empty data makes no
    // system call and succeeds.
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        // A signal arrived before anything was written; the same bytes are tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that takes nothing without an error is a full disk.
            if (why)
                *why = systemReason(written < 0 ? errno : ENOSPC);
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

bool FileWriting::replaceFile(const QString &path, const QByteArrayList &parts, QString *why)
{
    if (const QString refused = FileKind::refusal(path, true); !refused.isEmpty()) {
        if (why)
            *why = refused;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // Written past the device's own buffer, which holds nothing to flush.
    for (const QByteArray &part : parts)
        if (!writeAll(file.handle(), part, why)) {
            // The write went past the QSaveFile, which did not see it fail, so it has to be told
            // not to replace the target.
            file.cancelWriting();
            return false;
        }
    if (!file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool FileWriting::copyFile(const QString &from, const QString &to, QString *why)
{
    QFile source(from);
    QString refused;
    if (!FileKind::openForReading(source, &refused)) {
        if (why)
            *why = refused;
        return false;
    }
    QFile target(to);
    // NewOnly makes the open fail when `to` already exists, so a copy never overwrites.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (why)
            *why = target.errorString();
        return false;
    }
    constexpr qint64 block = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray data = source.read(block);
        // An empty read means either an error or the end; only error() tells them apart. The end
        // is handled below, after a write of nothing.
        if (data.isEmpty() && source.error() != QFileDevice::NoError) {
            if (why)
                *why = source.errorString();
            return false;
        }
        if (!writeAll(target.handle(), data, why))
            return false;
        if (data.isEmpty())
            break;
    }
    return true;
}

} // namespace platform
