#pragma once

#include "model/edits/RZPDFTextHitsEdit.h"
#include "platform/Progress.h"
#include "platform/WorkLane.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class KWPDFPage;
class QColor;
class QTimer;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;
class RZPDFImprint;
class RZPDFPage;

namespace platform {
class Document;
}

// Notifications of the search controller, posted with it as sender.
extern const QString RZSearchControllerResultsWillChangeNotification;   // "RZSearchControllerResultsWillChange"
extern const QString RZSearchControllerResultsDidChangeNotification;    // "RZSearchControllerResultsDidChange"
extern const QString RZSearchControllerSelectionDidChangeNotification;  // "RZSearchControllerSelectionDidChange"
extern const QString RZSearchControllerSearchActionDidStartNotification; // "RZSearchControllerSearchActionDidStart"
extern const QString RZSearchControllerSearchActionDidEndNotification;  // "RZSearchControllerSearchActionDidEnd"
extern const QString RZSearchControllerSelectedRowKey;                  // "selectedRow": int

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

// A document's text search: finds a text in every page's text (on the
// search queue's workers, which read the engine's pages, a page at a time,
// in page order) and in the searchable text of
// every page object (on the main thread, as each page's text is done), and
// keeps the hits per page. A new search supersedes the running one at once;
// hits of a superseded search are never counted or shown. The hits are
// published page by page: the rows are those of the pages done from the
// first page on without a gap, so a row once shown keeps its hit until the
// next search. Main thread, except the workers.
class RZSearchController : public QObject {
    Q_OBJECT
public:
    // Option bit 0: ignore case.
    static constexpr unsigned IgnoreCase = 1;
    // The first hits go out at once; further progress at most this often
    // while a search runs.
    static constexpr int publishIntervalMs = 200;
    using PagePtr = std::shared_ptr<RZPDFPage>;

    explicit RZSearchController(platform::Document *document, QObject *parent = nullptr);
    ~RZSearchController() override;

    platform::Document *document() const;
    RZPDFDocument *pdfDocument() const;
    RZPDFDocDisplay *docDisplay() const;
    void setDocDisplay(RZPDFDocDisplay *view);
    // Workers of a search (at most the search queue's width); unless set
    // (tests and the benchmark set it), as many as suit the page count
    // (kwpdf::workersForPages).
    int workerCount() const { return m_workerCount; }
    void setWorkerCount(int count) { m_workerCount = count; }
    // How long one slice of an action on all hits may take before the
    // event loop turns; 0 (tests set it) does one page or object a slice.
    void setAllHitsSliceMs(int ms) { m_allHitsSliceMs = ms; }

    // A null text is ignored; an empty one ends the search and hides the
    // hits at once. With a page, only that page is searched again (see
    // recomputeActiveSearch). `completion` runs on the main thread when the
    // search has ended (not when a newer search superseded it).
    void startSearchingForText(const QString &text, unsigned options, const PagePtr &page = nullptr,
                               std::function<void()> completion = {});
    // After edits: the page's hits (all pages when null) are found again
    // with the current text and options. A page during undo or redo, or
    // while a search still runs, searches the whole document. Ignored while
    // an operation on all hits runs.
    void recomputeActiveResults(const PagePtr &page, std::function<void()> completion = {});
    // Searches one page again on the calling (main) thread.
    void recomputeActiveSearch(const QString &text, const PagePtr &page);

    int searchResultCount() const { return m_count; }
    bool hasSearchString() const { return !m_lastText.isEmpty(); }
    bool isSearchInProgress() const;
    bool isRedactionInProgress() const { return m_duringRedact; }
    QString lastSearchText() const { return m_lastText; }
    unsigned lastSearchOptions() const { return m_lastOptions; }
    // The hit of a row; null outside the rows.
    std::shared_ptr<const RZSearchHit> searchResultAtIndex(int row) const;
    // Column 0: the page number on the first row of a page, else null; any
    // other column: the hit's context as rich text.
    QVariant searchResultObjectValueForColumn(int column, int row) const;
    // The context of a hit of `length` characters at `location` of `text`:
    // from the word that starts within 50 characters before it (after the
    // last line break there) to the last word end within 50 characters after
    // it (or the first line break), "..." where a side is cut mid-word.
    static RZSearchContext attributedStringAround(const QString &text, int location, int length);

