#include "model/search/RZPDFDocumentSearch.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFReadingWorkers.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZTextMatcher.h"
#include "model/edits/RZPDFPageTextEdit.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/WorkRoad.h"

#include <QColor>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unordered_map>

using ledrin::RedactStyle;

const QString RZSearchControllerResultsWillChangeNotification = QStringLiteral("RZSearchControllerResultsWillChange");
const QString RZSearchControllerResultsDidChangeNotification = QStringLiteral("RZSearchControllerResultsDidChange");
const QString RZSearchControllerSearchActionDidStartNotification =
    QStringLiteral("RZSearchControllerSearchActionDidStart");
const QString RZSearchControllerSearchActionDidEndNotification =
    QStringLiteral("RZSearchControllerSearchActionDidEnd");

using HitPtr = std::shared_ptr<RZSearchHit>;
using HitList = std::vector<HitPtr>;

// What the workers of one full search share: the text to match and the
// engine pages, read from the first on, each by the worker that took it.
struct RZPDFDocumentSearch::Scan {
    Scan(const QString &text, unsigned options) : matcher(text, (options & IgnoreCase) != 0) {}
    const RZTextMatcher matcher;
    std::vector<std::weak_ptr<KWPDFPage>> pages;
    std::atomic<int> next{0};
    std::function<void()> beforeRead;
};

// One full search, the main thread's side.
struct RZPDFDocumentSearch::Run {
    Run(const QString &t, unsigned o, quint64 g)
        : text(t), options(o), generation(g), pageMatcher(t, (o & IgnoreCase) != 0), objectMatcher(t, true)
    {
    }
    const QString text;
    const unsigned options;
    const quint64 generation;
    std::vector<PagePtr> pages;
    // Object text is matched without regard to case whatever the options.
    const RZTextMatcher pageMatcher, objectMatcher;
    std::shared_ptr<Scan> scan;
    // The road holds running work only weakly: the run keeps its workers.
    std::vector<std::shared_ptr<platform::WorkItem>> workers;
    std::vector<HitList> hits;
    // Pages whose text is searched; their objects are searched as they
    // join the rows.
    std::vector<char> textFound;
    bool finished = false;
    std::function<void()> completion;
};

// Page strings read by earlier searches, by engine page, while that page
// stays at the same generation: searching again only matches. The engine
// keeps the full text of only so many pages; the strings alone are small.
// Shared by the workers and the main thread.
struct RZPDFDocumentSearch::PageStrings {
    struct Read {
        std::weak_ptr<const KWPDFPage> page;
        quint64 generation = 0;
        std::shared_ptr<const QString> text;
    };
    std::mutex mutex;
    std::unordered_map<const KWPDFPage *, Read> read;

    std::shared_ptr<const QString> pageText(const std::shared_ptr<KWPDFPage> &engine)
    {
        const quint64 generation = engine->generation();
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = read.find(engine.get());
            if (it != read.end() && it->second.generation == generation && it->second.page.lock() == engine)
                return it->second.text;
        }
        auto text = std::make_shared<const QString>(engine->pageStringOnly());
        std::lock_guard<std::mutex> lock(mutex);
        read[engine.get()] = Read{engine, generation, text};
        return text;
    }
    // Forgets the pages that are gone.
    void prune()
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = read.begin(); it != read.end();)
            it = it->second.page.expired() ? read.erase(it) : std::next(it);
    }
    // The page-text hits of the engine page, numbered as page `index`.
    HitList search(const RZTextMatcher &matcher, const std::shared_ptr<KWPDFPage> &engine, int index)
    {
        HitList found;
        if (!engine || matcher.isEmpty())
            return found;
        // The hits share the page's text; nothing is copied.
        const std::shared_ptr<const QString> text = pageText(engine);
        for (const RZTextMatcher::Match &m : matcher.findAll(*text))
            found.push_back(std::make_shared<RZSearchHit>(RZSearchHit{index, m.location, m.length, text, {}, false}));
        return found;
    }
};

