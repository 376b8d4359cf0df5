#include "platform/WorkRoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using platform::WorkRoad;
using platform::WorkItem;

namespace {

// Records the order items start in and the most that ran at once.
struct Recorder {
    std::mutex mutex;
    std::vector<int> started;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<int> finished{0};

    // `hold` runs while the item counts as running.
    std::shared_ptr<WorkItem> item(int id, int sleepMs, std::function<void()> hold = {})
    {
        return WorkItem::create([this, id, sleepMs, hold] {
            {
                std::lock_guard<std::mutex> g(mutex);
                started.push_back(id);
            }
            const int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            if (hold)
                hold();
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            --running;
            ++finished;
        });
    }
    std::vector<int> order()
    {
        std::lock_guard<std::mutex> g(mutex);
        return started;
    }
};

} // namespace

TEST(WorkRoad, RunsAtMostItsWidthInHandOverOrder)
{
    // Each item runs until the test lets one go, and the test lets one go
    // only once the queue has filled its width again: the width is reached
    // however busy the machine is, and an item admitted beyond it would be
    // running meanwhile.
    Recorder r;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    int letGo = 0;
    std::vector<std::shared_ptr<WorkItem>> items;
    {
        WorkRoad queue(QStringLiteral("test"), 3);
        // Whatever fails, nothing is left waiting when the queue ends.
        const auto releaseAll = qScopeGuard([&] {
            {
                std::lock_guard<std::mutex> g(gateMutex);
                letGo = 10;
            }
            gateChanged.notify_all();
        });
        for (int i = 0; i < 10; ++i) {
            items.push_back(r.item(i, 0, [&] {
                std::unique_lock<std::mutex> g(gateMutex);
                gateChanged.wait(g, [&] { return letGo > 0; });
                --letGo;
            }));
            queue.enqueue(items.back());
        }
        for (int done = 0; done < 10; ++done) {
            ASSERT_TRUE(ledrintest::waitUntil([&] { return r.running >= std::min(3, 10 - done); }))
                << "the queue ran fewer items than it could after " << done << " ended";
            {
                std::lock_guard<std::mutex> g(gateMutex);
                ++letGo;
            }
            gateChanged.notify_all();
            ASSERT_TRUE(ledrintest::waitUntil([&] { return r.finished == done + 1; }));
        }
    }
    EXPECT_EQ(r.peak.load(), 3);
    const std::vector<int> order = r.order();
    // Admission is in order; items admitted together may race to their first
    // instruction, but never past more than the width of others.
    ASSERT_EQ(order.size(), 10u);
    for (int pos = 0; pos < 10; ++pos)
        EXPECT_LT(std::abs(order[pos] - pos), 3) << "item " << order[pos] << " started at " << pos;
}

TEST(WorkRoad, DropsCancelledAndReleasedItemsWithoutTakingASlot)
{
    Recorder r;
    WorkRoad queue(QStringLiteral("test"), 1);
    auto blocker = r.item(0, 100);
    auto cancelled = r.item(1, 0);
    auto released = r.item(2, 0);
    auto last = r.item(3, 0);
    queue.enqueue(blocker);
    queue.enqueue(cancelled);
    queue.enqueue(released);
    queue.enqueue(last);
    cancelled->cancel();
    // Once admitted, only the owner's hold keeps an item alive: one released
    // by its owner is skipped, and its slot still comes back.
    released.reset();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return r.finished == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.order(), (std::vector<int>{0, 3}));
}

TEST(WorkRoad, DelayedItemsJoinWhenTheirDelayEnds)
{
    Recorder r;
    WorkRoad queue(QStringLiteral("test"), 1);
    auto delayed = r.item(1, 0);
    auto now = r.item(2, 0);
    auto delayedCancelled = r.item(3, 0);
    queue.enqueue(0.3, delayed);
    queue.enqueue(now);
    const auto queued = std::chrono::steady_clock::now();
    queue.enqueue(0.5, delayedCancelled);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    delayedCancelled->cancel();
    // A machine too busy to cancel within the delay lets the item run.
    const bool cancelledInTime = std::chrono::steady_clock::now() - queued < std::chrono::milliseconds(500);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return r.finished == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::vector<int> order = r.order();
    if (!cancelledInTime && order.size() == 3)
        order.pop_back();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(WorkRoad, NotifiesOnTheContextThreadAfterRunning)
{
    WorkRoad queue(QStringLiteral("test"), 2);
    QObject context;
    std::atomic<bool> ran{false};
    bool notifiedOnMain = false;
    auto item = WorkItem::create([&] { ran = true; });
    item->notify(&context, [&] { notifiedOnMain = ran && QThread::currentThread() == context.thread(); });
    queue.enqueue(item);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return notifiedOnMain; }));
}

// A context that goes on the main thread while its work runs is not told,
// and the contexts still there are, in the order they asked.
TEST(WorkRoad, AContextGoneWhileItsWorkRunsIsNotNotified)
{
    WorkRoad queue(QStringLiteral("test"), 2);
    auto gone = std::make_unique<QObject>();
    QObject stays;
    std::atomic<bool> started{false}, release{false};
    std::vector<int> told;
    auto item = WorkItem::create([&] {
        started = true;
        while (!release)
            std::this_thread::yield();
    });
    item->notify(gone.get(), [&] { told.push_back(0); });
    item->notify(&stays, [&] { told.push_back(1); });
    item->notify(&stays, [&] { told.push_back(2); });
    queue.enqueue(item);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return started.load(); }));
    gone.reset();
    release = true;
    EXPECT_TRUE(ledrintest::waitUntil([&] { return told.size() == 2; }));
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
}

