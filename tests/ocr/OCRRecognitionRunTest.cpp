/*
 * Drives recognition runs over a set of pages and checks retries, link reuse, cancelling, the time
 * limit and the final verdict. Most tests use in-process links: a Script hands out FakeLinks that
 * answer as told and count what happened, Recorded collects the pages the run reports, and Machine
 * limits how many workers run at once. finish() starts a run and turns the event loop until the
 * verdict arrives, after which the tests read the counters. The last tests start real helper
 * processes, steered by environment variables and observed through a log file and /proc.
 */
#include "ocr/KWPDFOCRView.h"
#include "ocr/OCRRecognitionRun.h"
#include "platform/Progress.h"
#include "platform/WorkRoad.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

#include "support/TestSupport.h"

using ledrin::OCRRecognitionRun;

namespace {

using namespace std::chrono_literals;
using OCRRun = OCRRecognitionRun;

// In-process links that follow a script: each page's outcomes, one per
// attempt (1 replied, 2 interrupted, 0 nothing); -1 blocks until the link
// is cancelled, then answers 2.
struct Script {
    // Guards the fields below and each link's cancelled flag, since workers, the run and the
    // test's own threads touch them. It is not recursive, so a link must not be destroyed while
    // its own thread holds it.
    std::mutex lock;
    // Shared by both directions of waiting: a link announces that it is blocked, and cancel()
    // wakes it. Each waiter checks its own predicate, so notify_all is needed.
    std::condition_variable changed;
    std::map<int, std::deque<int>> outcomes;
    std::vector<int> taken;   // pages in the order they were taken
    int linksMade = 0;
    int linksAlive = 0;
    int blocked = 0;          // exchanges waiting for a cancel
    bool reusable = false;    // a link that answered takes another page

    // The links keep a bare pointer to this Script, so it must outlive the run. The tests declare
    // it before the run, which is then destroyed first.
    OCRRun::LinkMaker maker()
    {
        return [this](int, platform::Progress *progress) -> std::unique_ptr<OCRRun::Link> {
            std::lock_guard l(lock);
            ++linksMade;
            ++linksAlive;
            return std::make_unique<FakeLink>(this, progress);
        };
    }
    // Gives false when the bound passes, so a run that does not reach the blocking page fails the
    // test and does not hang it.
    bool waitForBlocked(int count)
    {
        std::unique_lock l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(ledrintest::hangBoundMs),
                                [&] { return blocked >= count; });
    }

    struct FakeLink : OCRRun::Link {
        FakeLink(Script *s, platform::Progress *p) : script(s), progress(p) {}
        ~FakeLink() override
        {
            std::lock_guard l(script->lock);
            --script->linksAlive;
        }
        int recognizePage(int page, OCRRun::PageResult *result) override
        {
            // A page without a script, or whose script is used up, counts as recognised.
            int outcome = 1;
            {
                std::lock_guard l(script->lock);
                script->taken.push_back(page);
                // Indexing creates an empty queue for an unscripted page, which then keeps the
                // default outcome.
                auto &queue = script->outcomes[page];
                if (!queue.empty()) {
                    outcome = queue.front();
                    queue.pop_front();
                }
            }
            // Reported with the lock released, so whatever the progress object triggers may use
            // the script.
            progress->setCountOfTotal(50, 100);
            if (outcome == -1) {
                std::unique_lock l(script->lock);
                ++script->blocked;
                script->changed.notify_all();
                // Waiting releases the lock so that cancel() can take it. A cancel that came
                // before this point is not lost, because the predicate is checked first.
                script->changed.wait(l, [this] { return cancelled; });
                --script->blocked;
                return KWPDFOCRView::Failed;
            }
            result->ocrResult = 0;
            return outcome;
        }
        void cancel() override
        {
            std::lock_guard l(script->lock);
            cancelled = true;
            script->changed.notify_all();
        }
        bool takesAnotherPage(platform::Progress *p) override
        {
            // The new progress object is taken over even when the answer is false. Without this, a
            // reused link would report its next page into the previous page's progress.
            progress = p;
            return script->reusable;
        }
        Script *script;
        platform::Progress *progress;
        // Not reset once set: a cancelled link that is asked to block again returns at once.
        bool cancelled = false;
    };
};