void RZPDFDocumentSearch::scanPages(const std::shared_ptr<Scan> &scan, const std::shared_ptr<PageStrings> &strings,
                                    const platform::WorkLane::Ticket &ticket, RZPDFDocumentSearch *owner)
{
    // Page after page on a copy of the file no other thread takes turns at.
    const kwpdf::OwnFileCopy own;
    // The first page goes at once, so that the first hits show soon; then
    // pages go in batches, so that the main thread wakes once a batch, not
    // once a page, however fast the pages come.
    constexpr size_t batchPages = 64;
    constexpr auto batchTime = std::chrono::milliseconds(20);
    PagesFound batch;
    auto since = std::chrono::steady_clock::now();
    bool first = true;
    const auto send = [&] {
        if (batch.empty())
            return;
        // Runs only while the owner, which holds the lane, is there.
        ticket.deliver([owner, scan, found = std::move(batch)]() mutable {
            owner->pagesTextSearched(scan, std::move(found));
        });
        batch = {};
        since = std::chrono::steady_clock::now();
        first = false;
    };
    for (;;) {
        if (!ticket.isCurrent())
            return;
        const int index = scan->next.fetch_add(1);
        if (index >= int(scan->pages.size()))
            break;
        if (scan->beforeRead)
            scan->beforeRead();
        batch.emplace_back(index, strings->search(scan->matcher, scan->pages[size_t(index)].lock(), index));
        if (first || batch.size() >= batchPages || std::chrono::steady_clock::now() - since >= batchTime)
            send();
    }
    send();
}

namespace {
// The search's workers have a road of their own, one place per processor:
// the shared road keeps a processor for the main thread, which on two
// processors let the workers read only one after another, and its other
// work (lists, scanning) would take their places too.
platform::WorkRoad &searchRoad()
{
    static auto *road =
        new platform::WorkRoad(QStringLiteral("com.yarrowlabs.documentSearch"), std::max(1, QThread::idealThreadCount()));
    return *road;
}
} // namespace

// What an edit of all hits holds while it runs.
struct RZPDFDocumentSearch::AllHits {
    std::unique_ptr<RZPDFTextHitsEdit> edit;
    QString actionName;
    std::function<void(RZPDFTextHitsEdit &)> ended;
    AllHitsDone done;
};

namespace {

// The document stands below the edits its search makes: the search adds
// itself to every document from here, before any document is made.
[[maybe_unused]] const bool searchMadeWithEveryDocument = [] {
    RZPDFDocument::addCompanionMaker<RZPDFDocumentSearch>();
    return true;
}();

} // namespace

RZPDFDocumentSearch &RZPDFDocumentSearch::of(const RZPDFDocument &document)
{
    return document.companions().get<RZPDFDocumentSearch>();
}

RZPDFDocumentSearch::RZPDFDocumentSearch(RZPDFDocument &document)
    : m_document(document), m_pageStrings(std::make_shared<PageStrings>()), m_publishTimer(new QTimer(this)),
      m_advanceTimer(new QTimer(this)), m_allHitsTimer(new QTimer(this))
{
    m_publishTimer->setSingleShot(true);
    connect(m_publishTimer, &QTimer::timeout, this, [this] {
        if (m_count != m_publishedCount)
            publish();
    });
    m_advanceTimer->setSingleShot(true);
    m_advanceTimer->setInterval(0);
    connect(m_advanceTimer, &QTimer::timeout, this, [this] { advancePublished(); });
    m_allHitsTimer->setInterval(0);
    connect(m_allHitsTimer, &QTimer::timeout, this, [this] { stepAllHits(); });
}

// The workers finish the page they are on and stop; what they post goes
// with the lane. An edit of all hits still running goes with the document,
// nothing registered.
RZPDFDocumentSearch::~RZPDFDocumentSearch() = default;

bool RZPDFDocumentSearch::isSearchInProgress() const
{
    return m_run && !m_run->finished;
}