namespace {
// What a worker keeps per thread, counted when its thread ends.
std::atomic<int> endedWorkerStates{0};
struct WorkerState {
    bool used = false;
    ~WorkerState()
    {
        if (used)
            ++endedWorkerStates;
    }
};
thread_local WorkerState workerState;
} // namespace

TEST(WorkRoad, AnIdleWorkerEndsWithWhatItKeptPerThread)
{
    WorkRoad road(QStringLiteral("test.expiry"), 1);
    road.setIdleWorkerExpiry(std::chrono::milliseconds(20));
    // Counted from here, so that the test holds when repeated.
    const int endedBefore = endedWorkerStates.load();
    std::atomic<bool> ran{false};
    const auto item = WorkItem::create([&] {
        workerState.used = true;
        ran = true;
    });
    road.enqueue(item);
    // Well before Qt's own expiry.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return ran.load() && endedWorkerStates.load() == endedBefore + 1; }, 20000));
}

// A road let go on one of its own threads: by the work it runs, or by the
// admission dropping a cancelled item that held the road's last hold. That
// thread is not waited for: the road goes, the work behind is freed without
// running, and the thread ends by itself with the road's state.
TEST(WorkRoad, ARoadLetGoOnItsOwnThreadEndsWithoutWaitingForIt)
{
    enum From { RunningWork, DroppedItem };
    for (const From from : {RunningWork, DroppedItem}) {
        auto road = std::make_unique<WorkRoad>(QStringLiteral("test.self"), 1);
        const int endedBefore = endedWorkerStates.load();
        std::atomic<bool> gone{false};
        // Lets the road go where it is destroyed, and marks that thread.
        struct Releaser {
            std::unique_ptr<WorkRoad> *road;
            std::atomic<bool> *gone;
            void release() const
            {
                workerState.used = true;
                road->reset();
                *gone = true;
            }
        };
        std::atomic<bool> behindRan{false};
        auto behind = WorkItem::create([&] { behindRan = true; });
        const std::weak_ptr<WorkItem> behindLeft = behind;
        std::shared_ptr<WorkItem> first;
        if (from == RunningWork) {
            first = WorkItem::create([releaser = Releaser{&road, &gone}] { releaser.release(); });
        } else {
            auto hold = std::shared_ptr<Releaser>(new Releaser{&road, &gone},
                                                  [](Releaser *r) { r->release(); delete r; });
            first = WorkItem::create([hold] {});
            first->cancel();
        }
        road->enqueue(first);
        road->enqueue(behind);
        if (from == DroppedItem)
            first.reset();
        behind.reset();
        EXPECT_TRUE(ledrintest::waitUntil([&] { return gone.load(); })) << from;
        EXPECT_TRUE(ledrintest::waitUntil([&] { return endedWorkerStates.load() == endedBefore + 1; })) << from;
        EXPECT_TRUE(behindLeft.expired()) << from;
        EXPECT_FALSE(behindRan.load()) << from;
        first.reset();
    }
}

// At the program's end every road stops at once: what runs finishes before
// stopAll returns, what waits for admission never runs, and nothing is
// taken any more. Each running item holds on until its road refuses work,
// so it is surely still running when stopAll begins.
TEST(WorkRoad, StopAllWaitsForRunningWorkAndDropsTheRest)
{
    struct Lane {
        std::unique_ptr<WorkRoad> road;
        std::shared_ptr<WorkItem> probe = WorkItem::create([] {});
        std::atomic<bool> started{false};
        std::atomic<bool> finished{false};
        std::atomic<bool> behindRan{false};
        std::shared_ptr<WorkItem> running;
        std::shared_ptr<WorkItem> behind;
    };
    std::atomic<bool> giveUp{false};
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < 2; ++i) {
        auto lane = std::make_unique<Lane>();
        lane->road = std::make_unique<WorkRoad>(QStringLiteral("test.stopAll"), 1);
        Lane *l = lane.get();
        // Taken while the road runs: its queue then holds the probe once more.
        const auto refuses = [l] {
            const long before = l->probe.use_count();
            l->road->enqueue(3600, l->probe);
            return l->probe.use_count() == before;
        };
        l->running = WorkItem::create([l, refuses, &giveUp] {
            l->started = true;
            while (!refuses() && !giveUp)
                std::this_thread::yield();
            l->finished = true;
        });
        l->behind = WorkItem::create([l] { l->behindRan = true; });
        l->road->enqueue(l->running);
        l->road->enqueue(l->behind);
        lanes.push_back(std::move(lane));
    }
    // Whatever fails, no item is left spinning as its road goes.
    const auto release = qScopeGuard([&] { giveUp = true; });
    for (const auto &lane : lanes)
        ASSERT_TRUE(ledrintest::waitUntil([&] { return lane->started.load(); }));

    WorkRoad::stopAll();
    for (const auto &lane : lanes) {
        EXPECT_TRUE(lane->finished.load());
        EXPECT_FALSE(lane->behindRan.load());
        EXPECT_EQ(lane->behind.use_count(), 1) << "the road still holds work it will not run";
        EXPECT_EQ(lane->probe.use_count(), 1);
        auto late = WorkItem::create([] {});
        lane->road->enqueue(late);
        EXPECT_EQ(late.use_count(), 1) << "a stopped road took work";
    }
}

TEST(WorkRoad, DefaultWidthLeavesAProcessorButIsAtLeastOne)
{
    EXPECT_GE(WorkRoad::defaultWidth(), 1);
    WorkRoad queue(QStringLiteral("q"), 0);
    EXPECT_EQ(queue.width(), WorkRoad::defaultWidth());
}
