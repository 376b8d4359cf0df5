#pragma once
// Inside the engine only: a file's bytes as the engine opens them in place,
// with what the check before MuPDF reads them found. Copies of the value
// share both: the copies of a document's file, one per drawing thread, open
// the same bytes, and the check scans the whole file (about 25 ms for each
// copy of a 170 MB file).

#include "kwpdf/shim/kwshim.h"

#include <QByteArray>

#include <atomic>
#include <memory>

class KWPDFHeldBytes
{
public:
    KWPDFHeldBytes() = default;
    explicit KWPDFHeldBytes(const QByteArray &bytes) : m_bytes(bytes) {}

    const QByteArray &bytes() const { return m_bytes; }

    // Opens the bytes without copying them: the document holds them until
    // it goes. Only the first opening of these bytes scans them; the others
    // take its verdict, a refusal included.
    kw_doc *open(kw_open_info *info, kw_status *st) const;

private:
    QByteArray m_bytes;
    // The object numbers the bytes ask for, as the shim counts them;
    // negative until an opening has scanned them.
    std::shared_ptr<std::atomic<long long>> m_entriesAsked = std::make_shared<std::atomic<long long>>(-1);
};
