#pragma once
// A long file read at launch, for the tests of what happens before its copy
// is in: files past the size the engine opens while copying, written over
// in place behind the reading's back, and a copy the test holds.

#include "support/RawPdfBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

namespace ledrintest {

// `data` grown to `size` bytes by a comment after the end of the file.
inline QByteArray paddedTo(QByteArray data, qsizetype size)
{
    data += '%';
    data += QByteArray(std::max<qsizetype>(0, size - data.size() - 1), ' ');
    data += '\n';
    return data;
}

// `count` pages and an object no page uses of `filler` bytes: past about
// 33 MB the engine opens a file while its copy is made.
inline QByteArray pagesWithFiller(int count, qsizetype filler)
{
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(count, nullptr);
    builder.add("(" + QByteArray(filler, 'x') + ")");
    return builder.data();
}

// Writes over the file in place and gives it back its modification time:
// to the early read the file is as it read it.
inline void overwriteKeepingTime(const QString &path, const QByteArray &data)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(data), data.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The launch's copy of a file, held until the test lets it go (or the test
// ends: a failed one never leaves the copying thread waiting).
class HeldCopy {
public:
    ~HeldCopy() { release(); }
    // How the early reading copies the file (RZPDFEarlyReading::Copier).
    std::function<QByteArray(int handle)> copier() const
    {
        return [state = m_state](int handle) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                // Only a guard against a hang.
                state->released.wait_for(lock, std::chrono::minutes(2), [&] { return state->free; });
            }
            QFile file;
            if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                return QByteArray();
            QByteArray bytes = file.readAll();
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->copied = true;
            return bytes;
        };
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->free = true;
        m_state->released.notify_all();
    }
    bool copied() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->copied;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        bool copied = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace ledrintest
