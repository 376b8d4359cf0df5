#pragma once
// Inside the engine only: a file's bytes as the engine opens them in place,
// with what the check before MuPDF reads them found. Copies of the value
// share both: the copies of a document's file, one per drawing thread, open
// the same bytes, and the check scans the whole file (about 25 ms for each
// copy of a 170 MB file). Or a file still being copied: its bytes are
// waited for when asked for, and an opening reads the file until they are
// in.

#include "kwpdf/shim/kwshim.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class KWPDFFileReading;

class KWPDFHeldBytes
{
public:
    KWPDFHeldBytes() = default;
    explicit KWPDFHeldBytes(const QByteArray &bytes) : m_bytes(bytes) {}
    // Bytes of a sparse file: only `dataRuns` ([start, end) in order) hold
    // its data, the rest are its holes, zeros that are never read (touched,
    // each page of a hole would take memory). Runs that do not fit the
    // bytes are not taken: all of them are read then.
    KWPDFHeldBytes(const QByteArray &bytes, const std::vector<std::pair<qint64, qint64>> &dataRuns);
    explicit KWPDFHeldBytes(std::shared_ptr<KWPDFFileReading> reading);
    // `bytes`, as long as these, with the same holes.
    KWPDFHeldBytes withBytes(const QByteArray &bytes) const;

    // Waits for a file's copy.
    const QByteArray &bytes() const;
    qint64 size() const;
    // Whether a file is read before its copy is settled.
    bool isBeingCopied() const;
    // Whether a stream length may need repair: a file's copy was scanned
    // for them as it came in; other bytes are scanned as they are repaired.
    bool mayHoldBadLengths() const;
    // The parts of the bytes that hold data, for the shim: null when all do.
    const kw_data_runs *runs() const { return m_runs ? &m_view : nullptr; }
    // Whether the bytes hold holes: written out as they are, a file's holes
    // would take their room on disk.
    bool hasHoles() const;

    // Opens the bytes without copying them: the document holds them until
    // it goes. Only the first opening of these bytes scans them; the others
    // take its verdict, a refusal included. A file whose copy is not yet
    // settled is read where it lies until it is.
    kw_doc *open(kw_open_info *info, kw_status *st) const;

private:
    void keepRuns(const std::vector<std::pair<qint64, qint64>> &dataRuns, qint64 size);

    QByteArray m_bytes;
    std::shared_ptr<KWPDFFileReading> m_reading;
    std::shared_ptr<const std::vector<kw_data_run>> m_runs;
    kw_data_runs m_view{nullptr, 0};
    // The object numbers the bytes ask for, as the shim counts them;
    // negative until an opening has scanned them.
    std::shared_ptr<std::atomic<long long>> m_entriesAsked = std::make_shared<std::atomic<long long>>(-1);
};
