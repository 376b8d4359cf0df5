#include "platform/FileBytes.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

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

// Above this size the C library gives every allocation whole pages mapped
// for it alone (its heap serves smaller ones): pages of such a buffer can be
// mapped anew without touching anything else the allocator keeps.
constexpr qint64 ownPagesAbove = qint64(32) << 20;

bool readAt(int handle, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = pread(handle, data, size_t(size), off_t(offset));
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Fills `data` with `size` bytes of `file` from its position: the whole
// pages inside the buffer are copied by the system into a memory file of
// our own and mapped in their place, the ends read as usual. Writing a
// long buffer through its own pages costs a virtual machine several times
// what the system's copy from its file cache into the memory file costs
// (173 MB: about 1 s of processor time against 0.1 s), and the first pass
// over the bytes costs less. What is held is a copy either way: the memory
// file has no name and no other handle, so a change to the file on disk
// never reaches it, as it would a mapping of the file itself.
bool copyThroughMemoryFile(QFile &file, char *data, qint64 size)
{
#if defined(__linux__) && defined(MFD_CLOEXEC) && defined(MREMAP_FIXED)
    const int handle = file.handle();
    if (handle < 0)
        return false;
    const qint64 start = file.pos();
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto mask = ~std::uintptr_t(smallPage - 1);
    const std::uintptr_t first = (address + std::uintptr_t(smallPage) - 1) & mask;
    const std::uintptr_t last = (address + std::uintptr_t(size)) & mask;
    if (last <= first)
        return false;
    const qint64 head = qint64(first - address), length = qint64(last - first);
    const int memory = memfd_create("file bytes", MFD_CLOEXEC);
    if (memory < 0)
        return false;
    off_t from = off_t(start + head);
    qint64 copied = 0;
    while (copied < length) {
        const ssize_t n = sendfile(memory, handle, &from, size_t(length - copied));
        if (n <= 0)
            break;
        copied += n;
    }
    // Mapped aside first and moved into place: a failed move leaves the
    // buffer's own pages where they were.
    void *mapped = copied == length
                       ? mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE, memory, 0)
                       : MAP_FAILED;
    close(memory);
    if (mapped == MAP_FAILED)
        return false;
#ifdef MADV_POPULATE_READ
    // Every byte is read soon after (the opening's checks pass over all of
    // them): mapped in one go, not a fault at a time.
    madvise(mapped, size_t(length), MADV_POPULATE_READ);
#endif
    if (mremap(mapped, size_t(length), size_t(length), MREMAP_MAYMOVE | MREMAP_FIXED,
               reinterpret_cast<void *>(first)) == MAP_FAILED) {
        munmap(mapped, size_t(length));
        return false;
    }
    return readAt(handle, data, head, start) &&
           readAt(handle, reinterpret_cast<char *>(last), qint64(address + std::uintptr_t(size) - last),
                  start + head + length) &&
           file.seek(start + size);
#else
    Q_UNUSED(file);
    Q_UNUSED(data);
    Q_UNUSED(size);
    return false;
#endif
}
} // namespace

QByteArray readAllOfFile(QFile &file, bool largePages)
{
    const qint64 size = file.isSequential() ? 0 : file.size() - file.pos();
    if (size < largePage)
        return file.readAll();
    if (size > ownPagesAbove) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (copyThroughMemoryFile(file, bytes.data(), size)) {
            // A file that grew since its size was taken is read to its end.
            bytes += file.readAll();
            return bytes;
        }
    }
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