void RZPDFDocumentSearch::startSearchingForText(const QString &text, unsigned options, const PagePtr &page,
                                                std::function<void()> completion)
{
    if (text.isNull())
        return;
    if (page) {
        recomputeActiveSearch(text, page);
        return;
    }
    ++m_searchNumber;
    startFullSearch(text, options, std::move(completion));
}

void RZPDFDocumentSearch::startFullSearch(const QString &text, unsigned options, std::function<void()> completion)
{
    // The previous run's workers stop and their pages are dropped.
    if (!m_lane)
        m_lane = std::make_unique<platform::WorkLane>(searchRoad());
    const quint64 generation = m_lane->advance();
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    center.post(RZSearchControllerResultsWillChangeNotification, this);
    const std::shared_ptr<Run> previous = m_run;
    const bool wasRunning = previous && !previous->finished;
    m_lastText = text;
    m_lastOptions = options;
    m_count = 0;
    m_published = 0;
    m_firstRow.clear();
    m_publishTimer->stop();
    m_advanceTimer->stop();

    // A search already running keeps its callback and its progress report
    // for the search that supersedes it.
    if (wasRunning && previous->completion)
        completion = std::move(previous->completion);

    if (text.isEmpty()) {
        auto run = std::make_shared<Run>(text, options, generation);
        run->finished = true;
        m_run = run;
        m_publishedCount = 0;
        center.post(RZSearchControllerResultsDidChangeNotification, this);
        if (wasRunning) {
            center.post(RZSearchControllerSearchActionDidEndNotification, this);
            if (completion)
                completion();
        }
        return;
    }

    auto run = std::make_shared<Run>(text, options, generation);
    run->pages.assign(m_document.pages().begin(), m_document.pages().end());
    run->hits.resize(run->pages.size());
    run->textFound.assign(run->pages.size(), 0);
    run->completion = std::move(completion);
    m_run = run;
    m_publishedCount = -1;
    m_sinceLastPublish.start();
    if (!wasRunning)
        center.post(RZSearchControllerSearchActionDidStartNotification, this);
    if (run->pages.empty()) {
        finishRun();
        return;
    }
    m_pageStrings->prune();
    // The workers read engine pages only; the model's pages stay here.
    auto scan = std::make_shared<Scan>(text, options);
    scan->beforeRead = m_beforePageRead;
    scan->pages.reserve(run->pages.size());
    for (const PagePtr &page : run->pages)
        scan->pages.push_back(page ? page->pdfPage() : nullptr);
    run->scan = scan;
    const int wanted = m_workerCount > 0 ? m_workerCount
                                         : kwpdf::workersForPages(qint64(run->pages.size()), QThread::idealThreadCount());
    for (int i = 0; i < wanted; ++i) {
        run->workers.push_back(m_lane->submit(
            [scan, strings = m_pageStrings, owner = this](const platform::WorkLane::Ticket &ticket) {
                scanPages(scan, strings, ticket, owner);
            },
            platform::WorkItem::QoS::UserInitiated));
    }
}

void RZPDFDocumentSearch::pagesTextSearched(const std::shared_ptr<Scan> &scan, PagesFound found)
{
    Run *run = m_run.get();
    if (!run || run->scan != scan || run->finished)
        return;
    for (auto &[index, hits] : found) {
        run->hits[size_t(index)] = std::move(hits);
        run->textFound[size_t(index)] = 1;
    }
    // The pages join the rows on the next turn, in slices (see
    // advancePublished).
    if (!m_advanceTimer->isActive())
        m_advanceTimer->start();
}

void RZPDFDocumentSearch::searchObjects(Run &run, int index)
{
    // Object texts are read here, on the main thread, where they are edited.
    const PagePtr &page = run.pages[size_t(index)];
    if (!page || run.objectMatcher.isEmpty() || !page->hasImprints())
        return;
    HitList found;
    for (const auto &imprint : page->imprints()) {
        const QString rep = imprint ? imprint->searchStringRep() : QString();
        if (rep.isEmpty())
            continue;
        const auto text = std::make_shared<const QString>(rep);
        for (const RZTextMatcher::Match &m : run.objectMatcher.findAll(rep))
            found.push_back(std::make_shared<RZSearchHit>(
                RZSearchHit{index, m.location, m.length, text, std::weak_ptr<RZPDFImprint>(imprint), true}));
    }
    HitList &list = run.hits[size_t(index)];
    list.insert(list.end(), found.begin(), found.end());
}

