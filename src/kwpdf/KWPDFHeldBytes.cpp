/*
 * Holds a file's bytes, or a reading still filling them, and opens documents on them without a
 * copy. The constructors record which runs hold data. `open` then either reads through callbacks
 * while the copy is unsettled, or lends the shim the finished bytes and shares the scan's result
 * among copies of this value.
 */
#include "kwpdf/KWPDFHeldBytes.h"

#include "kwpdf/KWPDFFileReading.h"

KWPDFHeldBytes::KWPDFHeldBytes(const QByteArray &bytes, const std::vector<std::pair<qint64, qint64>> &dataRuns)
    : m_bytes(bytes)
{
    keepRuns(dataRuns, bytes.size());
}

KWPDFHeldBytes::KWPDFHeldBytes(std::shared_ptr<KWPDFFileReading> reading) : m_reading(std::move(reading))
{
    keepRuns(m_reading->dataRuns(), m_reading->size());
}

void KWPDFHeldBytes::keepRuns(const std::vector<std::pair<qint64, qint64>> &dataRuns, qint64 size)
{
    auto runs = std::make_shared<std::vector<kw_data_run>>();
    qint64 at = 0;
    for (const auto &[start, end] : dataRuns) {
        // Runs must rise without overlap: [0, 10) then [10, 20) passes, [0, 10) then [5, 20) does
        // not. Returning here leaves `m_runs` null, which means everything is data.
        if (start < at || end <= start || end > size)
            return;
        runs->push_back(kw_data_run{size_t(start), size_t(end)});
        at = end;
    }
    // All of the bytes in one run: nothing to pass over.
    if (runs->size() == 1 && runs->front().start == 0 && qint64(runs->front().end) == size)
        return;
    // The view points into the vector, which `m_runs` keeps alive for every copy. It has to be
    // taken before the move empties `runs`.
    m_view = kw_data_runs{runs->data(), runs->size()};
    m_runs = std::move(runs);
}

KWPDFHeldBytes KWPDFHeldBytes::withBytes(const QByteArray &bytes) const
{
    // The new value has its own `m_entriesAsked`, still negative, so changed bytes are scanned
    // afresh.
    KWPDFHeldBytes held(bytes);
    if (m_runs && bytes.size() == size()) {
        held.m_runs = m_runs;
        held.m_view = m_view;
    }
    return held;
}

bool KWPDFHeldBytes::hasHoles() const
{
    return m_runs != nullptr;
}

const QByteArray &KWPDFHeldBytes::bytes() const
{
    return m_reading ? m_reading->copy() : m_bytes;
}

qint64 KWPDFHeldBytes::size() const
{
    return m_reading ? m_reading->size() : m_bytes.size();
}

bool KWPDFHeldBytes::isBeingCopied() const
{
    return m_reading && !m_reading->settledCopy();
}

bool KWPDFHeldBytes::mayHoldBadLengths() const
{
    return !m_reading || m_reading->mayHoldBadLengths();
}

kw_doc *KWPDFHeldBytes::open(kw_open_info *info, kw_status *st) const
{
    if (m_reading && !m_reading->settledCopy() && m_reading->opensBeforeCopied()) {
        // The reader holds the reading for as long as the document reads it.
        auto *held = new std::shared_ptr<KWPDFFileReading>(m_reading);
        kw_reader reader = {};
        reader.len = size_t(m_reading->size());
        reader.opaque = held;
        reader.read = [](void *reading, unsigned char *buf, size_t n, long long at) -> long long {
            return (*static_cast<std::shared_ptr<KWPDFFileReading> *>(reading))
                ->readAt(reinterpret_cast<char *>(buf), qint64(n), qint64(at));
        };
        // Null until the copy is settled; afterwards the address of the finished bytes.
        reader.in_place = [](void *reading) -> const unsigned char * {
            const QByteArray *copy = (*static_cast<std::shared_ptr<KWPDFFileReading> *>(reading))->settledCopy();
            return copy ? reinterpret_cast<const unsigned char *>(copy->constData()) : nullptr;
        };
        reader.release = [](void *reading) { delete static_cast<std::shared_ptr<KWPDFFileReading> *>(reading); };
        return kw_doc_open_reader(&reader, info, st);
    }
    // Two first openings at once both scan, and find the same.
    long long asked = m_entriesAsked->load();
    // This shares the data rather than duplicating it, and lives until the release callback
    // deletes it.
    auto *held = new QByteArray(bytes());
    kw_doc *doc = kw_doc_open_borrowed(
        reinterpret_cast<const unsigned char *>(held->constData()), size_t(held->size()), runs(),
        [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, held, &asked, info, st);
    // A count that is still negative is not stored, so a later opening scans again.
    if (asked >= 0)
        m_entriesAsked->store(asked);
    return doc;
}
