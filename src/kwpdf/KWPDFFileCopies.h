#pragma once
// Inside the engine only: read-only copies of a document's file, opened from
// the same bytes, on which pages are recorded without the document's lock
// while the document is still exactly as read. Each copy lives in a shim
// domain other than the documents' own, so recordings on different copies
// do not even share MuPDF's allocation lock.

#include "kwpdf/KWPDFHeldBytes.h"
#include "kwpdf/shim/kwshim.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

class KWPDFFileCopies
{
public:
    // How the document read its bytes, which each copy must repeat exactly.
    struct Reading {
        // The password the document was unlocked with (UTF-8), and MuPDF's
        // answer to it (2 user, 4 owner, 6 both); empty when the file opens
        // without one. A secret: wiped when the copies go.
        QByteArray password;
        int answer = 0;
    };
    // At most `most` copies are ever open at once; each is used by one
    // thread at a time and kept for the next recording. `pageNumbers` are
    // the object numbers of the document's pages in order, as read from
    // these bytes: a copy finds its pages by them.
    KWPDFFileCopies(const KWPDFHeldBytes &bytes, std::vector<int> pageNumbers, int most, Reading reading);
    ~KWPDFFileCopies();
    KWPDFFileCopies(const KWPDFFileCopies &) = delete;
    KWPDFFileCopies &operator=(const KWPDFFileCopies &) = delete;

    struct Copy {
        kw_doc *doc = nullptr;
        int domain = 0;   // used only from within it
        int lent = 0;     // times lent out
        // Lendings between two lettings go of what it parsed (see below).
        int keepParsedFor = lendingsKeepingParsed;
        int repaired = 0; // its object table was rebuilt when it opened
        bool own = false; // the lending thread's own (kwpdf::OwnFileCopy)
    };
    // What is made on a copy: only what outlives nothing of the copy (page
    // text, in memory of its own) may be made on a thread's own copy, whose
    // engine context goes with it; a display list, kept in a cache, may not.
    enum class Made { Anything, OnlyWhatOutlivesTheCopy };
    // A copy no other thread holds, or none when `most` are lent out, while
    // the first one is being opened, or when the bytes do not read as they
    // did for the document. Under a kwpdf::OwnFileCopy, for what outlives
    // the copy, the thread's own copy of these bytes.
    Copy lend(Made made = Made::Anything);
    void giveBack(const Copy &copy);
    // Opens copies, one after the other, until `count` are open, ahead of
    // the first recordings, which would otherwise wait for them (a long
    // file's object table is read again); nothing when that many are open
    // or opening.
    void openAhead(int count);
    // Drops a copy that no longer reads as the document (with the caller in
    // its domain); no copy is opened again.
    void retire(const Copy &copy);
    int openCount() const;
    // Closes the copies no thread holds, answering how many; later
    // lendings open new ones.
    int dropIdle();

    // The copies a document may keep: one per core, for the rendering
    // threads, no more than eight.
    static int defaultMost();

    // A copy lets go of the objects it parsed, where nothing else holds
    // them, after this many lendings, or more in a file of many objects:
    // letting go looks at every object of the file, so it waits until the
    // copy was lent once for each `objectsLookedAtPerLending` of them, and
    // reading every page of a long file stays linear in its length.
    static constexpr int lendingsKeepingParsed = 64;
    static constexpr int objectsLookedAtPerLending = 1024;

private:
    // A copy opened in `domain` (the caller's domain stays as it was);
    // none when the bytes do not read as they did for the document.
    Copy open(int domain);
    Copy lendOwn();
    // Opens a copy whose place (m_open, m_opening) the caller took; gives
    // the place back when it does not open.
    Copy openTaken();
    bool readsAsTheDocument(kw_doc *copy, const kw_open_info &info);

    mutable std::mutex m_mutex;
    // Tells these copies from later ones at the same address.
    const quint64 m_serial;
    const KWPDFHeldBytes m_bytes;
    const std::vector<int> m_pageNumbers;
    const int m_most;
    Reading m_reading;   // not changed after construction but wiped
    std::vector<Copy> m_idle;
    int m_open = 0;
    int m_opening = 0; // copies being opened
    bool m_unusable = false;
};

// A copy lent for one recording: the thread works in the copy's domain
// until it is given back, when this goes.
class KWPDFLentCopy
{
public:
    explicit KWPDFLentCopy(std::shared_ptr<KWPDFFileCopies> copies,
                           KWPDFFileCopies::Made made = KWPDFFileCopies::Made::Anything);
    ~KWPDFLentCopy();
    KWPDFLentCopy(const KWPDFLentCopy &) = delete;
    KWPDFLentCopy &operator=(const KWPDFLentCopy &) = delete;
    kw_doc *get() const { return m_copy.doc; }
    // False once the copy rebuilt its object table after it opened (a
    // damaged object read for the first time): what it just read may differ
    // from what the document reads, so it is read again on the document,
    // and the copy is retired when given back.
    bool intact();

private:
    std::shared_ptr<KWPDFFileCopies> m_copies;
    KWPDFFileCopies::Copy m_copy;
    int m_previousDomain = 0;
    bool m_spoiled = false;
};
