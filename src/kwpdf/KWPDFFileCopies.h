#pragma once
// Inside the engine only: read-only copies of a document's file, opened from
// the same bytes, on which pages are recorded without the document's lock
// while the document is still exactly as read. Each copy lives in a shim
// domain other than the documents' own, so recordings on different copies
// do not even share MuPDF's allocation lock.

#include "kwpdf/shim/kwshim.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

class KWPDFFileCopies
{
public:
    // At most `most` copies are ever open at once; each is used by one
    // thread at a time and kept for the next recording. `pageNumbers` are
    // the object numbers of the document's pages in order, as read from
    // these bytes: a copy finds its pages by them.
    KWPDFFileCopies(const QByteArray &bytes, std::vector<int> pageNumbers, int most);
    ~KWPDFFileCopies();
    KWPDFFileCopies(const KWPDFFileCopies &) = delete;
    KWPDFFileCopies &operator=(const KWPDFFileCopies &) = delete;

    struct Copy {
        kw_doc *doc = nullptr;
        int domain = 0;   // used only from within it
        int lent = 0;     // times lent out
    };
    // A copy no other thread holds, or none when `most` are lent out or the
    // bytes do not open as they did for the document (a password, repair).
    Copy lend();
    void giveBack(const Copy &copy);
    int openCount() const;

    // The copies a document may keep: one per core, for the rendering
    // threads, no more than eight.
    static int defaultMost();

    // A copy lets go of the objects it parsed, where nothing else holds
    // them, after this many lendings.
    static constexpr int lendingsKeepingParsed = 64;

private:
    mutable std::mutex m_mutex;
    const QByteArray m_bytes;
    const std::vector<int> m_pageNumbers;
    const int m_most;
    std::vector<Copy> m_idle;
    int m_open = 0;
    bool m_unusable = false;
};

// A copy lent for one recording: the thread works in the copy's domain
// until it is given back, when this goes.
class KWPDFLentCopy
{
public:
    explicit KWPDFLentCopy(std::shared_ptr<KWPDFFileCopies> copies);
    ~KWPDFLentCopy();
    KWPDFLentCopy(const KWPDFLentCopy &) = delete;
    KWPDFLentCopy &operator=(const KWPDFLentCopy &) = delete;
    kw_doc *get() const { return m_copy.doc; }

private:
    std::shared_ptr<KWPDFFileCopies> m_copies;
    KWPDFFileCopies::Copy m_copy;
    int m_previousDomain = 0;
};
