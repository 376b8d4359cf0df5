/*
 * Resolves symbolic links and finds or creates unused file names, asking the file system through
 * POSIX calls. uniquePath and uniquePathAfterCurrentPath only look: the name they return was free
 * at that moment but is not reserved. randomFileNameInPath tests and takes a name in one step by
 * creating the file. The naming functions signal failure with a null string, whereas an unreadable
 * link leads to an alert and the unchanged path.
 */
#include "foundation/RZStringPaths.h"

#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/WindowServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rzstring {

namespace {

// An item exists at `path`, a dangling symbolic link included: a name taken
// by a link is not free, since writing there would follow it.
bool itemExists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The error number comes in as an argument because the calls made here may overwrite errno.
// Without an application object no widget can be shown, so the text goes to the log instead.
void reportUnreadableLink(const QString &path, int error)
{
    platform::Alert alert;
    alert.style = platform::Alert::Style::Warning;
    alert.messageText = RZLocalizedString(QStringLiteral("The link \u201c%1\u201d could not be read.")).arg(path);
    alert.informativeText = QString::fromLocal8Bit(std::strerror(error));
    // The alert is captured by value, since a queued call runs after this function has returned.
    auto show = [alert] {
        platform::WindowServices *services = platform::WindowServices::installed();
        alert.beginSheet(services ? services->activeWindow() : nullptr, {});
    };
    if (!qApp)
        qWarning("%s: %s", qPrintable(alert.messageText), qPrintable(alert.informativeText));
    else if (QThread::currentThread() == qApp->thread())
        show();
    else // Widgets live on the main thread; the caller does not wait for the answer.
        QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
}

} // namespace

QString stringByResolvingAliasesOrSymlinksInPath(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path; // no alias files on this platform: only links resolve
    // Some file systems report a size of 0 for links; grow until it fits.
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : 256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), target.data(), target.size());
        if (n < 0) {
            reportUnreadableLink(path, errno);
            return path;
        }
        // readlink gives no sign of a cut-off target, so a result that fills the whole buffer is
        // read again with twice the room. A 10-byte target gets 11 bytes and passes the first
        // time.
        if (n < target.size()) {
            target.truncate(n);
            break;
        }
        target.resize(target.size() * 2);
    }
    const QString destination = QFile::decodeName(target);
    if (destination.startsWith(QLatin1Char('/')))
        return destination;
    // The joined path is not simplified: a link /a/b/l to ../c gives /a/b/../c.
    return QFileInfo(path).path() + QLatin1Char('/') + destination;
}

QString randomFileNameInPath(const QString &pathTemplate)
{
    QByteArray name = QFile::encodeName(pathTemplate);
    qsizetype xs = 0;
    while (xs < name.size() && name.at(name.size() - 1 - xs) == 'X')
        ++xs;
    if (xs == 0)
        return {};
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The size of the array includes its terminating zero, which must not be drawn.
    constexpr int alphabetSize = sizeof(alphabet) - 1;
    QRandomGenerator *random = QRandomGenerator::system();
    for (int attempt = 0; attempt < 256; ++attempt) {
        for (qsizetype i = name.size() - xs; i < name.size(); ++i)
            name[i] = alphabet[random->bounded(alphabetSize)];
        // O_EXCL: fails on any existing item, a planted link included.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return QFile::decodeName(name);
        }
        // Only a taken name is worth another draw; a missing folder, for example, would fail each
        // time.
        if (errno != EEXIST)
            return {};
    }
    return {};
}

QString UUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString uniquePath(const QString &path)
{
    return itemExists(path) ? uniquePathAfterCurrentPath(path) : path;
}

QString uniquePathAfterCurrentPath(const QString &path, bool isFolder)
{
    QString p = path;
    // "/a/b/" has to name the item b. The length test keeps "/" itself, whose empty last part then
    // gives null.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : p.left(slash + 1);
    const QString last = p.mid(slash + 1);
    if (last.isEmpty())
        return {};
    QString base = last;
    QString extension;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension, so ".profile" becomes ".profile 1", and neither does a
    // final dot. Only the last dot splits: "a.tar.gz" becomes "a.tar 1.gz".
    if (!isFolder && dot > 0 && dot < last.size() - 1) {
        base = last.left(dot);
        extension = last.mid(dot + 1);
    }
    // A number already in the name is not continued: "Scan 1.pdf" leads to "Scan 1 1.pdf".
    for (int n = 1; n <= 999; ++n) {
        QString name = base + QLatin1Char(' ') + QString::number(n);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        const QString candidate = folder + name;
        if (!itemExists(candidate))
            return candidate;
    }
    return {};
}

} // namespace rzstring
