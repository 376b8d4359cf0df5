/*
 * Follows work from a lane through a road with one worker and back to the main thread. Each item
 * gets a ticket that tells whether it is still current and delivers its results. Advancing the
 * generation or destroying the lane makes the ticket stale and drops later results, while
 * cancelling an item only makes it stale. A gate holds the worker in the middle of an item so that
 * the test can make the change at a known point.
 */
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using platform::WorkLane;
using platform::WorkRoad;

namespace {

// Holds a worker until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition covers a release that came before the wait, and wakeups without one.
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        // Setting the flag under the lock keeps a waiter from missing the notification between its
        // check and its sleep.
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
};

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(WorkLane, MovingTheGenerationOnStopsRunningWorkSkipsWaitingWorkAndDropsItsResults)
{
    WorkRoad road(QStringLiteral("test"), 1);
    WorkLane lane(road);
    Gate gate;
    // Plain variables will do for what deliveries touch, as those run on the main thread; what the
    // worker writes is atomic.
    std::vector<int> delivered;
    bool offMainThread = false;
    std::atomic<bool> sawStale{false}, waitingRan{false};
    const auto record = [&](int value) {
        return [&, value] {
            offMainThread |= !onMainThread();
            delivered.push_back(value);
        };
    };

    auto running = lane.submit([&](const WorkLane::Ticket &ticket) {
        ticket.deliver(record(1));
        gate.wait();
        sawStale = !ticket.isCurrent();
        ticket.deliver(record(2));
    });
    // Waits behind the running item on a road one wide.
    auto waiting = lane.submit([&](const WorkLane::Ticket &) { waitingRan = true; });
    // The first result has to arrive before the generation moves on, or it could be dropped too.
    // It also proves that the worker has reached the item.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !delivered.empty(); }));

    const quint64 before = lane.generation();
    EXPECT_EQ(lane.advance(), before + 1);
    gate.release();
    // The road admits in order: once this result is in, the others were
    // admitted, and posted, before it.
    auto next = lane.submit([&](const WorkLane::Ticket &ticket) { ticket.deliver(record(3)); });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return delivered.size() >= 2; }));

    EXPECT_TRUE(sawStale.load());
    EXPECT_FALSE(waitingRan.load());
    // 2 is missing because it was delivered after the advance; 1 came before it, and 3 belongs to
    // the new generation.
    EXPECT_EQ(delivered, (std::vector<int>{1, 3}));
    EXPECT_FALSE(offMainThread);
}

TEST(WorkLane, ALaneGoneStopsItsWorkAndDropsItsResults)
{
    WorkRoad road(QStringLiteral("test"), 1);
    auto lane = std::make_unique<WorkLane>(road);
    Gate gate;
    std::atomic<bool> started{false}, finished{false}, sawStale{false};
    bool delivered = false;
    auto item = lane->submit([&](const WorkLane::Ticket &ticket) {
        started = true;
        gate.wait();
        sawStale = !ticket.isCurrent();
        ticket.deliver([&] { delivered = true; });
        finished = true;
    });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return started.load(); }));
    // The lane goes while the worker is still held, so the item sees the change when it looks at
    // its ticket.
    lane.reset();
    gate.release();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return finished.load(); }));
    // finished is set after deliver(), so a result that had been posted would arrive here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawStale.load());
    EXPECT_FALSE(delivered);
}

TEST(WorkLane, ACancelledItemStopsButWhatItPostsStillArrives)
{
    // Cancelling one item is its owner's own bookkeeping (a thumbnail
    // cancelled while it rendered is still a good picture): unlike a new
    // generation, it leaves the deliveries alone.
    WorkRoad road(QStringLiteral("test"), 1);
    WorkLane lane(road);
    Gate gate;
    std::atomic<bool> started{false}, sawCancelled{false};
    bool delivered = false;
    auto item = lane.submit([&](const WorkLane::Ticket &ticket) {
        started = true;
        gate.wait();
        sawCancelled = !ticket.isCurrent();
        ticket.deliver([&] { delivered = true; });
    });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return started.load(); }));
    // Cancelled before the gate opens, so the item finds its ticket stale and still delivers.
    item->cancel();
    gate.release();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return delivered; }));
    EXPECT_TRUE(sawCancelled.load());
}