void RZPDFDocumentSearch::advancePublished()
{
    if (!m_run || m_run->finished)
        return;
    Run &run = *m_run;
    const int pages = int(run.pages.size());
    // Each page's objects are read here, in page order, so many pages a
    // slice: the pages of a long document come faster than their objects
    // are read, and the window and scripts take their turns between slices.
    QElapsedTimer slice;
    slice.start();
    while (m_published < pages && run.textFound[size_t(m_published)]) {
        if (slice.elapsed() >= advanceSliceMs) {
            m_advanceTimer->start();
            break;
        }
        searchObjects(run, m_published);
        m_firstRow.push_back(m_count);
        m_count += int(run.hits[size_t(m_published)].size());
        ++m_published;
    }
    if (m_published == pages) {
        finishRun();
        return;
    }
    if (m_count == m_publishedCount)
        return;
    // Nothing shown yet: the first hits go out at once.
    if (m_publishedCount <= 0 && m_count > 0) {
        publish();
        return;
    }
    if (m_publishTimer->isActive())
        return;
    const qint64 wait = m_publishIntervalMs - m_sinceLastPublish.elapsed();
    if (wait <= 0)
        publish();
    else
        m_publishTimer->start(int(wait));
}

void RZPDFDocumentSearch::publish()
{
    m_publishTimer->stop();
    m_sinceLastPublish.restart();
    m_publishedCount = m_count;
    platform::NotificationCenter::defaultCenter().post(RZSearchControllerResultsDidChangeNotification, this);
}

void RZPDFDocumentSearch::finishRun()
{
    const std::shared_ptr<Run> run = m_run;
    run->finished = true;
    run->workers.clear();
    publish();
    platform::NotificationCenter::defaultCenter().post(RZSearchControllerSearchActionDidEndNotification, this);
    if (auto completion = std::move(run->completion))
        completion();
}

void RZPDFDocumentSearch::recomputeActiveResults(const PagePtr &page, std::function<void()> completion)
{
    PagePtr only = page;
    platform::UndoManager *undo = m_document.undoManager();
    if (only && undo && (undo->isUndoing() || undo->isRedoing()))
        only.reset();
    if (isRedactionInProgress() || m_lastText.isNull())
        return;
    // The same search found again: it keeps its number.
    if (only)
        recomputeActiveSearch(m_lastText, only);
    else
        startFullSearch(m_lastText, m_lastOptions, std::move(completion));
}

void RZPDFDocumentSearch::recomputeActiveSearch(const QString &text, const PagePtr &page)
{
    const int index = m_document.indexOfPage(page);
    Run *run = m_run.get();
    // A page is searched alone only in a finished search of the same text
    // over the same page list; otherwise its hits could be counted twice or
    // against another page: the whole document is searched instead.
    if (!run || !run->finished || run->text != text || index < 0 || index >= int(run->pages.size())
        || run->pages[size_t(index)] != page || text.isEmpty()) {
        startFullSearch(text, m_lastOptions, {});
        return;
    }
    m_lastText = text;
    run->hits[size_t(index)] = m_pageStrings->search(run->pageMatcher, page->pdfPage(), index);
    searchObjects(*run, index);
    m_count = m_firstRow[size_t(index)];
    for (int p = index; p < int(run->pages.size()); ++p) {
        m_firstRow[size_t(p)] = m_count;
        m_count += int(run->hits[size_t(p)].size());
    }
    m_publishedCount = m_count;
    platform::NotificationCenter::defaultCenter().postAsync(RZSearchControllerResultsDidChangeNotification, this);
}

