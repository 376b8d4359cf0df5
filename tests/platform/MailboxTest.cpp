/*
 * Work on a WorkRoad posts numbered closures through a Mailbox sender, and the mailbox runs them
 * on the main thread while waitUntil turns the event loop. The closures append to a plain vector,
 * which needs no lock because only the main thread touches it. Once the mailbox is destroyed, a
 * sender kept from it can still post, but nothing is run.
 */
#include "platform/WorkRoad.h"
#include "platform/Mailbox.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using platform::Mailbox;
using platform::WorkItem;

TEST(Mailbox, DeliversOnTheMainThreadInPostingOrderAndDropsWhatComesAfterIt)
{
    constexpr int posts = 200;
    std::vector<int> delivered;
    bool offMainThread = false;
    auto mailbox = std::make_unique<Mailbox>();
    platform::WorkRoad queue(QStringLiteral("test"), 1);
    auto item = WorkItem::create([sender = mailbox->sender(), &delivered, &offMainThread] {
        for (int i = 0; i < posts; ++i)
            sender.post([i, &delivered, &offMainThread] {
                offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                delivered.push_back(i);
            });
    });
    queue.enqueue(item);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return int(delivered.size()) == posts; }));
    EXPECT_FALSE(offMainThread);
    for (int i = 0; i < posts; ++i)
        ASSERT_EQ(delivered[size_t(i)], i);

    // Nothing arrives: the bounded wait gives up at its deadline.
    EXPECT_FALSE(mailbox->waitForDelivery(std::chrono::steady_clock::now()));

    // A sender that outlives its mailbox posts into nothing.
    const Mailbox::Sender late = mailbox->sender();
    // Still waiting when the mailbox goes: the event loop does not turn between this post and the
    // reset, so the closure is dropped and -1 never lands.
    late.post([&] { delivered.push_back(-1); });
    mailbox.reset();
    std::atomic<bool> posted{false};
    auto after = WorkItem::create([&] {
        late.post([&] { delivered.push_back(-2); });
        posted = true;
    });
    queue.enqueue(after);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return posted.load(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered.size(), size_t(posts));
}
