/*
 * Reads a file from its current position into one byte array, asking the kernel for huge pages
 * when 4 MiB or more remain.
 */
#include "platform/WholeFile.h"

#include <QFile>

#include <cstdint>

#include <sys/mman.h>

namespace platform {

namespace {
constexpr std::uintptr_t hugePageBytes = std::uintptr_t(2) << 20;
}

void adviseHugePages(void *memory, qsizetype bytes)
{
    // Rounds the start up and the end down to whole 2 MiB pages: a range from 1 to 7 MiB becomes 2
    // to 6.
    const auto from = (reinterpret_cast<std::uintptr_t>(memory) + hugePageBytes - 1) & ~(hugePageBytes - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(memory) + std::uintptr_t(bytes)) & ~(hugePageBytes - 1);
    // Only advice: without huge pages the memory is as good.
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

QByteArray readWholeFile(QFile &file)
{
    const qint64 size = file.size() - file.pos();
    if (file.isSequential() || size < qint64(2 * hugePageBytes))
        return file.readAll();
    QByteArray bytes(size, Qt::Uninitialized);
    adviseHugePages(bytes.data(), bytes.size());
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        done += got;
    }
    // The file may have changed size while it was read.
    bytes.truncate(done);
    // A full buffer may mean the file has grown, so anything beyond the measured size is appended.
    if (done == size)
        bytes += file.readAll();
    return bytes;
}

} // namespace platform
