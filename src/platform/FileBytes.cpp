#include "platform/FileBytes.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>

namespace platform {

namespace {
constexpr qint64 largePage = qint64(2) << 20;

constexpr qint64 smallPage = 4096;

// Gives `advice` for the whole pages of `page` bytes inside [data, data + size).
void adviseWholePages(char *data, qint64 size, qint64 page, int advice)
{
    const auto mask = ~std::uintptr_t(page - 1);
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(page) - 1) & mask;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & mask;
    if (start < end)
        madvise(reinterpret_cast<void *>(start), end - start, advice);
}

// Asks for large pages before anything is written there, or keeps the
// buffer out of them (the system may otherwise use them unasked); only a
// hint, ignored where not offered.
void adviseLargePages(char *data, qint64 size, bool wanted)
{
#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
    if (wanted)
        adviseWholePages(data, size, largePage, MADV_HUGEPAGE);
    else
        adviseWholePages(data, size, smallPage, MADV_NOHUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
    Q_UNUSED(wanted);
#endif
}

// Maps the small pages of [data, data + size) before the read. A fault taken
// inside read() holds the process's memory-map lock, one for every 4 KB:
// threads that map memory meanwhile (loading libraries, growing their heaps)
// queue behind thousands of them. The system maps them a chunk at a time
// when it can: on a virtual machine a fault for every 4 KB written from here
// took about 2 s of the 3 s of processor time a 170 MB file cost, and a
// chunk holds the lock for no longer than a large page's clearing would.
void mapPagesFirst(char *data, qint64 size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr qint64 chunk = largePage;
    const auto mask = ~std::uintptr_t(smallPage - 1);
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(smallPage) - 1) & mask;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & mask;
    bool populated = true;
    for (auto at = start; at < end && populated; at += std::uintptr_t(chunk))
        populated = madvise(reinterpret_cast<void *>(at), std::min<std::uintptr_t>(std::uintptr_t(chunk), end - at),
                            MADV_POPULATE_WRITE) == 0;
    if (populated)
        return;
#endif
    // Older systems: a write to every page.
    volatile char *bytes = data;
    for (qint64 at = 0; at < size; at += smallPage)
        bytes[at] = 0;
}
} // namespace

QByteArray readAllOfFile(QFile &file, bool largePages)
{
    const qint64 size = file.isSequential() ? 0 : file.size() - file.pos();
    if (size < largePage)
        return file.readAll();
    // The file is read from the buffer's first large-page boundary, with a
    // large page to spare at the end, so all of it lands in whole large
    // pages rather than up to 2 MB at each end in small pages, a fault each.
    // Advised before anything is written there (setting the size writes a
    // terminator behind the last byte).
    QByteArray bytes;
    qsizetype skip = 0;
    if (largePages) {
        bytes.reserve(qsizetype(size + 2 * largePage));
        adviseLargePages(bytes.data(), bytes.capacity(), true);
        const auto address = reinterpret_cast<std::uintptr_t>(bytes.constData());
        skip = qsizetype(((address + largePage - 1) & ~std::uintptr_t(largePage - 1)) - address);
    } else {
        bytes.reserve(qsizetype(size));
        adviseLargePages(bytes.data(), bytes.capacity(), false);
        mapPagesFirst(bytes.data(), size);
    }
    bytes.resize(skip + qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + skip + got, size - got);
        if (n < 0)
            return {};
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(skip + qsizetype(got));
    // Dropping bytes from the front moves the array's start, not its bytes.
    bytes.remove(0, skip);
    // A file that grew since its size was taken is read to its end.
    if (got == size)
        bytes += file.readAll();
    return bytes;
}

} // namespace platform