    // --- Acting on hits -----------------------------------------------------------------------
    // Announces the row and selects its hit in the document view 0.1 s
    // later. `evenWhenKey`: also when the document window is the active one
    // (the user asked for the hit; an automatic choice then leaves the
    // user's own selection alone).
    void selectDocumentForRow(int row, bool evenWhenKey = true);
    // Selects the hit in the document view now. A page-text hit is looked
    // for again in the page's current text (forward from its place, then
    // backward); false when it is no longer there or the view is gone.
    bool selectDocumentForRowArray(const RZSearchHit &hit, bool evenWhenKey = true);
    // Highlights one hit's characters, or every page-text hit in one undo
    // step, in `color`. Object hits cannot carry text markup: the count of
    // those left out goes to *skipped. False when nothing was done (a
    // search still running, no view, no hits).
    bool highlightSearchResultAtIndex(int row, const QColor &color);
    bool highlightAllSearchResults(const QColor &color, int *skipped = nullptr);
    // Replaces one hit's characters by `text` (a page-text hit through the
    // page-content text engine, which turns its line into a text object; a
    // hit in a text object in that object's text), then searches again and
    // selects the row's new hit. False when nothing was replaced.
    bool replaceSearchResultAtIndex(int row, const QString &text);
    // Takes one page-text hit out of the page under a black or white box;
    // object hits are left alone.
    bool redactSearchResultAtIndex(int row, ledrin::RedactStyle style);
    // Every hit as one document edit and one undo step, then one new search.
    // The hits are taken where the search found them; the edit runs in
    // slices with the event loop turning between them (the window stays
    // live; the view is not moved), counting the pages and objects done in
    // allHitsProgress(), until it ends or that progress is cancelled, which
    // puts everything back. Redacting takes the text out of the objects'
    // texts, and of the document's other texts that hold it (outline,
    // information, attachments, fields), found or not by the search. The number of hits changed (0 when cancelled or
    // while another such action runs).
    int replaceAllSearchResultsWithReplacementText(const QString &text);
    int redactAllSearchResultsWithRedactionStyle(ledrin::RedactStyle style);
    // After redacting all: where the text stays in the document, in words
    // for the user; empty when it is nowhere any more.
    QStringList redactionLeftovers() const { return m_redactionLeftovers; }
    ledrin::RedactStyle lastRedactionStyle() const { return m_lastRedactionStyle; }
    // The progress of the action on all hits that runs, or ran last; its
    // text names the action.
    platform::Progress &allHitsProgress() { return m_allHitsProgress; }

signals:
    // A text hit was brought into view; where it stands, in screen pixels.
    void hitShown(const QRect &onScreen);

private:
    struct Scan;
    struct Run;
    struct PageStrings;
    using HitList = std::vector<std::shared_ptr<RZSearchHit>>;
    // A worker: takes the scan's pages in order until none is left or a
    // newer search supersedes it, posting each page's hits.
    static void scanPages(const std::shared_ptr<Scan> &scan, const std::shared_ptr<PageStrings> &strings,
                          const platform::WorkLane::Ticket &ticket, RZSearchController *owner);
    void startFullSearch(const QString &text, unsigned options, std::function<void()> completion);
    // A worker found the page-text hits of `index`; the objects are searched
    // here and the page joins the published rows when its turn comes.
    void pageTextSearched(const std::shared_ptr<Scan> &scan, int index, HitList found);
    void searchObjects(Run &run, int index);
    void advancePublished();
    void publish();
    void finishRun();
    // The hit's characters in the page's current text: where the search
    // found them while the page is unchanged, else looked for again.
    bool locateHit(const RZSearchHit &hit, int *location, int *length) const;
    // Locates a page-text hit and shows it in the view (when there is one);
    // false when the hit is no longer in the page's text.
    bool showHitText(const RZSearchHit &hit, int *location, int *length);
    // Whether the document lets its page text change; if not, the view (if
    // any) says so.
    bool mayChangeText();
    // The rows' hits for an edit of them all.
    void gatherHits(std::vector<RZPDFTextHitsEdit::PageHits> &pages, std::vector<RZPDFTextHitsEdit::ObjectHits> *objects) const;
    // Runs an edit of all hits to its end, in slices between events.
    int runOnAllHits(RZPDFTextHitsEdit &edit, const QString &actionName);
    // Finds the last search's text in another text, as the search did.
    RZPDFTextHitsEdit::Relocator hitFinder() const;
    bool isDocumentWindowKey() const;

    QPointer<platform::Document> m_document;
    // The document view (an RZPDFDocDisplay), held as a widget.
    QPointer<QWidget> m_docDisplay;
    std::shared_ptr<PageStrings> m_pageStrings;
    platform::WorkLane m_lane;
    std::shared_ptr<Run> m_run;
    QString m_lastText;
    unsigned m_lastOptions = 0;
    int m_workerCount = 0;
    // A slice this long keeps the window answering between slices.
    int m_allHitsSliceMs = 10;
    // Rows: the pages done without a gap from the first, and the first row
    // of each of them.
    int m_published = 0;
    int m_count = 0;
    std::vector<int> m_firstRow;
    QElapsedTimer m_sinceLastPublish;
    int m_publishedCount = -1;
    QTimer *m_publishTimer = nullptr;
    bool m_duringRedact = false;
    platform::Progress m_allHitsProgress;
    ledrin::RedactStyle m_lastRedactionStyle = ledrin::RedactStyle::BlackBox;
    QStringList m_redactionLeftovers;
};
