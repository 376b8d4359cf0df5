#pragma once

#include "ocr/OCRFormItem.h"
#include "ocr/OCRTextRun.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace platform {
class Progress;
class WorkItem;
class WorkLane;
class WorkRoad;
} // namespace platform

namespace ledrin {

// One recognition run over a range of pages on the recognition road: as
// many work items as the road is wide (no more than there are pages), each
// taking the run's pages in order; the road's width bounds the helper
// processes running at once, for every run of the application together. A
// worker's link that answered its page takes the worker's next page too
// when it can (the helper has its model loaded already); an interrupted
// page is tried again at once with a fresh link and given up after its
// third attempt. A link notices a helper that ended by itself. The verdict
// comes on the main thread once every page has been counted, or after a
// cancel or the run's time limit once every link under way has stopped, so
// nothing of the run touches the document after its verdict. Nothing of
// the run waits on the main thread.
class OCRRecognitionRun
{
public:
    // What one page's exchange brought back.
    struct PageResult {
        int outcome = 0;   // 1 replied, 0 nothing, 2 interrupted
        int ocrResult = 0; // the helper's code: 0 success
        QList<OCRTextRun> runs;
        QList<OCRFormItem> formItems;
        double slope = 0;
        // The frame the runs and the items are in (the picture as the
        // helper read it, maybe turned) to the page as shown.
        QTransform toShown;
        // Why the page was not handed to the helper, when it was not.
        QString refusal;
    };

    // One link to one helper process, for one attempt at one page.
    class Link
    {
    public:
        virtual ~Link() = default;
        // Blocking: recognises the page and fills `result`; answers its outcome.
        virtual int recognizePage(int pageIndex, PageResult *result) = 0;
        // From any thread: the exchange under way fails soon.
        virtual void cancel() = 0;
        // After a page it answered: whether it recognises another page,
        // reporting to `progress` (as given when made, used only while a
        // page is recognised); false makes a fresh link for it.
        virtual bool takesAnotherPage(platform::Progress *progress)
        {
            (void)progress;
            return false;
        }
    };
    // Makes the link for page `pageIndex` on the worker that recognises it;
    // the link reports the page's percent to `progress` (of 100) and stops
    // when it is cancelled.
    using LinkMaker = std::function<std::unique_ptr<Link>(int pageIndex, platform::Progress *progress)>;

    // The picture of a page to recognise and its bounds; a null image when
    // the page cannot be had (any more).
    struct PageImage {
        QImage image;
        QRectF frame;
        // The quarter turns, clockwise as shown, that stand the page's
        // picture upright: the helper reads it so turned first.
        int uprightTurns = 0;
        // With a null image: why the page is not recognised, when it is
        // for the page itself (too tall, say) rather than its absence.
        QString refusal;
    };
    // Called on the worker thread; never waits for the main thread.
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

    struct Options {
        // The road the pages run on; none: the recognition road.
        platform::WorkRoad *road = nullptr;
        std::chrono::milliseconds pageTimeLimit{180 * 1000}; // the run may take this per page
    };

    // Main thread.
    OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink);
    OCRRecognitionRun(QList<int> pages, bool detectFormFields, LinkMaker makeLink, Options options);
    // Stops the run: pages not started never start, the links under way are
    // cancelled, and no verdict comes.
    ~OCRRecognitionRun();
    OCRRecognitionRun(const OCRRecognitionRun &) = delete;
    OCRRecognitionRun &operator=(const OCRRecognitionRun &) = delete;

    // Set before start(). Called on worker threads: each page that replied,
    // before the verdict; the percentage of the whole run whenever it moves.
    std::function<void(int pageIndex, const PageResult &result)> pageRecognised;
    std::function<void(int percent)> progressChanged;
    // Polled on the main thread: the progress receiver's Cancel.
    std::function<bool()> receiverCancelled;

    // Hands every page to the road and returns; `finished` runs on the main
    // thread with the verdict.
    void start(std::function<void(const Verdict &)> finished);
    // From any thread.
    void cancel();
    bool isCancelled() const;

    static constexpr int MaxAttempts = 3;
    // The road every recognition and conversion runs on, as wide as the
    // number of helper processes the machine allows.
    static platform::WorkRoad &road();
    // The verdict table: `recognised` pages replied with code 0 in this run.
    static Verdict verdictFor(int recognised, bool failed, bool detectFormFields, bool cancelled, bool timedOut);
    // The run's progress from the pages counted and the pages' percents.
    static int progressPercent(int completed, const QList<int> &percents, int pages);

private:
    struct State;
    void watch();
    void ended(const Verdict &verdict);

    std::shared_ptr<State> m_state;
    std::unique_ptr<platform::WorkLane> m_lane;
    // The road holds running work only weakly: the run keeps its items.
    std::vector<std::shared_ptr<platform::WorkItem>> m_items;
    std::function<void(const Verdict &)> m_finished;
    // Looks at the receiver's Cancel and the time limit, on the main thread.
    std::unique_ptr<QTimer> m_watch;
    std::chrono::steady_clock::duration m_timeLimit;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace ledrin
