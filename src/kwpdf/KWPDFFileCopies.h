#pragma once
// Inside the engine only: read-only copies of a document's file, opened from
// the same bytes, on which pages are recorded without the document's lock
// while the document is still exactly as read.

#include "kwpdf/shim/kwshim.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

class KWPDFFileCopies
{
public:
    // At most `most` copies are ever open at once; each is used by one
    // thread at a time and kept for the next recording.
    KWPDFFileCopies(const QByteArray &bytes, int most);
    ~KWPDFFileCopies();
    KWPDFFileCopies(const KWPDFFileCopies &) = delete;
    KWPDFFileCopies &operator=(const KWPDFFileCopies &) = delete;

    // A copy no other thread holds, or null when `most` are lent out or the
    // bytes do not open as they did for the document (a password, repair).
    kw_doc *lend();
    void giveBack(kw_doc *copy);
    int openCount() const;

    // The copies a document may keep: one per core, for the rendering
    // threads, no more than eight.
    static int defaultMost();

private:
    mutable std::mutex m_mutex;
    const QByteArray m_bytes;
    const int m_most;
    std::vector<kw_doc *> m_idle;
    int m_open = 0;
    bool m_unusable = false;
};

// A copy lent for one recording, given back when it goes.
class KWPDFLentCopy
{
public:
    explicit KWPDFLentCopy(std::shared_ptr<KWPDFFileCopies> copies)
        : m_copies(std::move(copies)), m_doc(m_copies ? m_copies->lend() : nullptr)
    {
    }
    ~KWPDFLentCopy()
    {
        if (m_doc)
            m_copies->giveBack(m_doc);
    }
    KWPDFLentCopy(const KWPDFLentCopy &) = delete;
    KWPDFLentCopy &operator=(const KWPDFLentCopy &) = delete;
    kw_doc *get() const { return m_doc; }

private:
    std::shared_ptr<KWPDFFileCopies> m_copies;
    kw_doc *m_doc;
};
