#include "ocr/OCRRecognitionRun.h"

#include "ocr/KWPDFOCRView.h"
#include "platform/Progress.h"
#include "platform/WorkItem.h"
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>

namespace ledrin {

namespace {

using Clock = std::chrono::steady_clock;

class HelperLink : public OCRRecognitionRun::Link
{
public:
    HelperLink(platform::Progress *progress, const QString &folder, const OCRRecognitionRun::PageImageSource &source,
               bool detectFormFields, int handshakeMs, int requestMs)
        : m_folder(folder), m_source(source)
    {
        m_view.setProgress(progress);
        m_view.setDetectFormFields(detectFormFields);
        if (handshakeMs > 0 || requestMs > 0)
            m_view.setTimeouts(handshakeMs, requestMs);
    }
    int recognizePage(int pageIndex, OCRRecognitionRun::PageResult *result) override
    {
        const OCRRecognitionRun::PageImage page = m_source(pageIndex);
        if (page.image.isNull()) {
            result->refusal = page.refusal;
            return KWPDFOCRView::NoReply;
        }
        m_view.setBitmap(page.image);
        m_view.setFrame(page.frame);
        m_view.setUprightTurns(page.uprightTurns);
        m_view.setPageNumberInDocument(quint32(pageIndex));
        KWPDFOCRView::OCRLog(QStringLiteral("--> start page %1").arg(pageIndex));
        const int outcome = m_view.recognizeUsingPluginsPath(m_folder);
        if (outcome == KWPDFOCRView::Replied) {
            result->ocrResult = m_view.ocrResult();
            result->runs = m_view.collectStringsAndRects();
            result->formItems = m_view.collectFormFields();
            result->slope = m_view.autoDeskewRotation();
            result->toShown = KWPDFOCRView::turnedToBitmap(m_view.readingTurns(), m_view.bitmapSize());
        } else if (!m_view.launchError().isEmpty()) {
            KWPDFOCRView::OCRLog(QStringLiteral("Unable to Launch OCR Process: %1").arg(m_view.launchError()));
        }
        return outcome;
    }
    void cancel() override { m_view.abort(); }
    bool takesAnotherPage(platform::Progress *progress) override
    {
        m_view.setProgress(progress);
        return m_view.isRunning();
    }

private:
    KWPDFOCRView m_view;
    QString m_folder;
    OCRRecognitionRun::PageImageSource m_source;
};

} // namespace

OCRRecognitionRun::LinkMaker OCRRecognitionRun::helperLinks(const QString &folder, PageImageSource source,
                                                            bool detectFormFields, int handshakeMs, int requestMs)
{
    return [=](int, platform::Progress *progress) -> std::unique_ptr<Link> {
        return std::make_unique<HelperLink>(progress, folder, source, detectFormFields, handshakeMs, requestMs);
    };
}

// What the run's work items share: the pages' counts and the links under
// way, each with the progress it reports to.
struct OCRRecognitionRun::State {
    State(QList<int> p, bool detect, LinkMaker maker)
        : pages(std::move(p)), detectFormFields(detect), makeLink(std::move(maker))
    {
    }

    const QList<int> pages;
    const bool detectFormFields;
    const LinkMaker makeLink;
    int maxAttempts = MaxAttempts;
    std::function<void(int, const PageResult &)> pageRecognised;
    std::function<void(int)> progressChanged;

    std::mutex lock; // the counts, the links, the percents, the pages waiting
    std::deque<int> waiting; // pages no worker has taken yet, in order
    std::map<int, std::pair<Link *, platform::Progress *>> links;
    std::map<int, int> percents;
    int completed = 0;
    int recognised = 0;
    int outstanding = 0;
    bool failed = false;
    QString refusal;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> timedOut{false};

    bool stopping() const { return cancelled.load() || timedOut.load(); }

    // Marks the run stopped and cancels every link under way.
    void stop(std::atomic<bool> &why)
    {
        std::lock_guard guard(lock);
        why = true;
        for (auto &[page, link] : links) {
            link.second->cancel();
            link.first->cancel();
        }
    }

    // The worker's link of its last page when it takes this one, else a fresh one.
    std::unique_ptr<Link> attach(int page, platform::Progress *progress, std::unique_ptr<Link> kept)
    {
        std::unique_ptr<Link> link =
            kept && kept->takesAnotherPage(progress) ? std::move(kept) : makeLink(page, progress);
        std::lock_guard guard(lock);
        if (link) {
            links[page] = {link.get(), progress};
            if (stopping()) {
                progress->cancel();
                link->cancel();
            }
        }
        return link;
    }

