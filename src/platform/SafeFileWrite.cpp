#include "platform/SafeFileWrite.h"

#include "platform/FileKind.h"
#include "platform/FileModes.h"
#include "platform/FileWriting.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace platform {

namespace {

// Safe saves write ".<name>.XXXXXX" beside the file; XXXXXX is what
// QTemporaryFile puts there.
QString temporaryPattern(const QString &fileName)
{
    return QStringLiteral("/.") + fileName + QStringLiteral(".XXXXXX");
}

// Whether the entry `candidate` of a folder is named as a safe save's
// temporary file of the file whose name is `prefix` less its dots
// (".name." and six letters or digits).
bool isOurTemporaryName(const char *candidate, const QByteArray &prefix)
{
    if (std::strncmp(candidate, prefix.constData(), size_t(prefix.size())) != 0
        || std::strlen(candidate) != size_t(prefix.size()) + 6)
        return false;
    for (const char *c = candidate + prefix.size(); *c; ++c)
        if (!(*c >= '0' && *c <= '9') && !(*c >= 'a' && *c <= 'z') && !(*c >= 'A' && *c <= 'Z'))
            return false;
    return true;
}

// Holds an advisory lock on a temporary file while a save writes it, so
// another process (or a later open) can tell a live save from the leftover
// of one that was killed: the kernel drops the lock with the process.
class TemporaryLock
{
public:
    explicit TemporaryLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX | LOCK_NB);
    }
    ~TemporaryLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TemporaryLock(const TemporaryLock &) = delete;
    TemporaryLock &operator=(const TemporaryLock &) = delete;

private:
    int m_fd;
};

bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What the replaced file carried beside its bytes, given to the new file
// where the user may set it: its group (one of the user's own; the owner
// too when the saver is root) and the extended attributes of the user's
// namespace (tags, a download's origin). A save in place is then the same
// file to whoever looks at it, but for its hard links, which keep the old
// contents.
void keepOwnershipAndAttributes(const QString &target, const struct stat &was, int fd)
{
    if (::fchown(fd, was.st_uid, was.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), was.st_gid);
    const QByteArray path = QFile::encodeName(target);
    const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, Qt::Uninitialized);
    const ssize_t listed = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (listed <= 0)
        return;
    names.truncate(listed);
    for (const QByteArray &name : names.split('\0')) {
        if (!name.startsWith("user."))
            continue;
        const ssize_t length = ::getxattr(path.constData(), name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t read = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (read >= 0)
            (void)::fsetxattr(fd, name.constData(), value.constData(), size_t(read), 0);
    }
}

// Renames `from` to `to` where no file is; false with errno (EEXIST when
// one is). A file system without a rename that refuses is given a second
// name, then the first goes.
bool placeAsNewFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

// Removes the entries of `folderPath` that `ours` names and that are stale
// temporaries: our own regular files no running save holds.
int removeStale(const QString &folderPath, const std::function<bool(const char *)> &ours)
{
    // The folder is read by name alone: Qt's listing of a folder of
    // thousands of files (downloads, say) took milliseconds at every open
    // and save, three times as long.
    DIR *folder = ::opendir(QFile::encodeName(folderPath).constData());
    if (!folder)
        return 0;
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(folder))
        if (ours(entry->d_name))
            names.emplace_back(entry->d_name);
    int removed = 0;
    for (const QByteArray &name : names) {
        const int fd = ::openat(::dirfd(folder), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st;
        // Only our own regular files, and only when no save holds them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(::dirfd(folder), name.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(folder);
    return removed;
}

} // namespace

std::optional<QString> SafeFileWrite::write(const QUrl &url, const Filler &fill, const Failure &failure,
                                            Error *error, Placing placing)
{
    if (!url.isLocalFile()) {
        Error::assign(error,
                      failure(QCoreApplication::translate("platform::Document", "Only files on this computer can be written.")));
        return std::nullopt;
    }
    QString target = QFileInfo(url.toLocalFile()).absoluteFilePath();
    // Only a regular file is replaced: the rename would put a file in the
    // place of a device, a FIFO or a folder.
    if (const QString refused = FileKind::refusal(target, true); !refused.isEmpty()) {
        Error::assign(error, failure(refused));
        return std::nullopt;
    }
    // Saving through a link replaces the file it points to, not the link.
    if (QFileInfo(target).isSymLink()) {
        const QString resolved = QFileInfo(target).canonicalFilePath();
        target = resolved.isEmpty() ? QFileInfo(target).symLinkTarget() : resolved;
    }
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isWritable()) {
        Error e =
            failure(QCoreApplication::translate("platform::Document", "You don’t have permission to write to the file."));
        Error::assign(error, Error(Error::CocoaDomain, Error::FileWriteNoPermission, e.userInfo()));
        return std::nullopt;
    }
    const QString folder = targetInfo.absolutePath();
    // Leftovers of saves that were killed half-way would stay forever.
    removeStaleTemporaries(target);
    QTemporaryFile temp(folder + temporaryPattern(targetInfo.fileName()));
    if (!temp.open()) {
        Error e = failure(temp.errorString());
        Error::assign(error, Error(Error::CocoaDomain, Error::FileWriteNoPermission, e.userInfo()));
        return std::nullopt;
    }
    const QString tempPath = temp.fileName();
    const TemporaryLock busy(tempPath);
    // The new file gets the old one's permissions, or the usual ones for a
    // new file (the temporary file starts private).
    struct stat st;
    const bool replacing = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    if (replacing)
        keepOwnershipAndAttributes(target, st, temp.handle());
    // Set after the owner, whose change clears the set-id bits.
    ::fchmod(temp.handle(), replacing ? (st.st_mode & 07777) : FileModes::newFile());
    temp.close();

    Error e;
    if (!fill(tempPath, &e)) {
        Error::assign(error, e.isNull() ? failure(QString()) : e);
        return std::nullopt; // the temporary file goes with `temp`
    }
    if (!syncPath(tempPath, O_RDONLY)) {
        Error::assign(error, failure(QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    const bool placed = placing == Placing::NewFileOnly ? placeAsNewFile(tempPath, target)
                                                        : ::rename(QFile::encodeName(tempPath).constData(),
                                                                   QFile::encodeName(target).constData())
                                                              == 0;
    if (!placed) {
        Error::assign(error, failure(QString::fromLocal8Bit(std::strerror(errno))));
        return std::nullopt;
    }
    temp.setAutoRemove(false);
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return target;
}

bool SafeFileWrite::writeParts(const QString &path, const QByteArrayList &parts, const Failure &failure, Error *error)
{
    QFile file(path);
    QString why;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!written)
        why = file.errorString();
    for (const QByteArray &part : parts)
        written = written && FileWriting::writeAll(file.handle(), part, &why);
    if (!written) {
        Error::assign(error, failure(why));
        return false;
    }
    return true;
}

int SafeFileWrite::removeStaleTemporaries(const QString &path)
{
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    if (fileName.isEmpty())
        return 0;
    const QByteArray prefix = QFile::encodeName(QLatin1Char('.') + fileName + QLatin1Char('.'));
    return removeStale(info.absolutePath(), [&](const char *name) { return isOurTemporaryName(name, prefix); });
}

int SafeFileWrite::removeStaleTemporariesIn(const QString &folder)
{
    return removeStale(folder, [](const char *name) {
        // ".", a file's name, "." and the six letters or digits.
        const size_t length = std::strlen(name);
        if (name[0] != '.' || length < 9 || name[length - 7] != '.')
            return false;
        const QByteArray prefix(name, qsizetype(length - 6));
        return isOurTemporaryName(name, prefix);
    });
}

} // namespace platform