struct Recorded {
    std::mutex lock;
    // A multiset, so that a page reported twice shows up as a duplicate and fails the comparison.
    std::multiset<int> applied;
    void attach(OCRRun &run)
    {
        // Locked because several workers may report pages at the same time. The callback captures
        // this object, which must live as long as the run may report pages.
        run.pageRecognised = [this](int page, const OCRRun::PageResult &) {
            std::lock_guard l(lock);
            applied.insert(page);
        };
    }
};

// A road of `width` lanes for the runs of one test.
struct Machine {
    explicit Machine(int width) : road(QStringLiteral("test.recognition"), width) {}
    OCRRun::Options options()
    {
        OCRRun::Options options;
        // The run gets only a pointer to the road, so the Machine must outlive the run.
        options.road = &road;
        return options;
    }
    platform::WorkRoad road;
};

// Starts the run and turns the event loop until its verdict has come.
OCRRun::Verdict finish(OCRRun &run)
{
    std::optional<OCRRun::Verdict> verdict;
    run.start([&verdict](const OCRRun::Verdict &v) { verdict = v; });
    // The verdict arrives while the event loop turns, so blocking here without turning it would
    // wait in vain. On a timeout the expectation fails and a default Verdict lets the test go on
    // to its other checks.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return verdict.has_value(); }));
    return verdict.value_or(OCRRun::Verdict());
}

} // namespace

TEST(OCRRecognitionRun, TheRoadIsAsWideAsTheHelpersAllowedAndProgress)
{
    EXPECT_EQ(OCRRun::road().width(), KWPDFOCRView::maxProcesses());
    // Two finished pages count 100 each and the running ones add their share: (200 + 50 + 30) / 4
    // = 70.
    EXPECT_EQ(OCRRun::progressPercent(2, {50, 30}, 4), 70);
    EXPECT_EQ(OCRRun::progressPercent(0, {40}, 1), 40);
}

TEST(OCRRecognitionRun, VerdictTable)
{
    struct Case {
        int recognised;
        bool failed, fields, cancelled, timedOut;
        bool success;
        int type;
    };
    // Without fields, a full success gives type 0, some recognised pages give 1 and none gives 2.
    // With fields, success gives 1 and anything less gives 3. So {2, true, true, ...} is 3
    // although two pages were recognised, and {0, false, false, ...} is no success although
    // nothing failed.
    const Case cases[] = {
        {3, false, false, false, false, true, 0},
        {3, false, true, false, false, true, 1},
        {2, true, false, false, false, false, 1},
        {0, false, false, false, false, false, 2},
        {0, true, false, false, false, false, 2},
        {2, true, true, false, false, false, 3},
        {0, false, true, false, false, false, 3},
        // Pages never recognised do not make a cancelled or timed-out run a success.
        {1, false, false, true, false, false, 1},
        {0, false, false, true, false, false, 2},
        {1, false, false, false, true, false, 1},
        {1, false, true, true, false, false, 3},
    };
    for (const Case &c : cases) {
        const OCRRun::Verdict v = OCRRun::verdictFor(c.recognised, c.failed, c.fields, c.cancelled, c.timedOut);
        EXPECT_EQ(v.success, c.success) << c.recognised << c.failed << c.fields << c.cancelled << c.timedOut;
        EXPECT_EQ(v.messageType, c.type) << c.recognised << c.failed << c.fields << c.cancelled << c.timedOut;
        EXPECT_EQ(v.cancelled, c.cancelled);
    }
}