    void detach(int page)
    {
        std::lock_guard guard(lock);
        links.erase(page);
    }

    bool takePage(int *page)
    {
        std::lock_guard guard(lock);
        if (waiting.empty())
            return false;
        *page = waiting.front();
        waiting.pop_front();
        return true;
    }

    // One worker: the waiting pages one after another while the run goes
    // on. Its links end on this thread, before the verdict. The last worker
    // to end hands the verdict over.
    void work(const platform::WorkLane::Ticket &ticket, OCRRecognitionRun *run)
    {
        std::unique_ptr<Link> kept;
        int page = 0;
        while (!stopping() && takePage(&page))
            kept = recognise(page, std::move(kept));
        kept.reset();
        Verdict verdict;
        {
            std::lock_guard guard(lock);
            if (--outstanding > 0)
                return;
            verdict = verdictFor(recognised, failed, detectFormFields, cancelled, timedOut);
            verdict.refusal = refusal;
        }
        // The delivery runs only while the lane, and so the run, is there.
        ticket.deliver([run, verdict] { run->ended(verdict); });
    }

    // One page: up to maxAttempts exchanges, the first with `kept` when it
    // takes the page, each retry with a fresh link (a broken one answers
    // nothing more; the old helper is told to quit). Answers the link when
    // it answered, for the worker's next page.
    std::unique_ptr<Link> recognise(int page, std::unique_ptr<Link> kept)
    {
        for (int attempt = 1; !stopping(); ++attempt) {
            PageResult result;
            std::unique_ptr<Link> link;
            {
                // The page's percent, heard on this worker as the link reports it.
                platform::Progress progress;
                QObject::connect(&progress, &platform::Progress::changed,
                                 [this, page, &progress] { pageMoved(page, int(std::lround(progress.fraction() * 100))); });
                link = attach(page, &progress, std::move(kept));
                result.outcome = link ? link->recognizePage(page, &result) : int(KWPDFOCRView::NoReply);
                detach(page);
            }
            const int outcome = result.outcome;
            if (outcome != KWPDFOCRView::Replied)
                link.reset();
            if (stopping())
                break;
            bool again = false;
            {
                std::lock_guard guard(lock);
                KWPDFOCRView::OCRLog(QStringLiteral("==> completed page %1: %2").arg(page).arg(outcome));
                percents.erase(page);
                if (outcome != KWPDFOCRView::Replied && outcome != KWPDFOCRView::Failed)
                    failed = true;
                if (refusal.isEmpty())
                    refusal = result.refusal;
                if (outcome == KWPDFOCRView::Failed && attempt >= maxAttempts) {
                    failed = true;
                    ++completed;
                } else if (outcome == KWPDFOCRView::Failed) {
                    KWPDFOCRView::OCRLog(QStringLiteral("==> page %1 completed with error %2, try again attempt: %3")
                                             .arg(page)
                                             .arg(result.ocrResult)
                                             .arg(attempt + 1));
                    again = true;
                } else {
                    ++completed;
                    if (outcome == KWPDFOCRView::Replied && result.ocrResult == 0)
                        ++recognised;
                }
            }
            // Handed over before the page counts as done, so before the verdict.
            if (outcome == KWPDFOCRView::Replied && pageRecognised)
                pageRecognised(page, result);
            reportProgress();
            if (!again)
                return link;
        }
        return nullptr;
    }

    void reportProgress()
    {
        if (!progressChanged)
            return;
        QList<int> inFlight;
        int done = 0;
        {
            std::lock_guard guard(lock);
            done = completed;
            for (const auto &[page, percent] : percents)
                inFlight.append(percent);
        }
        progressChanged(progressPercent(done, inFlight, int(pages.size())));
    }

    void pageMoved(int page, int percent)
    {
        {
            std::lock_guard guard(lock);
            percents[page] = percent;
        }
        reportProgress();
    }
};

platform::WorkRoad &OCRRecognitionRun::road()
{
    // Made on first use and kept: pages may still be finishing when static
    // objects go.
    static auto *recognition =
        new platform::WorkRoad(QStringLiteral("com.yarrowlabs.recognition"), KWPDFOCRView::maxProcesses());
    return *recognition;
}

OCRRecognitionRun::OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink)
    : OCRRecognitionRun(std::move(pages), detectFormFields, std::move(makeLink), Options())
{
}

