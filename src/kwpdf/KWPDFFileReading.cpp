/*
 * Serves reads of a file by position while a whole copy of it is made in memory, then moves over
 * to that copy. The reading starts with a handle of its own and a note of the file's identity;
 * reads go to that handle until settling finds the copy matches and closes it. One mutex guards
 * the handle and another the state of the copy, so reads go on while the copy is made. A copier
 * must be set, or a copy handed in, before anything waits for one.
 */
#include "kwpdf/KWPDFFileReading.h"

#include "kwpdf/KWPDFHeldBytes.h"
#include "kwpdf/shim/kwshim.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::shared_ptr<KWPDFFileReading> KWPDFFileReading::begin(int handle)
{
    const int own = handle < 0 ? -1 : fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    std::shared_ptr<KWPDFFileReading> reading(new KWPDFFileReading());
    // Handed over before the size is checked, so that the destructor closes the handle when begin
    // gives up below.
    reading->m_handle = own;
    reading->m_began = identityOf(own);
    reading->m_size = reading->m_began.size;
    if (reading->m_size < 0)
        return nullptr;
    reading->m_dataRuns = dataRunsOf(own, reading->m_size);
    return reading;
}

std::vector<std::pair<qint64, qint64>> KWPDFFileReading::dataRunsOf(int handle, qint64 size)
{
    // Asked of the file system, which answers for blocks; one run of all
    // of it where it cannot tell.
    std::vector<std::pair<qint64, qint64>> runs;
    // Each turn finds the next data and the hole that ends it. In a file of 10000 bytes with a
    // hole from 4096 to 8192, the runs are [0, 4096) and [8192, 10000).
    for (off_t at = 0; at < off_t(size);) {
        const off_t data = lseek(handle, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole from here to the end
        if (data < 0)
            return {{0, size}};
        if (data >= off_t(size))
            break;
        // The file may have grown since its size was taken, so a run is cut at that size.
        off_t hole = lseek(handle, data, SEEK_HOLE);
        if (hole < 0 || hole > off_t(size))
            hole = off_t(size);
        runs.emplace_back(qint64(data), qint64(hole));
        at = hole;
    }
    return runs;
}

KWPDFFileReading::~KWPDFFileReading()
{
    if (m_handle >= 0)
        close(m_handle);
}

KWPDFFileReading::Identity KWPDFFileReading::identityOf(int handle)
{
    struct stat about = {};
    Identity identity;
    // The size stays -1 here, which makes begin answer null.
    if (fstat(handle, &about) != 0 || !S_ISREG(about.st_mode))
        return identity;
    identity.device = qint64(about.st_dev);
    identity.inode = qint64(about.st_ino);
    identity.size = qint64(about.st_size);
    identity.modified = qint64(about.st_mtim.tv_sec);
    identity.modifiedNs = qint64(about.st_mtim.tv_nsec);
    identity.changed = qint64(about.st_ctim.tv_sec);
    identity.changedNs = qint64(about.st_ctim.tv_nsec);
    return identity;
}

bool KWPDFFileReading::opensBeforeCopied() const
{
    return kw_doc_opens_without_scan(size_t(m_size)) != 0;
}

void KWPDFFileReading::copied(const QByteArray &bytes)
{
    // The pass over every byte is made here, on the copying thread, not on
    // the opening's.
    // The holes of a file kept as it began are the copy's: they are not read.
    const KWPDFHeldBytes held(bytes, m_dataRuns);
    const bool bad = kw_bytes_may_hold_bad_length(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                                  size_t(bytes.size()), held.runs())
                     != 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A later copy must not replace the first: copy() and settledCopy() hand out m_copy
        // itself, which is read without the lock.
        if (m_copied)
            return;
        m_copy = bytes;
        m_badLengths = bad;
        m_copied = true;
    }
    m_copiedSignal.notify_all();
}

void KWPDFFileReading::setCopier(Copier copier)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_copier = std::move(copier);
}

void KWPDFFileReading::makeCopy()
{
    Copier copier;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_copied || m_copying || !m_copier)
            return;
        m_copying = true;
        copier = m_copier;
    }
    // Called without m_mutex, which copied() takes itself. m_copying stays set, so the copier runs
    // at most once; a failure arrives as empty bytes, which still wake those waiting.
    const int handle = duplicateHandle();
    copied(handle < 0 ? QByteArray() : copier(handle));
}

const QByteArray &KWPDFFileReading::copy()
{
    makeCopy();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_copiedSignal.wait(lock, [this] { return m_copied; });
    return m_copy;
}

bool KWPDFFileReading::mayHoldBadLengths()
{
    copy();
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_badLengths;
}

bool KWPDFFileReading::settle()
{
    if (m_settled.load())
        return true;
    const QByteArray &bytes = copy();
    const std::lock_guard<std::mutex> lock(m_fileMutex);
    // Settled by another thread meanwhile (the file is let go then).
    if (m_settled.load())
        return true;
    // The change time also shows a write after which the modification time was set back.
    if (m_handle < 0 || bytes.size() != m_size || !(identityOf(m_handle) == m_began))
        return false;
    // Set before the handle goes, so a reader that readAt turns away because of it finds
    // settledCopy() ready. Holding m_fileMutex keeps the close from falling into a read.
    m_settled.store(&bytes);
    close(m_handle);
    m_handle = -1;
    return true;
}

const QByteArray *KWPDFFileReading::settledCopy() const
{
    return m_settled.load();
}

int KWPDFFileReading::duplicateHandle() const
{
    const std::lock_guard<std::mutex> lock(m_fileMutex);
    const int handle = m_handle < 0 ? -1 : fcntl(m_handle, F_DUPFD_CLOEXEC, 0);
    // The handles share a position, which the reads here never use.
    if (handle >= 0)
        lseek(handle, 0, SEEK_SET);
    return handle;
}

qint64 KWPDFFileReading::readAt(char *into, qint64 n, qint64 at) const
{
    const std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_handle < 0)
        return -1;
    for (;;) {
        // The count may be less than `n`, so a caller wanting all of it asks again from where this
        // ended.
        const ssize_t got = pread(m_handle, into, size_t(n), off_t(at));
        if (got >= 0 || errno != EINTR)
            return got < 0 ? -1 : qint64(got);
    }
}