TEST(OCRRecognitionRun, InterruptedPagesAreRetriedWithFreshLinksAndGivenUpAfterTheThirdTry)
{
    Script script;
    script.outcomes[1] = {2, 2, 1}; // twice interrupted, then recognised
    script.outcomes[2] = {2, 2, 2}; // given up
    // Unlike an interruption, this answer is not retried: the page is taken once and missing from
    // the applied ones.
    script.outcomes[4] = {0};       // nothing to recognise with
    Machine machine(3);
    OCRRun run({0, 1, 2, 3, 4, 5}, false, script.maker(), machine.options());
    Recorded recorded;
    recorded.attach(run);
    std::vector<int> progress;
    std::mutex progressLock;
    run.progressChanged = [&](int percent) {
        std::lock_guard l(progressLock);
        progress.push_back(percent);
    };
    const OCRRun::Verdict verdict = finish(run);
    EXPECT_EQ(recorded.applied, (std::multiset<int>{0, 1, 3, 5}));
    EXPECT_FALSE(verdict.success);
    EXPECT_EQ(verdict.messageType, 1);
    EXPECT_EQ(verdict.pagesRecognised, 4);
    // Read without the lock, because the links and their workers are done by the time of the
    // verdict.
    EXPECT_EQ(std::count(script.taken.begin(), script.taken.end(), 1), 3);
    EXPECT_EQ(std::count(script.taken.begin(), script.taken.end(), 2), 3);
    // Every exchange had a fresh link: one per page, and one for each of
    // the four tries after an interruption.
    EXPECT_EQ(script.linksMade, 6 + 4);
    EXPECT_EQ(script.linksAlive, 0);
    ASSERT_FALSE(progress.empty());
    // Given-up pages count as done too, so 100 is reached with only four of six recognised. The
    // largest value is checked, not the last, so the order in which workers report does not
    // matter.
    EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 100);
}

