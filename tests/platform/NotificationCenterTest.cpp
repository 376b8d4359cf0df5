/*
 * Observers register with a NotificationCenter by name, by sender or by both, and stay registered
 * for as long as the returned token lives. A post on the main thread calls the matching observers
 * before it returns, while a post from a worker or through postAsync waits for the event loop. The
 * tests pass notifications along both routes and check what happens when tokens or senders
 * disappear on the way.
 */
#include "platform/NotificationCenter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationToken;

TEST(NotificationCenter, MatchesByNameAndSender)
{
    NotificationCenter center;
    QObject a, b;
    QStringList seen;
    auto log = [&seen](const QString &tag) {
        return [&seen, tag](const Notification &n) { seen << tag + QLatin1Char(':') + n.name; };
    };
    NotificationToken any = center.addObserver(QStringLiteral("changed"), nullptr, log("any"));
    NotificationToken fromA = center.addObserver(QStringLiteral("changed"), &a, log("a"));
    // No name given: this observer takes whatever b sends, so it sees both "changed" and "other".
    NotificationToken allOfB = center.addObserver(QString(), &b, log("b"));

    struct Case { const char *name; QObject *sender; QStringList expected; };
    // The expected lists are in order of registration: "any" was added before "a" and "b", so its
    // entry comes first.
    const Case cases[] = {
        {"changed", &a, {"any:changed", "a:changed"}},
        {"changed", &b, {"any:changed", "b:changed"}},
        {"changed", nullptr, {"any:changed"}},
        {"other", &b, {"b:other"}},
        {"other", &a, {}},
    };
    for (const Case &c : cases) {
        seen.clear();
        center.post(QString::fromLatin1(c.name), c.sender, {});
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(NotificationCenter, UserInfoAndSenderReachTheObserver)
{
    NotificationCenter center;
    QObject sender;
    Notification got;
    NotificationToken t = center.addObserver(QStringLiteral("pagesChanged"), nullptr,
                                             [&got](const Notification &n) { got = n; });
    center.post(QStringLiteral("pagesChanged"), &sender, {{QStringLiteral("page"), 3}});
    EXPECT_EQ(got.object(), &sender);
    EXPECT_EQ(got.userInfo.value(QStringLiteral("page")).toInt(), 3);
}

TEST(NotificationCenter, TokenLifetimeControlsTheObserver)
{
    NotificationCenter center;
    int calls = 0;
    {
        NotificationToken t = center.addObserver(QStringLiteral("n"), nullptr, [&calls](const Notification &) { ++calls; });
        // The registration moves with the token and leaves t inactive. The post inside the block
        // counts once, the end of the block destroys moved, and the post after it reaches nobody,
        // so calls stays 1.
        NotificationToken moved = std::move(t);
        EXPECT_FALSE(t.isActive());
        EXPECT_TRUE(moved.isActive());
        center.post(QStringLiteral("n"));
    }
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);

    NotificationToken reset = center.addObserver(QStringLiteral("n"), nullptr, [&calls](const Notification &) { ++calls; });
    reset.reset();
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    // Declared before the first observer so that its closure can hold a reference; the token is
    // filled in only after that observer exists. The first observer runs first and removes the
    // second in the middle of the same post.
    NotificationToken second;
    bool secondCalled = false;
    NotificationToken first = center.addObserver(QStringLiteral("n"), nullptr, [&second](const Notification &) {
        second.reset();
    });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&secondCalled](const Notification &) { secondCalled = true; });
    center.post(QStringLiteral("n"));
    EXPECT_FALSE(secondCalled);

    // An observer may also drop itself while it runs.
    int selfCalls = 0;
    // Starts out empty because the closure needs a token to refer to before addObserver has
    // returned one.
    NotificationToken self;
    self = center.addObserver(QStringLiteral("m"), nullptr, [&](const Notification &) {
        ++selfCalls;
        self.reset();
    });
    center.post(QStringLiteral("m"));
    center.post(QStringLiteral("m"));
    EXPECT_EQ(selfCalls, 1);
}

TEST(NotificationCenter, PostFromWorkerIsDeliveredOnMainThread)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QThread *deliveredOn = nullptr;
    int value = 0;
    NotificationToken t = center.addObserver(QStringLiteral("workerDone"), nullptr, [&](const Notification &n) {
        deliveredOn = QThread::currentThread();
        value = n.userInfo.value(QStringLiteral("value")).toInt();
    });
    QThread *worker = QThread::create([&center] {
        center.post(QStringLiteral("workerDone"), nullptr, {{QStringLiteral("value"), 42}});
    });
    worker->start();
    // Blocks the main thread without turning its event loop, so the notification is posted but
    // cannot have been delivered when the next check runs.
    worker->wait();
    delete worker;
    // Queued: nothing ran on the worker.
    EXPECT_EQ(deliveredOn, nullptr);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(value, 42);
}

TEST(NotificationCenter, AsyncPostArrivesOnALaterTurn)
{
    NotificationCenter center;
    int calls = 0;
    NotificationToken t = center.addObserver(QStringLiteral("textWasEdited"), nullptr, [&calls](const Notification &) { ++calls; });
    center.postAsync(QStringLiteral("textWasEdited"));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return calls == 1; }));
}

TEST(NotificationCenter, SenderGoneBeforeQueuedDelivery)
{
    NotificationCenter center;
    auto *sender = new QObject;
    int specific = 0;
    QList<QObject *> anySenders;
    // Two observers tell the cases apart: the one bound to the sender must not run once that
    // sender is deleted, while the one without a sender still gets the notification, with a null
    // object.
    NotificationToken s = center.addObserver(QStringLiteral("n"), sender, [&specific](const Notification &) { ++specific; });
    NotificationToken a = center.addObserver(QStringLiteral("n"), nullptr, [&anySenders](const Notification &n) { anySenders << n.object(); });
    center.postAsync(QStringLiteral("n"), sender);
    delete sender;
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !anySenders.isEmpty(); }));
    EXPECT_EQ(specific, 0);
    EXPECT_EQ(anySenders.first(), nullptr);
}

TEST(NotificationCenter, ANewSenderAtADeadSendersAddressIsNotObserved)
{
    // The new object is built in the very storage of the old one, as the
    // allocator may well do on its own.
    NotificationCenter center;
    // Raw storage with the alignment of QObject makes the address reuse certain instead of leaving
    // it to the allocator. Objects built in it by placement new need their destructors called by
    // hand.
    alignas(QObject) unsigned char storage[sizeof(QObject)];
    auto *first = new (storage) QObject;
    int calls = 0;
    NotificationToken t = center.addObserver(QStringLiteral("n"), first, [&calls](const Notification &) { ++calls; });
    center.post(QStringLiteral("n"), first);
    ASSERT_EQ(calls, 1);
    first->~QObject();

    auto *second = new (storage) QObject;
    ASSERT_EQ(static_cast<void *>(second), static_cast<void *>(first));
    center.post(QStringLiteral("n"), second);
    // The direct post above and this queued one take different routes to the observers, and
    // neither may match on the address alone. sendPostedEvents brings the queued one in before the
    // count is checked.
    center.postAsync(QStringLiteral("n"), second);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(calls, 1); // the first sender's post only
    second->~QObject();
}
