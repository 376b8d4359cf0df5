#include "ocr/OCRRecognitionRun.h"

#include "ocr/KWPDFOCRView.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

class HelperLink : public OCRRecognitionRun::Link
{
public:
    HelperLink(int worker, RZProgressExtensions *target, const QString &folder,
               const OCRRecognitionRun::PageImageSource &source, bool detectFormFields, int handshakeMs, int requestMs)
        : m_folder(folder), m_source(source)
    {
        m_view.setOCRPanelDoc(target);
        m_view.setIDNumber(worker);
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
        m_view.setPageNumberInDocument(quint32(pageIndex));
        KWPDFOCRView::OCRLog(QStringLiteral("--> start page %1").arg(pageIndex));
        const int outcome = m_view.recognizeUsingPluginsPath(m_folder);
        if (outcome == KWPDFOCRView::Replied) {
            result->ocrResult = m_view.ocrResult();
            result->runs = m_view.collectStringsAndRects();
            result->formItems = m_view.collectFormFields();
            result->slope = m_view.autoDeskewRotation();
        } else if (!m_view.launchError().isEmpty()) {
            KWPDFOCRView::OCRLog(QStringLiteral("Unable to Launch OCR Process: %1").arg(m_view.launchError()));
        }
        return outcome;
    }
    void cancel() override { m_view.abort(); }

private:
    KWPDFOCRView m_view;
    QString m_folder;
    OCRRecognitionRun::PageImageSource m_source;
};

} // namespace

OCRRecognitionRun::LinkMaker OCRRecognitionRun::helperLinks(const QString &folder, PageImageSource source,
                                                            bool detectFormFields, int handshakeMs, int requestMs)
{
    return [=](int worker, RZProgressExtensions *target) -> std::unique_ptr<Link> {
        return std::make_unique<HelperLink>(worker, target, folder, source, detectFormFields, handshakeMs, requestMs);
    };
}

OCRRecognitionRun::OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink)
    : OCRRecognitionRun(std::move(pages), detectFormFields, std::move(makeLink), Options())
{
}

OCRRecognitionRun::OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink, Options options)
    : m_pages(std::move(pages))
    , m_detectFormFields(detectFormFields)
    , m_makeLink(std::move(makeLink))
    , m_options(std::move(options))
    , m_slots(std::make_unique<std::atomic<int>[]>(MaxWorkers))
{
    if (!m_options.processRunning)
        m_options.processRunning = &OCRRecognitionRun::processIsRunning;
    for (int i = 0; i < MaxWorkers; ++i)
        m_slots[i] = 0;
    m_watchdog = std::make_unique<Watchdog>(m_options.watchGrace, m_options.processRunning);
}

OCRRecognitionRun::~OCRRecognitionRun() = default;

