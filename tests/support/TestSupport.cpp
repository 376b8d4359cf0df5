/*
 * Gives the test programs their files, folders, waits and awkward fixtures. Folders hang below the
 * root that the test main puts in the environment, and the writers answer with a bool that a test
 * can assert on. Waiting happens either by turning the event loop by hand or through a timer
 * inside whichever loop is running, with hangBoundMs as the usual bound. UnwritableFile takes
 * write access away in one of three ways and remembers which, so that release() undoes just that
 * one. The PNG at the end is put together chunk by chunk with zlib.
 */
#include "support/TestSupport.h"

#include "LedrinBuildPaths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace ledrintest {

QString testRoot()
{
    return qEnvironmentVariable("LEDRIN_TEST_ROOT", QDir::tempPath());
}

QString makeTempDir(const QString &prefix)
{
    QTemporaryDir dir(testRoot() + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    // Without this the folder would vanish with the local object on return; it stays until the
    // whole root is removed.
    dir.setAutoRemove(false);
    return dir.path();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // The flush brings out a write error while it can still be reported; in the destructor it
    // would be lost.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size()
        && file.flush();
}

bool writeSparseFile(const QString &path, const QByteArray &head, const QByteArray &tail, qint64 size)
{
    QFile file(path);
    // Seeking past the head is what leaves the hole: with size 1000 and a tail of 10 bytes the
    // tail goes to 990. With an empty tail nothing is written there, and resize() alone gives the
    // file its length.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(head) == head.size()
        && file.seek(size - tail.size()) && file.write(tail) == tail.size() && file.resize(size) && file.flush();
}

bool writeInPlaceKeepingTimes(const QString &path, const QByteArray &data)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before = {};
    // The times are read before the write, which moves them. They go back with their nanoseconds;
    // the change time cannot be set and still tells of the write.
    if (::stat(name.constData(), &before) != 0 || !writeFile(path, data))
        return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

QString sourceDir()
{
    return QStringLiteral(LEDRIN_SOURCE_DIR);
}

QString testDataDir(const QString &testFolder)
{
    return sourceDir() + QStringLiteral("/tests/") + testFolder + QStringLiteral("/data");
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Read once per process. An unset or unreadable variable gives 0, which max() lifts to 1; a
    // scale of 10 turns 180000 ms into 1800000.
    static const qint64 scale = std::max(1, qEnvironmentVariableIntValue("LEDRIN_TEST_WAIT_SCALE"));
    QDeadlineTimer deadline(timeoutMs * scale);
    while (!done()) {
        // Checked after done(), so a condition that came true during the last turn still counts,
        // and a timeout of 0 still asks once.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // As a running event loop does: objects let go of with deleteLater
        // go now, not only once the test's own loop ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // processEvents() returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(1);
    }
    return true;
}

QString requiredTool(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    // The failure does not end the test: the caller goes on with an empty path.
    if (path.isEmpty())
        ADD_FAILURE() << name.toStdString() << " is not installed; the tests need it (tools/packages.txt)";
    return path;
}

void answerWhenShown(const std::function<bool()> &answer, QObject *context)
{
    auto *timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setInterval(10);
    timer->setSingleShot(true);
    const QDeadlineTimer deadline(hangBoundMs);
    // Stopped while it answers: an answer may run a loop of its own.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, deadline] {
        // Past the deadline the polling just stops, without a failure of its own. The timer is
        // deleted later because this runs inside its own signal.
        if (answer() || deadline.hasExpired())
            timer->deleteLater();
        else
            timer->start();
    });
    timer->start();
}

namespace {

// The immutable flag of a file on or off; false when the file system (or a
// container without the right) refuses.
bool setImmutable(const QByteArray &path, bool on)
{
    // Opening for reading is enough for the flag calls, and it still works on an immutable file,
    // which refuses to be opened for writing.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Changes one bit of the flags just read, so the file's other attributes survive.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Who the program is while it has given up root.
constexpr uid_t standInUser = 65534;

} // namespace

UnwritableFile::UnwritableFile(const QString &path) : m_path(path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st;
    if (::stat(file.constData(), &st) != 0)
        return;
    m_fileMode = st.st_mode & 07777;
    // For an ordinary user the permission bits do bind, so dropping the write bits is enough: 0644
    // becomes 0444.
    if (::geteuid() != 0) {
        if (::chmod(file.constData(), m_fileMode & ~0222u) == 0)
            m_how = How::ReadOnly;
        return;
    }
    if (setImmutable(file, true)) {
        m_how = How::Immutable;
        return;
    }
    if (::chmod(file.constData(), m_fileMode & ~0222u) != 0)
        return;
    // The folders (of root's group) let the stand-in user reach the file,
    // and its own folder lets it write beside it.
    QDir folder(QFileInfo(path).absolutePath());
    // Climbs from the file's folder to the top. A folder of 0700 becomes 0733 when it holds the
    // file and 0711 further up; those changed are noted with their old mode.
    for (bool own = true;; own = false) {
        const QByteArray name = QFile::encodeName(folder.absolutePath());
        struct stat fs;
        if (::stat(name.constData(), &fs) == 0) {
            const unsigned mode = fs.st_mode & 07777;
            const unsigned wanted = mode | (own ? 0033u : 0011u);
            if (wanted != mode && ::chmod(name.constData(), wanted) == 0)
                m_folders.emplace_back(name, mode);
        }
        if (!folder.cdUp())
            break;
    }
    // Set before the user changes, so that release() puts the modes back if the change fails. The
    // saved user id stays 0, which is what lets release() become root again.
    m_how = How::WithoutRoot;
    if (::setresuid(standInUser, standInUser, 0) != 0)
        release();
}

UnwritableFile::~UnwritableFile()
{
    release();
}

void UnwritableFile::release()
{
    const QByteArray file = QFile::encodeName(m_path);
    switch (m_how) {
    case How::None: return;
    case How::Immutable: setImmutable(file, false); break;
    case How::WithoutRoot:
        if (::setresuid(0, 0, 0) != 0)
            ::abort(); // the rest of the run would not be what it claims
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it)
            ::chmod(it->first.constData(), it->second);
        m_folders.clear();
        [[fallthrough]];
    case How::ReadOnly: ::chmod(file.constData(), m_fileMode); break;
    }
    m_how = How::None;
}

} // namespace ledrintest

namespace ledrintest {

namespace {

// A chunk: its length, type and data, and the CRC of type and data.
QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    const auto big = [&chunk](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char(v >> shift));
    };
    big(quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    big(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    return chunk;
}

} // namespace

QByteArray blackPng(int width, int height)
{
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char(v >> shift));
    header.append("\x08\x00\x00\x00\x00", 5); // 8 bits of grey, deflate, no filter, no interlace
    // Every row is its filter byte (none) and its zero pixels: zeros alone.
    z_stream zs = {};
    deflateInit(&zs, Z_BEST_COMPRESSION);
    const QByteArray zeros(qsizetype(width) + 1, '\0');
    QByteArray compressed;
    char out[65536];
    // Goes one turn past the last row, with no input, to finish the stream: a height of 3 takes
    // four turns.
    for (int row = 0; row <= height; ++row) {
        const bool last = row == height;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = last ? 0 : uInt(zeros.size());
        // A full output buffer may mean that more is waiting, so deflate runs again until it
        // leaves room.
        do {
            zs.next_out = reinterpret_cast<Bytef *>(out);
            zs.avail_out = sizeof out;
            deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(out, qsizetype(sizeof out - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed)
        + pngChunk("IEND", {});
}

} // namespace ledrintest