std::shared_ptr<const RZSearchHit> RZPDFDocumentSearch::searchResultAtIndex(int row) const
{
    if (row < 0 || row >= m_count || !m_run)
        return nullptr;
    const auto after = std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row);
    const int page = int(after - m_firstRow.begin()) - 1;
    if (page < 0)
        return nullptr;
    const HitList &list = m_run->hits[size_t(page)];
    const int inPage = row - m_firstRow[size_t(page)];
    return inPage < int(list.size()) ? list[size_t(inPage)] : nullptr;
}

bool RZPDFDocumentSearch::isFirstRowOfPage(int row) const
{
    const auto hit = searchResultAtIndex(row);
    return hit && m_firstRow[size_t(hit->page)] == row;
}

namespace {
bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}
} // namespace

RZSearchContext RZPDFDocumentSearch::attributedStringAround(const QString &s, int a, int length)
{
    constexpr int around = 50;
    const int n = int(s.size());
    a = std::clamp(a, 0, n);
    length = std::clamp(length, 0, n - a);
    const int windowStart = std::max(a - around, 0);
    const int matchEnd = a + length;
    const int windowEnd = std::min(matchEnd + around, n);

    int start = windowStart;
    bool leading = false;
    if (windowStart < a) {
        // After the first white space, or after the last line break when
        // that comes later.
        int firstSpace = -1, lastBreak = -1;
        for (int i = windowStart; i < a; ++i) {
            if (firstSpace < 0 && isWhiteSpace(s.at(i)))
                firstSpace = i;
            if (isLineBreak(s.at(i)))
                lastBreak = i;
        }
        if (firstSpace < 0 && lastBreak < 0)
            leading = true;
        else
            start = std::max(firstSpace, lastBreak) + 1;
    }

    int end = windowEnd;
    bool trailing = false;
    int q = -1;
    for (int i = windowEnd - 1; i >= matchEnd; --i)
        if (isWhiteSpace(s.at(i)) || isLineBreak(s.at(i))) {
            q = i;
            break;
        }
    if (q < 0) {
        trailing = true;
    } else {
        end = q;
        for (int i = matchEnd; i < q; ++i)
            if (isLineBreak(s.at(i))) {
                end = i;
                break;
            }
    }

    // A hit wrapped at a line end reads as one line: the break with the
    // blanks around it is a space, or nothing after a hyphen.
    QString hit;
    for (int i = a; i < matchEnd;) {
        if (!isWhiteSpace(s.at(i)) && !isLineBreak(s.at(i))) {
            hit += s.at(i++);
            continue;
        }
        int next = i;
        bool breaks = false;
        for (; next < matchEnd && (isWhiteSpace(s.at(next)) || isLineBreak(s.at(next))); ++next)
            breaks = breaks || isLineBreak(s.at(next));
        if (!breaks)
            hit += s.mid(i, next - i);
        else if (!hit.endsWith(QLatin1Char('-')))
            hit += QLatin1Char(' ');
        i = next;
    }
    RZSearchContext context;
    const QString ellipsis = QStringLiteral("...");
    context.text = (leading ? ellipsis : QString()) + s.mid(start, a - start) + hit + s.mid(matchEnd, end - matchEnd)
        + (trailing ? ellipsis : QString());
    context.hitStart = a - start + (leading ? 3 : 0);
    context.hitLength = int(hit.size());
    return context;
}

QString RZSearchContext::html() const
{
    return text.left(hitStart).toHtmlEscaped() + QStringLiteral("<b>") + text.mid(hitStart, hitLength).toHtmlEscaped()
        + QStringLiteral("</b>") + text.mid(hitStart + hitLength).toHtmlEscaped();
}


// --- Editing hits -----------------------------------------------------------------------------------

