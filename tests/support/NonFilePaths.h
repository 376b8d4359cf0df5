#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ledrintest {

// A path that names no regular file, and the word a message about it uses.
struct NonFilePath {
    QString path;
    const char *named;
};

// Makes in `folder` a FIFO, a link to it, a folder and, where the test may
// make one, a device of its own that reads as empty (as /dev/null does): a
// read that is not refused ends at once there rather than never. Each is
// named "<stem>-fifo<suffix>" and so on, so a reader that goes by the
// suffix still takes it.
std::vector<NonFilePath> makeNonFilePaths(const QString &folder, const QString &stem, const QString &suffix);

// Keeps a read of a FIFO from waiting for ever when a fault lets it
// through: after a second, and again every quarter second until it is
// released, it opens the FIFO (read and write, which never waits) and
// closes it, so every open that waits goes on and every read ends at its
// end, and the test reports the wrong answer instead of hanging. A read
// that is refused never meets it.
class FifoHangGuard {
public:
    explicit FifoHangGuard(const QString &fifo);
    ~FifoHangGuard();
    FifoHangGuard(const FifoHangGuard &) = delete;
    FifoHangGuard &operator=(const FifoHangGuard &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_released = false;
    std::thread m_thread;
};

// Calls `check` with each path makeNonFilePaths makes in a new folder, the
// path named in the test's trace and the FIFO guarded while it runs.
void forEachNonFilePath(const QString &stem, const QString &suffix,
                        const std::function<void(const NonFilePath &)> &check);

} // namespace ledrintest
