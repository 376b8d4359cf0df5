#include "platform/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/sendfile.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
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

#if defined(__linux__)
// Copies `length` bytes of `source` from `from` into `target` at its
// position; false when they were not all copied (a full disk among the
// causes). Within one file system the system copies inside its file cache
// (or shares the blocks, where the disk can); across file systems, or when
// asked, it sends them.
bool copyRun(int target, int source, off_t from, qint64 length, bool *send)
{
    qint64 copied = 0;
    while (copied < length) {
        const size_t want = size_t(length - copied);
        ssize_t n = *send ? sendfile(target, source, &from, want) : copy_file_range(source, &from, target, nullptr, want, 0);
        if (n < 0 && !*send && copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            *send = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        copied += n;
    }
    return copied == length;
}

// The runs of [from, from + length) that hold the data of the file `handle`
// reads, in order; one run of all of it where the file system cannot tell.
// A hole reads as zeros but takes no room: a sparse gigabyte may hold no
// data at all. The file's position is left as it was.
std::vector<std::pair<off_t, off_t>> dataRuns(int handle, off_t from, qint64 length)
{
    const off_t end = from + off_t(length);
    const off_t position = lseek(handle, 0, SEEK_CUR);
    std::vector<std::pair<off_t, off_t>> runs;
    for (off_t at = from; at < end;) {
        const off_t data = lseek(handle, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole from here to the file's end
        if (data < 0) {
            runs.assign(1, {from, end});
            break;
        }
        if (data >= end)
            break;
        off_t hole = lseek(handle, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        runs.emplace_back(data, hole);
        at = hole;
    }
    lseek(handle, position, SEEK_SET);
    return runs;
}

// Copies the data of `length` bytes of `source` from `from` into `target`,
// made that long, each byte to its place from `from`: the holes stay holes,
// so a sparse file's copy takes no more room than its data.
bool copyAcross(int target, int source, off_t from, qint64 length, bool withinCache)
{
    if (ftruncate(target, off_t(length)) != 0)
        return false;
    bool send = !withinCache;
    for (const auto &[start, end] : dataRuns(source, from, length)) {
        if (lseek(target, start - from, SEEK_SET) < 0 || !copyRun(target, source, start, qint64(end - start), &send))
            return false;
    }
    return true;
}

// The bytes of data the file `handle` holds in [from, from + length).
qint64 dataLength(int handle, off_t from, qint64 length)
{
    qint64 total = 0;
    for (const auto &[start, end] : dataRuns(handle, from, length))
        total += qint64(end - start);
    return total;
}
#endif

// Where the bytes of a long file are copied: a file on disk the system may
// drop from memory and read back, or a memory file it must keep.
enum class CopyPlace { Disk, Memory };

#if defined(__linux__) && defined(O_TMPFILE)
// A file system whose blocks are set aside as a file is written: a disk
// copy cannot fail to be written out later (its pages, once dropped, would
// read back wrong). Others, and memory file systems, are not used.
bool writesReserveBlocks(int handle)
{
    struct statfs about = {};
    if (fstatfs(handle, &about) != 0)
        return false;
    constexpr unsigned long ext = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E;
    const auto type = static_cast<unsigned long>(about.f_type);
    return type == ext || type == xfs || type == btrfs;
}

// Room the disk copy leaves on its disk for everything else.
constexpr qint64 diskLeftFree = qint64(512) << 20;

// A file of our own on disk holding `length` bytes of `source` from `from`,
// without a name: nothing is left behind however the program ends. -1 when
// the cache folder cannot hold it (missing, full, not a suitable disk).
int diskCopyOf(int source, off_t from, qint64 length)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return -1;
    const int copy = open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (copy < 0)
        return -1;
    struct statvfs room = {};
    if (!writesReserveBlocks(copy) || fstatvfs(copy, &room) != 0
        || qint64(room.f_bavail) * qint64(room.f_frsize) < dataLength(source, from, length) + diskLeftFree) {
        close(copy);
        return -1;
    }
    if (!copyAcross(copy, source, from, length, true)) {
        // A full disk among them: the memory file takes over.
        close(copy);
        return -1;
    }
    return copy;
}
#endif

// A memory file of our own holding `length` bytes of `source` from `from`;
// -1 when it cannot be made.
int memoryCopyOf(int source, off_t from, qint64 length)
{
#if defined(__linux__) && defined(MFD_CLOEXEC)
    const int memory = memfd_create("file bytes", MFD_CLOEXEC);
    if (memory < 0)
        return -1;
    if (!copyAcross(memory, source, from, length, false)) {
        close(memory);
        return -1;
    }
    return memory;
#else
    Q_UNUSED(source);
    Q_UNUSED(from);
    Q_UNUSED(length);
    return -1;
#endif
}

// The copies mapped in place of a buffer's whole pages (copyThroughOwnFile),
// with the runs of their data, for dataRunsOf. A record stands for the
// mapping of one copy (told by its device and inode, as /proc/self/maps
// lists the mapping) at one place: a buffer let go unmaps it, and a copy
// mapped there later replaces the record.
struct CopyRecord {
    std::uintptr_t first = 0, last = 0;
    quint64 device = 0, inode = 0;
    std::vector<std::pair<off_t, off_t>> runs; // from `first`
};

std::mutex &copyRecordsMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CopyRecord> &copyRecords()
{
    static std::vector<CopyRecord> records;
    return records;
}

void recordCopy(CopyRecord record)
{
    const std::lock_guard<std::mutex> lock(copyRecordsMutex());
    std::vector<CopyRecord> &records = copyRecords();
    std::erase_if(records, [&](const CopyRecord &r) { return r.first < record.last && record.first < r.last; });
    records.push_back(std::move(record));
}

// Whether the mapping holding [first, last) is one mapping, of the file
// whose device and inode are given.
bool isMappingOf(std::uintptr_t first, std::uintptr_t last, quint64 device, quint64 inode)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray all = maps.readAll();
    for (const QByteArray &line : all.split('\n')) {
        // "start-end perms offset major:minor inode   path"
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        const QList<QByteArray> dev = fields.value(3).split(':');
        if (range.size() != 2 || dev.size() != 2)
            continue;
        const auto from = std::uintptr_t(range[0].toULongLong(nullptr, 16));
        const auto to = std::uintptr_t(range[1].toULongLong(nullptr, 16));
        if (first < from || first >= to)
            continue;
        return last <= to && makedev(dev[0].toUInt(nullptr, 16), dev[1].toUInt(nullptr, 16)) == device
               && fields.value(4).toULongLong() == inode;
    }
    return false;
}

// Fills `data` with `size` bytes of `file` from its position: the whole
// pages inside the buffer are copied by the system into a file of our own
// and mapped in their place, the ends read as usual. Writing a long buffer
// through its own pages costs a virtual machine several times what the
// system's copy inside its file cache costs (173 MB: about 1 s of processor
// time against 0.1 s), and the first pass over the bytes costs less. What is
// held is a copy either way: the file has no name and no other handle, so a
// change to the file on disk never reaches it, as it would a mapping of the
// file itself (pages not yet read would show the change, and pages cut off
// would end the program when read).
//
// On disk, the copy's pages are the system's file cache: only those read
// lately count in the process's memory, and the system may drop them and
// read them back. A memory file's pages stay in memory as long as it lives.
bool copyThroughOwnFile(QFile &file, char *data, qint64 size, CopyPlace place)
{
#if defined(__linux__) && defined(MREMAP_FIXED)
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
    int copy = -1;
#ifdef O_TMPFILE
    if (place == CopyPlace::Disk)
        copy = diskCopyOf(handle, off_t(start + head), length);
#endif
    if (place == CopyPlace::Memory)
        copy = memoryCopyOf(handle, off_t(start + head), length);
    if (copy < 0)
        return false;
    // Mapped aside first and moved into place: a failed move leaves the
    // buffer's own pages where they were.
    void *mapped = mmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_PRIVATE, copy, 0);
    CopyRecord record;
    record.first = first;
    record.last = last;
    record.runs = dataRuns(copy, 0, length);
    const auto &runs = record.runs;
    struct stat about = {};
    const bool known = fstat(copy, &about) == 0;
    record.device = quint64(about.st_dev);
    record.inode = quint64(about.st_ino);
    close(copy);
    if (mapped == MAP_FAILED)
        return false;
#ifdef MADV_POPULATE_READ
    // Every byte is read soon after (the opening's checks pass over all of
    // them): mapped a chunk at a time, not a fault at a time. One call for
    // a whole long file held the memory-map lock for tens of milliseconds,
    // and the window's thread, growing its heap meanwhile, waited for it.
    // Only the data: a hole mapped ahead would take memory for its zeros.
    for (const auto &[runStart, runEnd] : runs)
        for (off_t at = runStart; at < runEnd; at += off_t(largePage))
            madvise(static_cast<char *>(mapped) + at, size_t(std::min<off_t>(off_t(largePage), runEnd - at)),
                    MADV_POPULATE_READ);
#endif
    if (mremap(mapped, size_t(length), size_t(length), MREMAP_MAYMOVE | MREMAP_FIXED,
               reinterpret_cast<void *>(first)) == MAP_FAILED) {
        munmap(mapped, size_t(length));
        return false;
    }
    if (known)
        recordCopy(std::move(record));
    return readAt(handle, data, head, start) &&
           readAt(handle, reinterpret_cast<char *>(last), qint64(address + std::uintptr_t(size) - last),
                  start + head + length) &&
           file.seek(start + size);
#else
    Q_UNUSED(file);
    Q_UNUSED(data);
    Q_UNUSED(size);
    Q_UNUSED(place);
    return false;
#endif
}

