#include "support/NonFilePaths.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ledrintest {

namespace {
// When the guard first lets a waiting open through, and then how often.
constexpr int fifoGuardFirstMs = 1000;
constexpr int fifoGuardAgainMs = 250;
} // namespace

std::vector<NonFilePath> makeNonFilePaths(const QString &folder, const QString &stem, const QString &suffix)
{
    const auto named = [&](const char *what) { return QDir(folder).filePath(stem + QLatin1Char('-') + QLatin1String(what) + suffix); };
    const QString fifo = named("fifo");
    const QString link = named("link");
    const QString inner = named("folder");
    std::vector<NonFilePath> made;
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
        made.push_back({fifo, "FIFO"});
    if (QFile::link(fifo, link))
        made.push_back({link, "FIFO"});
    if (QDir().mkpath(inner))
        made.push_back({inner, "folder"});
    // The null device's numbers: a device of the test's own is never the
    // system's, and reads as empty. Only root may make one.
    const QString device = named("device");
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        made.push_back({device, "device"});
    return made;
}

void forEachNonFilePath(const QString &stem, const QString &suffix,
                        const std::function<void(const NonFilePath &)> &check)
{
    const QString folder = makeTempDir(QStringLiteral("special"));
    for (const NonFilePath &special : makeNonFilePaths(folder, stem, suffix)) {
        SCOPED_TRACE(special.path.toStdString());
        const FifoHangGuard guard(QDir(folder).filePath(stem + QStringLiteral("-fifo") + suffix));
        check(special);
    }
}

FifoHangGuard::FifoHangGuard(const QString &fifo)
{
    m_thread = std::thread([this, name = QFile::encodeName(fifo)] {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A read that is refused never opens the FIFO, so letting an open
        // through early changes nothing for it; a read the fault lets
        // through may open it again after each end, so it is let through
        // again and again until the check is over.
        std::chrono::milliseconds wait(fifoGuardFirstMs);
        while (!m_done.wait_for(lock, wait, [this] { return m_released; })) {
            const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            wait = std::chrono::milliseconds(fifoGuardAgainMs);
        }
    });
}

FifoHangGuard::~FifoHangGuard()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_done.notify_all();
    m_thread.join();
}

} // namespace ledrintest