bool RZPDFDocumentSearch::locateHit(const RZSearchHit &hit, int *location, int *length) const
{
    *location = hit.location;
    *length = hit.length;
    const PagePtr page = m_document.pageAtIndex(hit.page);
    const auto engine = page ? page->pdfPage() : nullptr;
    if (!engine)
        return false;
    engine->prepareForSelection();
    const QString text = engine->pageString();
    const int n = int(text.size());
    if (n == 0)
        return false;
    // The page as the search read it: the hit is where it was found.
    if (hit.text && *hit.text == text)
        return hit.length > 0 && hit.location + hit.length <= n;
    const RZTextMatcher matcher(m_lastText, (m_lastOptions & IgnoreCase) != 0);
    const int from = std::min(hit.location, n - 1);
    auto found = matcher.find(text, from, n);
    if (!found)
        found = matcher.find(text, 0, std::min(from + hit.length, n), true);
    if (!found) {
        *location = std::min(hit.location, n - 1);
        *length = std::min(hit.length, n - *location);
        return false;
    }
    *location = found->location;
    *length = found->length;
    return true;
}

bool RZPDFDocumentSearch::replaceObjectHit(const RZSearchHit &hit, const QString &text)
{
    if (!hit.isObjectHit || isRedactionInProgress())
        return false;
    RZPDFTextHitsEdit edit(m_document, RZPDFTextHitsEdit::Action::Replace, {},
                           {{hit.object, {{hit.location, hit.length}}}});
    edit.setReplacement(text);
    while (edit.step(0)) {
    }
    return edit.commit(RZLocalizedString(QStringLiteral("Replace")));
}

bool RZPDFDocumentSearch::redactObjectHit(const RZSearchHit &hit)
{
    // A note's or a free text's hit is taken out of the annotation's
    // texts; the application's text objects keep theirs.
    const auto object = hit.object.lock();
    if (!hit.isObjectHit || !object || !object->isAnnotation() || isRedactionInProgress()
        || !RZPDFPageTextEdit::allowed(m_document))
        return false;
    RZPDFTextHitsEdit edit(m_document, RZPDFTextHitsEdit::Action::Redact, {},
                           {{hit.object, {{hit.location, hit.length}}}});
    edit.setRelocator(hitFinder());
    while (edit.step(0)) {
    }
    return edit.commit(RZLocalizedString(QStringLiteral("Redact")));
}

std::unique_ptr<RZPDFTextHitsEdit> RZPDFDocumentSearch::editOfAllHits(RZPDFTextHitsEdit::Action action) const
{
    std::vector<RZPDFTextHitsEdit::PageHits> pages;
    std::vector<RZPDFTextHitsEdit::ObjectHits> objects;
    // Object hits cannot carry text markup.
    const bool withObjects = action != RZPDFTextHitsEdit::Action::Highlight;
    for (int row = 0; row < m_count; ++row) {
        const auto hit = searchResultAtIndex(row);
        if (!hit)
            continue;
        if (hit->isObjectHit) {
            if (!withObjects)
                continue;
            const auto object = hit->object.lock();
            if (objects.empty() || objects.back().object.lock() != object)
                objects.push_back({hit->object, {}});
            objects.back().ranges.push_back({hit->location, hit->length});
            continue;
        }
        if (pages.empty() || pages.back().page != hit->page)
            pages.push_back({hit->page, {}, hit->text});
        pages.back().ranges.push_back({hit->location, hit->length});
    }
    return std::make_unique<RZPDFTextHitsEdit>(m_document, action, std::move(pages), std::move(objects));
}

RZPDFTextHitsEdit::Relocator RZPDFDocumentSearch::hitFinder() const
{
    // Made once: the redaction looks through every text of the document.
    const auto matcher = std::make_shared<const RZTextMatcher>(m_lastText, (m_lastOptions & IgnoreCase) != 0);
    return [matcher](const QString &pageText) {
        std::vector<RZPDFTextHitsEdit::Range> ranges;
        for (const RZTextMatcher::Match &m : matcher->findAll(pageText))
            ranges.push_back({m.location, m.length});
        return ranges;
    };
}

bool RZPDFDocumentSearch::mayEditAllHits() const
{
    // While a search runs the rows are still growing.
    return !isRedactionInProgress() && !isSearchInProgress();
}