// The range [first, last) of whole pages is one private mapping of a file
// on disk (not a memory file, not anonymous memory), as /proc/self/maps
// lists it.
bool isPrivateDiskMapping(std::uintptr_t first, std::uintptr_t last)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Each line: "start-end perms offset dev inode   path". Read whole: the
    // file tells no size, so it is never "at its end" before it is read.
    const QByteArray all = maps.readAll();
    for (const QByteArray &line : all.split('\n')) {
        const qsizetype dash = line.indexOf('-'), space = line.indexOf(' ');
        if (dash < 0 || space < dash)
            continue;
        bool ok1 = false, ok2 = false;
        const auto from = std::uintptr_t(line.left(dash).toULongLong(&ok1, 16));
        const auto to = std::uintptr_t(line.mid(dash + 1, space - dash - 1).toULongLong(&ok2, 16));
        if (!ok1 || !ok2 || first < from || first >= to)
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        return last <= to && fields.size() >= 6 && fields[1].size() == 4 && fields[1][3] == 'p' && fields[4] != "0"
               && !fields[5].startsWith("/memfd:");
    }
    return false;
}
} // namespace

std::vector<std::pair<qint64, qint64>> dataRunsOf(const QByteArray &bytes)
{
    std::vector<std::pair<qint64, qint64>> whole{{0, bytes.size()}};
    const auto address = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const auto mask = ~std::uintptr_t(smallPage - 1);
    const std::uintptr_t first = (address + std::uintptr_t(smallPage) - 1) & mask;
    const std::uintptr_t last = (address + std::uintptr_t(bytes.size())) & mask;
    if (bytes.size() < largePage || last <= first)
        return whole;
    CopyRecord record;
    {
        const std::lock_guard<std::mutex> lock(copyRecordsMutex());
        for (const CopyRecord &r : copyRecords())
            if (r.first == first && r.last == last)
                record = r;
    }
    if (record.first == 0 || !isMappingOf(first, last, record.device, record.inode))
        return whole;
    // The ends outside the whole pages were read into the buffer's own.
    const qint64 head = qint64(first - address), tail = qint64(last - address);
    std::vector<std::pair<qint64, qint64>> runs;
    const auto add = [&runs](qint64 from, qint64 to) {
        if (to <= from)
            return;
        if (!runs.empty() && runs.back().second == from)
            runs.back().second = to;
        else
            runs.emplace_back(from, to);
    };
    add(0, head);
    for (const auto &[start, end] : record.runs)
        add(head + qint64(start), head + qint64(end));
    add(tail, bytes.size());
    return runs;
}

