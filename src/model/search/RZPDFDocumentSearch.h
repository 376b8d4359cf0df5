#pragma once

#include "model/edits/RZPDFTextHitsEdit.h"
#include "platform/CompanionTable.h"
#include "platform/Progress.h"
#include "platform/WorkLane.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QColor;
class QTimer;
class RZPDFDocument;
class RZPDFImprint;
class RZPDFPage;

// Notifications of the document's search, posted with it as sender.
extern const QString RZSearchControllerResultsWillChangeNotification;   // "RZSearchControllerResultsWillChange"
extern const QString RZSearchControllerResultsDidChangeNotification;    // "RZSearchControllerResultsDidChange"
extern const QString RZSearchControllerSearchActionDidStartNotification; // "RZSearchControllerSearchActionDidStart"
extern const QString RZSearchControllerSearchActionDidEndNotification;  // "RZSearchControllerSearchActionDidEnd"

// One hit: where it is and how many characters of the searched text it
// covers (which may differ from the length of the text searched for).
struct RZSearchHit {
    int page = 0;
    int location = 0;
    int length = 0;
    // The page text as read by the search (shared by the page's hits), or
    // the object's searchable text.
    std::shared_ptr<const QString> text;
    // An object hit holds its object weakly: a hit on an object deleted
    // since is still listed, but no action reaches the object.
    std::weak_ptr<RZPDFImprint> object;
    bool isObjectHit = false;
};

// The context of a hit for the results list: a line of the text around
// it, with the hit's place in it.
struct RZSearchContext {
    QString text;
    int hitStart = 0;
    int hitLength = 0;
    // The context as rich text, the hit in bold.
    QString html() const;
};

// A document's text search, shared by everything that searches it (the
// find window, scripts): finds a text in every page's text (on workers of
// a work road of its own, which read the engine's pages, a page at a time,
// in page order) and in the searchable text of every page object (on the main
// thread, as each page's text is done), and keeps the hits per page as
// values. A new search supersedes the running one at once; hits of a
// superseded search are never counted or shown. The hits are published
// page by page: the rows are those of the pages done from the first page on
// without a gap, so a row once shown keeps its hit until the next search.
// It also edits every hit at once, in slices between turns of the event
// loop. Opens no window. Main thread, except the workers.
class RZPDFDocumentSearch : public QObject, public platform::Companion<RZPDFDocumentSearch> {
    Q_OBJECT
public:
    // Option bit 0: ignore case.
    static constexpr unsigned IgnoreCase = 1;
    using PagePtr = std::shared_ptr<RZPDFPage>;
    // An edit of all hits ended: the number of hits changed (0 when it was
    // refused or cancelled).
    using AllHitsDone = std::function<void(int acted)>;

    // Made with the document and gone with it.
    explicit RZPDFDocumentSearch(RZPDFDocument &document);
    ~RZPDFDocumentSearch() override;
    // The document's search. Defined beside the maker it adds to every
    // document, so that a program that asks for a search has it.
    static RZPDFDocumentSearch &of(const RZPDFDocument &document);

    RZPDFDocument &document() const { return m_document; }
    // Workers of a search (at most one per processor run at once); unless
    // set (tests and the benchmark set it), as many as suit the page count
    // (kwpdf::workersForPages).
    int workerCount() const { return m_workerCount; }
    void setWorkerCount(int count) { m_workerCount = count; }
    // Runs on a worker before it reads each page, for searches started
    // from now on (tests hold workers there to see them read side by side).
    void setBeforePageRead(std::function<void()> probe) { m_beforePageRead = std::move(probe); }
    // How long one slice of an edit of all hits may take before the event
    // loop turns; 0 (tests set it) does one page or object a slice.
    void setAllHitsSliceMs(int ms) { m_allHitsSliceMs = ms; }
    // The first hits go out at once; further progress at most this often
    // while a search runs (tests lengthen it to see the spacing kept
    // without reading a clock).
    void setPublishIntervalMs(int ms) { m_publishIntervalMs = ms; }

    // A null text is ignored; an empty one ends the search and hides the
    // hits at once. With a page, only that page is searched again (see
    // recomputeActiveSearch). `completion` runs on the main thread when the
    // search has ended (not when a newer search superseded it).
    void startSearchingForText(const QString &text, unsigned options, const PagePtr &page = nullptr,
                               std::function<void()> completion = {});
    // After edits: the page's hits (all pages when null) are found again
    // with the current text and options. A page during undo or redo, or
    // while a search still runs, searches the whole document. Ignored while
    // an edit of all hits runs.
    void recomputeActiveResults(const PagePtr &page, std::function<void()> completion = {});
    // Searches one page again on the calling (main) thread.
    void recomputeActiveSearch(const QString &text, const PagePtr &page);

    int searchResultCount() const { return m_count; }
    bool hasSearchString() const { return !m_lastText.isEmpty(); }
    bool isSearchInProgress() const;
    // An edit of all hits runs.
    bool isRedactionInProgress() const { return m_allHits != nullptr; }
    QString lastSearchText() const { return m_lastText; }
    // Which search the rows belong to: a new number for each search started
    // through startSearchingForText (an empty text too), kept while that
    // search is found again (recomputeActiveResults); 0 before the first.
    // Whoever started a search can tell it is still the current one.
    quint64 searchNumber() const { return m_searchNumber; }
    unsigned lastSearchOptions() const { return m_lastOptions; }
    // The hit of a row; null outside the rows.
    std::shared_ptr<const RZSearchHit> searchResultAtIndex(int row) const;
    // Whether the row is the first of its page's hits.
    bool isFirstRowOfPage(int row) const;
    // The context of a hit of `length` characters at `location` of `text`:
    // from the word that starts within 50 characters before it (after the
    // last line break there) to the last word end within 50 characters after
    // it (or the first line break), "..." where a side is cut mid-word.
    static RZSearchContext attributedStringAround(const QString &text, int location, int length);
    // The hit's characters in the page's current text: where the search
    // found them while the page is unchanged, else looked for again
    // (forward from its place, then backward); false when they are no
    // longer there (the place nearest the old one is still given).
    bool locateHit(const RZSearchHit &hit, int *location, int *length) const;

