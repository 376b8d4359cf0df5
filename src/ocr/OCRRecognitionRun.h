#pragma once

#include "ocr/OCRFormItem.h"
#include "ocr/OCRTextRun.h"
#include "ocr/RZProgressExtensions.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// One recognition run over a range of pages: up to eight workers, each
// driving its own recognition link, share a FIFO page queue. An interrupted
// page goes back to the end of the queue with a fresh link and is given up
// after its third attempt; a watchdog cancels the link of a helper that has
// disappeared. execute() blocks the calling thread (never the main thread)
// until every page is counted, the run is cancelled or its time is up; in
// the last two cases the live links are cancelled and every worker joined
// before execute() returns, so nothing of the run touches the document
// after its verdict.
class OCRRecognitionRun : public RZProgressExtensions
{
public:
    // What one page's exchange brought back.
    struct PageResult {
        int outcome = 0;   // 1 replied, 0 nothing, 2 interrupted
        int ocrResult = 0; // the helper's code: 0 success
        QList<OCRTextRun> runs;
        QList<OCRFormItem> formItems;
        double slope = 0;
        // Why the page was not handed to the helper, when it was not.
        QString refusal;
    };

    // One worker's link to one helper process.
    class Link
    {
    public:
        virtual ~Link() = default;
        // Blocking: recognises the page and fills `result`; answers its outcome.
        virtual int recognizePage(int pageIndex, PageResult *result) = 0;
        // From any thread: the exchange under way fails soon.
        virtual void cancel() = 0;
    };
    // Makes worker `worker`'s link; it reports to `target`.
    using LinkMaker = std::function<std::unique_ptr<Link>(int worker, RZProgressExtensions *target)>;

    // The picture of a page to recognise and the page's bounds; a null
    // image when the page cannot be had (any more).
    struct PageImage {
        QImage image;
        QRectF frame;
        // With a null image: why the page is not recognised, when it is
        // for the page itself (too tall, say) rather than its absence.
        QString refusal;
    };
    using PageImageSource = std::function<PageImage(int pageIndex)>;
    // Links to the recognition helper in `folder`, each page's picture taken
    // from `source` on the worker thread.
    static LinkMaker helperLinks(const QString &folder, PageImageSource source, bool detectFormFields,
                                 int handshakeMs = 0, int requestMs = 0);

    struct Verdict {
        bool success = false;
        // 0 text / 1 form fields on success; 1 some pages failed, 2 every
        // page failed (text); 3 form fields failed.
        int messageType = 0;
        bool cancelled = false;
        bool timedOut = false;
        bool failed = false;     // a page was given up, or nothing answered
        int pagesRecognised = 0; // replied with code 0 in this run
        QString refusal;         // why a page was not recognised, when known
    };

    using Clock = std::chrono::steady_clock;

    struct Options {
        int processorCount = 0;                       // 0: the machine's
        std::chrono::milliseconds pageTimeLimit{180 * 1000}; // the run may take this per page
        std::chrono::milliseconds watchInterval{5 * 1000};
        std::chrono::milliseconds watchGrace{5 * 1000};
        std::function<bool(qint64 pid)> processRunning; // default: the system's process table
    };

    OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink);
    OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink, Options options);
    ~OCRRecognitionRun() override;

    // Called on worker threads: each page that replied, before the verdict;
    // the percentage of the whole run whenever it moves.
    std::function<void(int pageIndex, const PageResult &result)> pageRecognised;
    std::function<void(int percent)> progressChanged;
    // Polled: the progress receiver's Cancel.
    std::function<bool()> receiverCancelled;

    Verdict execute();
    // From any thread.
    void cancel();

    static constexpr int MaxWorkers = 8;
    static constexpr int MaxAttempts = 3;
    static int workerCount(int pages, int processorCount);
    // The verdict table: `recognised` pages replied with code 0 in this run.
    static Verdict verdictFor(int recognised, bool failed, bool detectFormFields, bool cancelled, bool timedOut);
    // The run's progress from the pages counted and the workers' percents.
    static int progressPercent(int completed, const QList<int> &percents, int pages);

    // RZProgressExtensions, for the links (worker threads).
    void setProgress(float percent, int idNumber) override;
    void setConvertProgress(float fraction, int idNumber) override;
    bool isCancelled(QObject *sender) override;
    void launchedOCRProcess(qint64 processIdentifier, int idNumber) override;

    // The watchdog's bookkeeping, one step at `now`: answers the workers
    // whose process has been gone for the grace period (each once).
    class Watchdog
    {
    public:
        Watchdog(std::chrono::milliseconds grace, std::function<bool(qint64)> running);
        void record(int worker, qint64 pid);
        void forget(int worker);
        QList<int> check(Clock::time_point now);

    private:
        struct Entry {
            qint64 pid = 0;
            bool missing = false;
            bool reported = false;
            Clock::time_point missingSince;
        };
        std::chrono::milliseconds m_grace;
        std::function<bool(qint64)> m_running;
        std::map<int, Entry> m_entries;
    };
    static bool processIsRunning(qint64 pid);

private:
    void worker(int k);
    void watch();
    bool stopping() const;
    void reportProgress();

    const QList<int> m_pages;
    const bool m_detectFormFields;
    LinkMaker m_makeLink;
    Options m_options;
    int m_workers = 1;
    int m_maxAttempts = MaxAttempts;

    std::mutex m_lock; // the queue, the counts, the links, the watchdog
    std::condition_variable m_over;
    std::deque<int> m_queue;
    std::map<int, int> m_attempts;
    std::map<int, Link *> m_links;
    int m_completed = 0;
    int m_recognised = 0;
    bool m_failed = false;
    QString m_refusal;
    bool m_ended = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_timedOut{false};
    std::unique_ptr<std::atomic<int>[]> m_slots;
    std::unique_ptr<Watchdog> m_watchdog;
    std::condition_variable m_watchWake;
};