void letReadPagesGo(const QByteArray &bytes)
{
#if defined(__linux__) && defined(MADV_DONTNEED)
    const auto address = reinterpret_cast<std::uintptr_t>(bytes.constData());
    const auto mask = ~std::uintptr_t(smallPage - 1);
    const std::uintptr_t first = (address + std::uintptr_t(smallPage) - 1) & mask;
    const std::uintptr_t last = (address + std::uintptr_t(bytes.size())) & mask;
    if (bytes.size() < largePage || last <= first || !isPrivateDiskMapping(first, last))
        return;
    // A page written since it was mapped is ours alone now (anonymous, or
    // swapped out): dropped, it would read back as the file has it. Only
    // the pages that are still the file's are let go, the system keeps
    // them in its file cache.
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return;
    const qint64 pages = qint64((last - first) / std::uintptr_t(smallPage));
    QByteArray entries(pages * 8, Qt::Uninitialized);
    const bool read = readAt(pagemap, entries.data(), entries.size(), qint64(first / std::uintptr_t(smallPage)) * 8);
    close(pagemap);
    if (!read)
        return;
    constexpr quint64 present = quint64(1) << 63, swapped = quint64(1) << 62, filePage = quint64(1) << 61;
    qint64 runStart = -1;
    const auto dropRun = [&](qint64 end) {
        if (runStart >= 0 && end > runStart)
            madvise(reinterpret_cast<void *>(first + std::uintptr_t(runStart * smallPage)),
                    size_t((end - runStart) * smallPage), MADV_DONTNEED);
        runStart = -1;
    };
    for (qint64 i = 0; i < pages; ++i) {
        quint64 entry = 0;
        std::memcpy(&entry, entries.constData() + i * 8, sizeof entry);
        const bool ours = (entry & swapped) || ((entry & present) && !(entry & filePage));
        if (ours)
            dropRun(i);
        else if (runStart < 0)
            runStart = i;
    }
    dropRun(pages);
#else
    Q_UNUSED(bytes);
#endif
}

QByteArray readAllOfFile(QFile &file, bool largePages)
{
    const qint64 size = file.isSequential() ? 0 : file.size() - file.pos();
    if (size < largePage)
        return file.readAll();
    {
        // Asked for above the size the C library's heap may serve, the
        // buffer has pages of its own (the ones not written take no memory).
        QByteArray bytes;
        bytes.reserve(qsizetype(std::max(size, ownPagesAbove + 1)));
        bytes.resize(qsizetype(size));
        if (copyThroughOwnFile(file, bytes.data(), size, CopyPlace::Disk)) {
            // A file that grew since its size was taken is read to its end.
            bytes += file.readAll();
            return bytes;
        }
    }
    if (size > ownPagesAbove) {
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (copyThroughOwnFile(file, bytes.data(), size, CopyPlace::Memory)) {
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