    // --- Editing hits -------------------------------------------------------------------------
    // One object hit's characters replaced by `text` in the object's text,
    // or taken out of an annotation's texts; one undo step each. False when
    // nothing changed.
    bool replaceObjectHit(const RZSearchHit &hit, const QString &text);
    bool redactObjectHit(const RZSearchHit &hit);
    // Neither a search nor an edit of all hits runs: one may start.
    bool mayEditAllHits() const;
    // Every hit as one document edit and one undo step, then (replacing
    // and redacting) one new search. Object hits cannot carry text markup,
    // so highlighting leaves them out. The hits are taken where the search
    // found them; the edit runs in slices with the event loop turning
    // between them, counting the pages and objects done in
    // allHitsProgress(), until it ends or that progress is cancelled, which
    // puts everything back. Redacting takes the text out of the objects'
    // texts, and of the document's other texts that hold it (outline,
    // information, attachments, fields), found or not by the search.
    // `done` runs once, at the end (at once when the edit is refused: a
    // search still running, another such edit running, no hits, or a
    // document whose permissions forbid it).
    void highlightAllSearchResults(const QColor &color, AllHitsDone done);
    void replaceAllSearchResultsWithReplacementText(const QString &text, AllHitsDone done);
    void redactAllSearchResultsWithRedactionStyle(ledrin::RedactStyle style, AllHitsDone done);
    // After redacting all: where the text stays in the document, in words
    // for the user; empty when it is nowhere any more.
    QStringList redactionLeftovers() const { return m_redactionLeftovers; }
    // After Replace All: the pages left as they were, with the reason.
    QStringList replaceRefusals() const { return m_replaceRefusals; }
    // The progress of the edit of all hits that runs, or ran last; its
    // text names the edit.
    platform::Progress &allHitsProgress() { return m_allHitsProgress; }

private:
    struct Scan;
    struct Run;
    struct PageStrings;
    struct AllHits;
    using HitList = std::vector<std::shared_ptr<RZSearchHit>>;
    // A worker: takes the scan's pages in order until none is left or a
    // newer search supersedes it, posting each page's hits.
    static void scanPages(const std::shared_ptr<Scan> &scan, const std::shared_ptr<PageStrings> &strings,
                          const platform::WorkLane::Ticket &ticket, RZPDFDocumentSearch *owner);
    void startFullSearch(const QString &text, unsigned options, std::function<void()> completion);
    // Page indexes with their page-text hits, as a worker hands them on.
    using PagesFound = std::vector<std::pair<int, HitList>>;
    // A worker found the page-text hits of these pages; each page's objects
    // are searched here and the page joins the published rows when its turn
    // comes.
    void pagesTextSearched(const std::shared_ptr<Scan> &scan, PagesFound found);
    void searchObjects(Run &run, int index);
    // Adds the pages whose text is searched, from the first not yet in the
    // rows on without a gap, for one slice; the next slice waits for a turn
    // of the event loop.
    void advancePublished();
    void publish();
    void finishRun();
    // An edit of the rows' hits, where the search found them.
    std::unique_ptr<RZPDFTextHitsEdit> editOfAllHits(RZPDFTextHitsEdit::Action action) const;
    // Starts an edit of all hits; `ended` runs after it is committed (or
    // cancelled), before `done`.
    void runOnAllHits(std::unique_ptr<RZPDFTextHitsEdit> edit, const QString &actionName,
                      std::function<void(RZPDFTextHitsEdit &)> ended, AllHitsDone done);
    // One slice of the edit of all hits.
    void stepAllHits();
    void endAllHits(bool completed);
    // Finds the last search's text in another text, as the search did.
    RZPDFTextHitsEdit::Relocator hitFinder() const;

    RZPDFDocument &m_document;
    std::shared_ptr<PageStrings> m_pageStrings;
    // Made with the first search, so that a document never searched
    // starts no work road.
    std::unique_ptr<platform::WorkLane> m_lane;
    std::shared_ptr<Run> m_run;
    QString m_lastText;
    unsigned m_lastOptions = 0;
    quint64 m_searchNumber = 0;
    int m_workerCount = 0;
    std::function<void()> m_beforePageRead;
    // A slice this long keeps the window answering between slices.
    int m_allHitsSliceMs = 10;
    int m_publishIntervalMs = 200;
    // Rows: the pages done without a gap from the first, and the first row
    // of each of them.
    int m_published = 0;
    int m_count = 0;
    std::vector<int> m_firstRow;
    QElapsedTimer m_sinceLastPublish;
    int m_publishedCount = -1;
    QTimer *m_publishTimer = nullptr;
    static constexpr int advanceSliceMs = 10;
    QTimer *m_advanceTimer = nullptr;
    std::unique_ptr<AllHits> m_allHits;
    QTimer *m_allHitsTimer = nullptr;
    platform::Progress m_allHitsProgress;
    QStringList m_redactionLeftovers;
    QStringList m_replaceRefusals;
};
