/*
 * Reads Linux's files under /proc to tell what a piece of memory is mapped from, how much of it is
 * present, and how many bytes a process has read or written. Failures are answered as "?" or -1.
 */
#include "support/ProcessMemory.h"

#include <QFile>
#include <QList>

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ledrintest {

QByteArray mappingNameOf(const void *at)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return "?";
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const QByteArray all = maps.readAll();
    for (const QByteArray &untrimmed : all.split('\n')) {
        const QByteArray line = untrimmed.trimmed();
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        // The range's end is exclusive. The name is the sixth field and may hold spaces, so it is
        // cut from the line before simplifying.
        if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= address
            && address < range[1].toULongLong(nullptr, 16))
            return fields.size() > 5 ? line.mid(line.indexOf(fields[5])) : QByteArray();
    }
    return "?";
}

int pagesPresent(const QByteArray &bytes)
{
    const auto small = quint64(sysconf(_SC_PAGESIZE));
    const auto address = quint64(reinterpret_cast<std::uintptr_t>(bytes.constData()));
    // The start is rounded up and the end down to whole pages. With pages of 4096, address 5000
    // and 10000 bytes give first 2 and last 3, so one page.
    const quint64 first = (address + small - 1) / small, last = (address + quint64(bytes.size())) / small;
    if (last <= first)
        return 0;
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0)
        return -1;
    // Pagemap holds eight bytes for each virtual page, so page number times eight is the place to
    // read.
    QByteArray entries(qsizetype((last - first) * 8), Qt::Uninitialized);
    const bool read = pread(map, entries.data(), size_t(entries.size()), off_t(first * 8)) == entries.size();
    close(map);
    if (!read)
        return -1;
    int present = 0;
    for (qsizetype at = 0; at < entries.size(); at += 8) {
        quint64 entry = 0;
        std::memcpy(&entry, entries.constData() + at, sizeof entry);
        // Bit 63 is set when the page is in memory; a swapped out page counts as absent.
        present += int(entry >> 63);
    }
    return present;
}

namespace {
// A count of /proc/<pid>/io ("self" for 0); -1 when it cannot be read.
qint64 ioCount(qint64 pid, const QByteArray &key)
{
    QFile io(pid ? QStringLiteral("/proc/%1/io").arg(pid) : QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().toLongLong();
    return -1;
}
} // namespace

qint64 bytesWritten()
{
    return ioCount(0, "wchar:");
}

// Reading the io file is itself a read, so each call for this process raises later values.
qint64 bytesRead(qint64 pid)
{
    return ioCount(pid, "rchar:");
}

} // namespace ledrintest