int OCRRecognitionRun::workerCount(int pages, int processorCount)
{
    return std::max(1, std::min({KWPDFOCRView::maxProcessesFor(processorCount), pages, MaxWorkers}));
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

bool OCRRecognitionRun::stopping() const
{
    return m_cancelled.load() || m_timedOut.load();
}

void OCRRecognitionRun::cancel()
{
    std::lock_guard lock(m_lock);
    m_cancelled = true;
    m_queue.clear();
    for (auto &[worker, link] : m_links)
        link->cancel();
    m_over.notify_all();
}

OCRRecognitionRun::Verdict OCRRecognitionRun::execute()
{
    const int pages = int(m_pages.size());
    const int processors = m_options.processorCount > 0 ? m_options.processorCount : QThread::idealThreadCount();
    m_workers = workerCount(pages, processors);
    // A page of its own is tried once; in a longer run it has three tries.
    m_maxAttempts = pages > 1 ? MaxAttempts : 1;
    {
        std::lock_guard lock(m_lock);
        m_queue.assign(m_pages.begin(), m_pages.end());
        m_ended = pages == 0;
    }
    std::thread watchdog([this] { watch(); });
    std::vector<std::thread> workers;
    for (int k = 0; k < m_workers && pages > 0; ++k)
        workers.emplace_back([this, k] { worker(k); });

    const Clock::time_point deadline = Clock::now() + m_options.pageTimeLimit * std::max(1, pages);
    {
        std::unique_lock lock(m_lock);
        while (!m_ended && !m_cancelled) {
            // The receiver's Cancel is looked at even while every worker is
            // deep in a page.
            if (m_over.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
                if (receiverCancelled && receiverCancelled()) {
                    lock.unlock();
                    cancel();
                    lock.lock();
                } else if (Clock::now() >= deadline) {
                    KWPDFOCRView::OCRLog(QStringLiteral("recognition ran out of time"));
                    m_timedOut = true;
                    m_failed = true;
                    m_queue.clear();
                    for (auto &[worker, link] : m_links)
                        link->cancel();
                    break;
                }
            }
        }
    }
    // Nothing of the run may outlive its verdict.
    for (std::thread &t : workers)
        t.join();
    {
        std::lock_guard lock(m_lock);
        m_ended = true;
        m_watchWake.notify_all();
    }
    watchdog.join();
    std::lock_guard lock(m_lock);
    Verdict verdict = verdictFor(m_recognised, m_failed, m_detectFormFields, m_cancelled, m_timedOut);
    verdict.refusal = m_refusal;
    return verdict;
}

void OCRRecognitionRun::worker(int k)
{
    const auto attach = [this, k](std::unique_ptr<Link> link) {
        std::lock_guard lock(m_lock);
        if (link) {
            m_links[k] = link.get();
            if (stopping())
                link->cancel();
        }
        return link;
    };
    const auto detach = [this, k] {
        std::lock_guard lock(m_lock);
        m_links.erase(k);
        m_watchdog->forget(k);
    };
    std::unique_ptr<Link> link = attach(m_makeLink(k, this));
    for (;;) {
        int page = -1;
        {
            std::lock_guard lock(m_lock);
            if (m_queue.empty() || stopping())
                break;
            page = m_queue.front();
            m_queue.pop_front();
            ++m_attempts[page];
        }
        PageResult result;
        const int outcome = link ? link->recognizePage(page, &result) : int(KWPDFOCRView::NoReply);
        result.outcome = outcome;
        if (stopping())
            break;
        if (receiverCancelled && receiverCancelled()) {
            cancel();
            break;
        }
        {
            std::lock_guard lock(m_lock);
            KWPDFOCRView::OCRLog(QStringLiteral("==> completed page %1: %2").arg(page).arg(outcome));
            if (outcome != KWPDFOCRView::Replied && outcome != KWPDFOCRView::Failed)
                m_failed = true;
            if (m_refusal.isEmpty())
                m_refusal = result.refusal;
            if (outcome == KWPDFOCRView::Failed && m_attempts[page] >= m_maxAttempts) {
                m_failed = true;
                ++m_completed;
            } else if (outcome == KWPDFOCRView::Failed) {
                KWPDFOCRView::OCRLog(QStringLiteral("==> page %1 completed with error %2, try again attempt: %3")
                                         .arg(page)
                                         .arg(result.ocrResult)
                                         .arg(m_attempts[page] + 1));
                m_queue.push_back(page);
            } else {
                ++m_completed;
                if (outcome == KWPDFOCRView::Replied && result.ocrResult == 0)
                    ++m_recognised;
            }
            m_slots[k] = 0;
        }
        // Handed over before the page counts as done, so before the verdict.
        if (outcome == KWPDFOCRView::Replied && pageRecognised)
            pageRecognised(page, result);
        reportProgress();
        {
            std::lock_guard lock(m_lock);
            if (m_completed == int(m_pages.size()) && !m_ended) {
                m_ended = true;
                m_over.notify_all();
                m_watchWake.notify_all();
            }
        }
        if (outcome == KWPDFOCRView::Failed) {
            // A broken link answers nothing more: the next page, or the next
            // try, gets a fresh helper; the old one is told to quit.
            detach();
            link.reset();
            link = attach(m_makeLink(k, this));
        }
    }
    detach();
    if (link && stopping())
        link->cancel();
    link.reset();
}

void OCRRecognitionRun::watch()
{
    std::unique_lock lock(m_lock);
    while (!m_ended) {
        m_watchWake.wait_for(lock, m_options.watchInterval);
        if (m_ended)
            break;
        for (int worker : m_watchdog->check(Clock::now())) {
            const auto found = m_links.find(worker);
            if (found != m_links.end())
                found->second->cancel();
        }
    }
}

void OCRRecognitionRun::reportProgress()
{
    if (!progressChanged)
        return;
    QList<int> percents;
    int completed = 0;
    {
        std::lock_guard lock(m_lock);
        completed = m_completed;
        for (int i = 0; i < m_workers; ++i)
            percents.append(m_slots[i].load());
    }
    progressChanged(progressPercent(completed, percents, int(m_pages.size())));
}

void OCRRecognitionRun::setProgress(float percent, int idNumber)
{
    if (idNumber < 0 || idNumber >= MaxWorkers)
        return;
    m_slots[idNumber] = int(percent);
    reportProgress();
}

void OCRRecognitionRun::setConvertProgress(float fraction, int)
{
    if (progressChanged)
        progressChanged(std::clamp(int(fraction * 100), 0, 100));
}

bool OCRRecognitionRun::isCancelled(QObject *)
{
    return stopping() || (receiverCancelled && receiverCancelled());
}

void OCRRecognitionRun::launchedOCRProcess(qint64 processIdentifier, int idNumber)
{
    std::lock_guard lock(m_lock);
    m_watchdog->record(idNumber, processIdentifier);
}

// --- the watchdog ---

OCRRecognitionRun::Watchdog::Watchdog(std::chrono::milliseconds grace, std::function<bool(qint64)> running)
    : m_grace(grace), m_running(std::move(running))
{
}

void OCRRecognitionRun::Watchdog::record(int worker, qint64 pid)
{
    m_entries[worker] = Entry{pid, false, false, {}};
}

void OCRRecognitionRun::Watchdog::forget(int worker)
{
    m_entries.erase(worker);
}

QList<int> OCRRecognitionRun::Watchdog::check(Clock::time_point now)
{
    QList<int> failed;
    for (auto &[worker, entry] : m_entries) {
        if (entry.reported)
            continue;
        if (m_running(entry.pid)) {
            entry.missing = false;
            continue;
        }
        if (!entry.missing) {
            KWPDFOCRView::OCRLog(QStringLiteral("OCR process %1 appears to be no longer running").arg(entry.pid));
            entry.missing = true;
            entry.missingSince = now;
        } else if (now - entry.missingSince >= m_grace) {
            KWPDFOCRView::OCRLog(QStringLiteral("OCR process %1 appears to have failed").arg(entry.pid));
            entry.reported = true;
            failed.append(worker);
        }
    }
    return failed;
}

bool OCRRecognitionRun::processIsRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": a process that ended but was not reaped is gone too.
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}