TEST(OCRRecognitionRun, AWorkersLinkThatAnsweredTakesItsNextPagesAndAnInterruptedOneIsReplaced)
{
    {
        Script script;
        script.reusable = true;
        script.outcomes[1] = {2, 1}; // interrupted once, then recognised
        Machine machine(1);
        OCRRun run({0, 1, 2, 3, 4, 5}, false, script.maker(), machine.options());
        Recorded recorded;
        recorded.attach(run);
        const OCRRun::Verdict verdict = finish(run);
        EXPECT_TRUE(verdict.success);
        EXPECT_EQ(recorded.applied, (std::multiset<int>{0, 1, 2, 3, 4, 5}));
        // With one worker the order is fixed: page 1 is tried again directly after its
        // interruption, before page 2 is taken.
        EXPECT_EQ(script.taken, (std::vector<int>{0, 1, 1, 2, 3, 4, 5}));
        // The first link until it was interrupted, a fresh one for the rest.
        EXPECT_EQ(script.linksMade, 2);
        EXPECT_EQ(script.linksAlive, 0);
    }
    {
        Script script;
        script.reusable = true;
        Machine machine(3);
        OCRRun run({0, 1, 2, 3, 4, 5, 6, 7}, false, script.maker(), machine.options());
        Recorded recorded;
        recorded.attach(run);
        EXPECT_TRUE(finish(run).success);
        EXPECT_EQ(recorded.applied, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        // One worker may take all the pages before the others get any, so only a range can be
        // expected.
        EXPECT_GE(script.linksMade, 1);
        EXPECT_LE(script.linksMade, 3); // one link at most for each worker
        EXPECT_EQ(script.linksAlive, 0);
    }
}

TEST(OCRRecognitionRun, AllPagesRecognisedIsASuccessAndOnePageIsTriedOnce)
{
    Machine machine(8);
    {
        Script script;
        // The second argument says that there are fields, which turns the success type from 0 into
        // 1.
        OCRRun run({0, 1, 2}, true, script.maker(), machine.options());
        const OCRRun::Verdict verdict = finish(run);
        EXPECT_TRUE(verdict.success);
        EXPECT_EQ(verdict.messageType, 1);
    }
    {
        Script script;
        // The second outcome would be a success, but a run of a single page does not get that far,
        // so the queue keeps it and nothing is recognised.
        script.outcomes[7] = {2, 1};
        OCRRun run({7}, false, script.maker(), machine.options());
        const OCRRun::Verdict verdict = finish(run);
        EXPECT_FALSE(verdict.success);
        EXPECT_EQ(verdict.messageType, 2);
        EXPECT_EQ(script.taken, std::vector<int>{7});
    }
}

TEST(OCRRecognitionRun, CancelEmptiesTheQueueAndIsNoSuccess)
{
    Script script;
    script.outcomes[1] = {-1};
    // Atomic because the canceller thread writes it while the run asks for it through
    // receiverCancelled.
    std::atomic<bool> cancelled{false};
    Machine machine(1); // pages one after another, in order
    OCRRun run({0, 1, 2, 3}, false, script.maker(), machine.options());
    run.receiverCancelled = [&] { return cancelled.load(); };
    Recorded recorded;
    recorded.attach(run);
    std::thread canceller([&] {
        // Waits until page 1 is blocked inside its link. By then page 0 is done and pages 2 and 3
        // are still queued, so the outcome does not depend on timing.
        if (script.waitForBlocked(1))
            cancelled = true;
    });
    const OCRRun::Verdict verdict = finish(run);
    // The thread uses locals of this test by reference, so it must end before they go.
    canceller.join();
    EXPECT_TRUE(verdict.cancelled);
    EXPECT_FALSE(verdict.success);
    EXPECT_EQ(recorded.applied, std::multiset<int>{0});
    // Pages 2 and 3 were dropped from the queue without being handed to a link.
    EXPECT_EQ(script.taken, (std::vector<int>{0, 1}));
    EXPECT_EQ(script.linksAlive, 0);
}

TEST(OCRRecognitionRun, AtTheTimeLimitEveryWorkerIsCancelledAndJoinedBeforeTheVerdict)
{
    Script script;
    script.outcomes[0] = {-1};
    script.outcomes[1] = {-1};
    Machine machine(4);
    OCRRun::Options options = machine.options();
    options.pageTimeLimit = 20ms; // the links block until cancelled: the limit always strikes
    OCRRun run({0, 1}, false, script.maker(), options);
    Recorded recorded;
    recorded.attach(run);
    const OCRRun::Verdict verdict = finish(run);
    EXPECT_TRUE(verdict.timedOut);
    EXPECT_FALSE(verdict.success);
    EXPECT_EQ(verdict.messageType, 2);
    // No worker is left to change a page after the verdict.
    EXPECT_EQ(script.linksAlive, 0);
    // Both blocked links were woken by a cancel and left their wait, so neither was abandoned.
    EXPECT_EQ(script.blocked, 0);
    EXPECT_TRUE(recorded.applied.empty());
}

// The recognition helpers this test program has started and not yet reaped.
std::vector<pid_t> helperChildren()
{
    std::vector<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // Skips entries that are not processes, and processes that ended between the listing and
        // the open.
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or parentheses, so the split starts after the last ')'.
        // From "42 (LedrinOCR) S 7 ..." it gets rest[0] = "S", the state, and rest[1] = "7", the
        // parent.
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // A process in state Z has already ended and has nothing left to kill, so it is left out.
        if (line.contains("(LedrinOCR)") && rest.size() > 1 && rest[1].toInt() == int(::getpid()) && rest[0] != "Z")
            found.push_back(pid);
    }
    return found;
}

// The same run with the recognition helper's fake modes.
class OCRRecognitionRunHelper : public ::testing::Test
{
protected:
    // Runs after the test body's locals, the run among them, are destroyed, so a connection still
    // open here was leaked. The variables are removed so that later tests do not inherit a fake
    // mode.
    void TearDown() override
    {
        for (const char *name : {"LEDRIN_OCR_FAKE", "LEDRIN_OCR_FAKE_LOG"})
            qunsetenv(name);
        EXPECT_EQ(KWPDFOCRView::openOCRConnectionCount(), 0);
    }
    static OCRRun::PageImage image(int)
    {
        QImage image(200, 100, QImage::Format_Grayscale8);
        image.fill(255);
        // At 72 dots per inch a pixel is one point, so the 200 by 100 pixels fit the rectangle of
        // the same size given below.
        image.setDotsPerMeterX(int(72 / 0.0254));
        image.setDotsPerMeterY(int(72 / 0.0254));
        return {image, QRectF(0, 0, 200, 100), {}, {}};
    }
    int calls() const
    {
        QFile file(m_scratch.filePath("calls"));
        // The newline is part of the pattern so that the quit message, logged as "doRecognize:
        // null", is not counted. A log that does not exist yet counts as no calls.
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("doRecognize:\n")) : 0;
    }
    OCRRun::Options options()
    {
        OCRRun::Options options;
        options.road = &m_road;
        return options;
    }
    QTemporaryDir m_scratch;
    platform::WorkRoad m_road{QStringLiteral("test.recognition"), 4};
};