void RZPDFDocumentSearch::runOnAllHits(std::unique_ptr<RZPDFTextHitsEdit> edit, const QString &actionName,
                                       std::function<void(RZPDFTextHitsEdit &)> ended, AllHitsDone done)
{
    edit->setRelocator(hitFinder());
    const int total = edit->total();
    // Under way before its progress says anything.
    m_allHits = std::make_unique<AllHits>(AllHits{std::move(edit), actionName, std::move(ended), std::move(done)});
    m_allHitsProgress.restart(total);
    m_allHitsProgress.setCancellable(true);
    m_allHitsProgress.setText(actionName);
    // Observers see the edit under way, with its progress.
    platform::NotificationCenter::defaultCenter().post(RZSearchControllerSearchActionDidStartNotification, this);
    // The first slice comes with the next turn of the event loop: the
    // caller returns first, and every slice lets the loop turn.
    m_allHitsTimer->start();
}

void RZPDFDocumentSearch::stepAllHits()
{
    if (!m_allHits)
        return;
    RZPDFTextHitsEdit &edit = *m_allHits->edit;
    if (m_allHitsProgress.isCancelled()) {
        edit.cancel();
        endAllHits(false);
        return;
    }
    const bool more = edit.step(m_allHitsSliceMs);
    m_allHitsProgress.setCountOfTotal(edit.done(), edit.total());
    if (!more)
        endAllHits(true);
}

void RZPDFDocumentSearch::endAllHits(bool completed)
{
    m_allHitsTimer->stop();
    const std::unique_ptr<AllHits> ending = std::move(m_allHits);
    const int acted = completed && ending->edit->commit(ending->actionName) ? ending->edit->acted() : 0;
    platform::NotificationCenter::defaultCenter().post(RZSearchControllerSearchActionDidEndNotification, this);
    if (ending->ended)
        ending->ended(*ending->edit);
    if (ending->done)
        ending->done(acted);
}

void RZPDFDocumentSearch::highlightAllSearchResults(const QColor &color, AllHitsDone done)
{
    if (!mayEditAllHits() || m_count == 0 || !m_document.canModifyAnnotations()) {
        if (done)
            done(0);
        return;
    }
    auto edit = editOfAllHits(RZPDFTextHitsEdit::Action::Highlight);
    edit->setColor(color);
    runOnAllHits(std::move(edit), RZLocalizedString(QStringLiteral("Highlight All")), {}, std::move(done));
}

void RZPDFDocumentSearch::replaceAllSearchResultsWithReplacementText(const QString &text, AllHitsDone done)
{
    m_replaceRefusals.clear();
    if (!mayEditAllHits() || m_count == 0 || !RZPDFPageTextEdit::allowed(m_document)) {
        if (done)
            done(0);
        return;
    }
    auto edit = editOfAllHits(RZPDFTextHitsEdit::Action::Replace);
    edit->setReplacement(text);
    runOnAllHits(std::move(edit), RZLocalizedString(QStringLiteral("Replace All")),
                 [this](RZPDFTextHitsEdit &ended) {
                     m_replaceRefusals = ended.refused();
                     recomputeActiveResults(nullptr);
                 },
                 std::move(done));
}

void RZPDFDocumentSearch::redactAllSearchResultsWithRedactionStyle(RedactStyle style, AllHitsDone done)
{
    m_redactionLeftovers.clear();
    // Without hits the text may still be in the document's other texts.
    if (!mayEditAllHits() || m_lastText.isEmpty() || !RZPDFPageTextEdit::allowed(m_document)) {
        if (done)
            done(0);
        return;
    }
    // The page's own text, the text of its objects, and every other text
    // of the document that holds the searched text.
    auto edit = editOfAllHits(RZPDFTextHitsEdit::Action::Redact);
    edit->setStyle(style);
    edit->setWholeDocument(true);
    runOnAllHits(std::move(edit), RZLocalizedString(QStringLiteral("Redact All")),
                 [this](RZPDFTextHitsEdit &ended) {
                     m_redactionLeftovers = ended.left();
                     recomputeActiveResults(nullptr);
                 },
                 std::move(done));
}