OCRRecognitionRun::OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink, Options options)
    : m_state(std::make_shared<State>(std::move(pages), detectFormFields, std::move(makeLink)))
    , m_lane(std::make_unique<platform::WorkLane>(options.road ? *options.road : road()))
    , m_timeLimit(options.pageTimeLimit * std::max<qsizetype>(1, m_state->pages.size()))
{
    // A page of its own is tried once; in a longer run it has three tries.
    m_state->maxAttempts = m_state->pages.size() > 1 ? MaxAttempts : 1;
}

OCRRecognitionRun::~OCRRecognitionRun()
{
    // Items not started are let go (the road skips them); the links under
    // way stop, and their pages end without being counted.
    m_state->stop(m_state->cancelled);
}

bool OCRRecognitionRun::isCancelled() const
{
    return m_state->cancelled.load();
}

void OCRRecognitionRun::cancel()
{
    m_state->stop(m_state->cancelled);
}

void OCRRecognitionRun::start(std::function<void(const Verdict &)> finished)
{
    m_finished = std::move(finished);
    m_deadline = Clock::now() + m_timeLimit;
    m_state->pageRecognised = pageRecognised;
    m_state->progressChanged = progressChanged;
    const int pages = int(m_state->pages.size());
    const int workers = std::min(pages, std::max(1, m_lane->road().width()));
    m_state->outstanding = workers;
    m_state->waiting.assign(m_state->pages.begin(), m_state->pages.end());
    if (pages == 0) {
        // Nothing to wait for: the verdict comes in a later turn all the same.
        m_items.push_back(m_lane->submit([state = m_state, run = this](const platform::WorkLane::Ticket &ticket) {
            const Verdict verdict = verdictFor(0, false, state->detectFormFields, false, false);
            ticket.deliver([run, verdict] { run->ended(verdict); });
        }));
        return;
    }
    for (int i = 0; i < workers; ++i)
        m_items.push_back(m_lane->submit([state = m_state, run = this](const platform::WorkLane::Ticket &ticket) {
            state->work(ticket, run);
        }));
    m_watch = std::make_unique<QTimer>();
    m_watch->setInterval(100);
    QObject::connect(m_watch.get(), &QTimer::timeout, [this] { watch(); });
    m_watch->start();
}

void OCRRecognitionRun::ended(const Verdict &verdict)
{
    m_watch.reset();
    // Called from a copy: the receiver may let the run go meanwhile.
    if (const std::function<void(const Verdict &)> finished = m_finished)
        finished(verdict);
}

void OCRRecognitionRun::watch()
{
    if (m_state->stopping())
        return;
    // The receiver's Cancel is looked at even while every link is deep in a page.
    if (receiverCancelled && receiverCancelled()) {
        cancel();
    } else if (Clock::now() >= m_deadline) {
        KWPDFOCRView::OCRLog(QStringLiteral("recognition ran out of time"));
        {
            std::lock_guard guard(m_state->lock);
            m_state->failed = true;
        }
        m_state->stop(m_state->timedOut);
    }
}

int OCRRecognitionRun::progressPercent(int completed, const QList<int> &percents, int pages)
{
    if (pages <= 0)
        return 0;
    int inFlight = 0;
    for (int slot : percents)
        inFlight += std::clamp(slot, 0, 100);
    // In whole hundredths, so that 2 pages and 50 + 30 per cent of 4 is 70.
    return std::clamp((completed * 100 + inFlight) / pages, 0, 100);
}

OCRRecognitionRun::Verdict OCRRecognitionRun::verdictFor(int recognised, bool failed, bool detectFormFields,
                                                         bool cancelled, bool timedOut)
{
    Verdict verdict;
    verdict.cancelled = cancelled;
    verdict.timedOut = timedOut;
    verdict.failed = failed;
    verdict.pagesRecognised = recognised;
    // Only pages recognised in this run count: a run that was cancelled or
    // ran out of time never reports success.
    verdict.success = recognised > 0 && !failed && !cancelled && !timedOut;
    if (detectFormFields)
        verdict.messageType = verdict.success ? 1 : 3;
    else
        verdict.messageType = verdict.success ? 0 : recognised > 0 ? 1 : 2;
    return verdict;
}

} // namespace ledrin