TEST_F(OCRRecognitionRunHelper, CrashingHelpersAreRetriedThenGivenUp)
{
    // Set before the run starts, because a helper process inherits the environment as it is when
    // it is launched.
    qputenv("LEDRIN_OCR_FAKE", "crash");
    qputenv("LEDRIN_OCR_FAKE_LOG", m_scratch.filePath("calls").toLocal8Bit());
    OCRRun run({0, 1}, false, OCRRun::helperLinks(QCoreApplication::applicationDirPath(), &image, false),
               options());
    const OCRRun::Verdict verdict = finish(run);
    EXPECT_FALSE(verdict.success);
    EXPECT_EQ(verdict.messageType, 2);
    // Two pages with three tries each.
    EXPECT_EQ(calls(), 6);
}

TEST_F(OCRRecognitionRunHelper, OneHelperRecognisesAWorkersPagesOneAfterAnother)
{
    qputenv("LEDRIN_OCR_FAKE", "reply");
    qputenv("LEDRIN_OCR_FAKE_LOG", m_scratch.filePath("calls").toLocal8Bit());
    // A single lane gives one worker, so the pages follow one another and can share its helper.
    platform::WorkRoad road(QStringLiteral("test.recognition.one"), 1);
    OCRRun::Options one;
    one.road = &road;
    OCRRun run({0, 1, 2}, false, OCRRun::helperLinks(QCoreApplication::applicationDirPath(), &image, false), one);
    Recorded recorded;
    recorded.attach(run);
    EXPECT_TRUE(finish(run).success);
    EXPECT_EQ(recorded.applied, (std::multiset<int>{0, 1, 2}));
    EXPECT_EQ(calls(), 3);
    // Told to quit once: one helper served the three pages.
    QFile log(m_scratch.filePath("calls"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("doRecognize: null\n"), 1);
}

TEST_F(OCRRecognitionRunHelper, AHelperKilledFromOutsideHasItsPageRetried)
{
    qputenv("LEDRIN_OCR_FAKE", "hang");
    qputenv("LEDRIN_OCR_FAKE_LOG", m_scratch.filePath("calls").toLocal8Bit());
    OCRRun run({0, 1}, false, OCRRun::helperLinks(QCoreApplication::applicationDirPath(), &image, false), options());
    Recorded recorded;
    recorded.attach(run);
    std::thread killer([&] {
        // Both helpers have their page and hang with it.
        std::vector<pid_t> hanging;
        const QDeadlineTimer bound(ledrintest::hangBoundMs);
        // The processes are looked up only once both calls are logged. Killing a helper before it
        // has its page would not test the retry of an interrupted page.
        while (!bound.hasExpired() && (calls() < 2 || (hanging = helperChildren()).size() < 2))
            std::this_thread::sleep_for(10ms);
        // The next helpers answer.
        qputenv("LEDRIN_OCR_FAKE", "reply");
        // Comes after the change of mode: the replacement may start as soon as the death is
        // noticed, and would hang too if it inherited the old mode.
        for (pid_t pid : hanging)
            ::kill(pid, SIGKILL);
    });
    const OCRRun::Verdict verdict = finish(run);
    killer.join();
    EXPECT_TRUE(verdict.success);
    EXPECT_EQ(recorded.applied, (std::multiset<int>{0, 1}));
    // Two calls that hung and one retry for each page.
    EXPECT_EQ(calls(), 4);
}
