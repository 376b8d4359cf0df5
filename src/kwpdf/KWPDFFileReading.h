#pragma once
// A file the engine opens before a copy of its bytes is in: a long file's
// copy costs about as much as the opening itself, and is made later.
// Until the copy is in, the engine reads the parts it needs from the file
// with read calls, never through a mapping of it, so a file cut short
// meanwhile gives read errors, not a crash. The copy is what the document
// holds, saves and hands to its drawing threads' copies, once it is found
// to be the file as it was when the reading began.

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class KWPDFFileReading
{
public:
    // The regular file `handle` reads (the reading keeps a handle of its
    // own); null when it cannot be looked at.
    static std::shared_ptr<KWPDFFileReading> begin(int handle);
    ~KWPDFFileReading();
    KWPDFFileReading(const KWPDFFileReading &) = delete;
    KWPDFFileReading &operator=(const KWPDFFileReading &) = delete;

    qint64 size() const { return m_size; }
    // Whether the engine opens the file before its copy is in: only a file
    // it opens without a pass over all of its bytes. A shorter one opens
    // from the copy, as it did before.
    bool opensBeforeCopied() const;

    // A new handle on the file, at its start, for the copy to be made
    // from (the caller closes it); -1 once the file is let go.
    int duplicateHandle() const;

    // How the caller copies the file from a handle of its own (which the
    // copier closes); empty when it cannot.
    using Copier = std::function<QByteArray(int handle)>;
    void setCopier(Copier copier);
    // Makes the copy with the copier unless it is made or being made: on a
    // worker, or by the first to wait for it, so that a worker that never
    // runs leaves no one waiting.
    void makeCopy();
    // The copy of the file's bytes, as the caller made it (empty when it
    // could not be made). Only the first one counts.
    void copied(const QByteArray &bytes);
    // The copy: made here (makeCopy) or waited for.
    const QByteArray &copy();
    // Whether the copy may hold a stream length that needs repair (its pass
    // over every byte made as the copy was handed over).
    bool mayHoldBadLengths();

    // Waits for the copy, and answers whether it is the file as it was when
    // the reading began: the same size, and the file still the same
    // device, inode, size, modification and change time. From then on the
    // engine reads the copy, and the file is let go.
    bool settle();
    // The copy once settled, null before.
    const QByteArray *settledCopy() const;

    // At most `n` bytes of the file from `at` into `into`: the count, 0
    // past its end, -1 on an error or once the file is let go.
    qint64 readAt(char *into, qint64 n, qint64 at) const;

    // The parts of the file that held data as the reading began, [start,
    // end) in order: the rest was holes (a sparse file), zeros that take no
    // room. Those of the copy too, once settled (the file as it began).
    const std::vector<std::pair<qint64, qint64>> &dataRuns() const { return m_dataRuns; }

private:
    struct Identity {
        qint64 device = 0, inode = 0, size = -1, modified = 0, modifiedNs = 0, changed = 0, changedNs = 0;
        bool operator==(const Identity &) const = default;
    };
    KWPDFFileReading() = default;
    static Identity identityOf(int handle);
    static std::vector<std::pair<qint64, qint64>> dataRunsOf(int handle, qint64 size);

    mutable std::mutex m_fileMutex; // the file may be let go while a read is under way
    int m_handle = -1;
    Identity m_began;
    qint64 m_size = 0;
    std::vector<std::pair<qint64, qint64>> m_dataRuns;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_copiedSignal;
    bool m_copied = false;
    bool m_copying = false;
    Copier m_copier;
    bool m_badLengths = true;
    QByteArray m_copy;
    std::atomic<const QByteArray *> m_settled{nullptr};
};
