/*
 * Hands notifications to registered handlers. A post on the main thread runs the handlers before
 * it returns; a post from another thread, and every postAsync(), goes through the event loop of
 * the centre's thread first. Both ways end in deliver(), which filters by name and sender. The
 * mutex guards the observer list and the ids, and is not held while handlers run.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace platform {

// Shared between the list and the snapshots of running deliveries, so it can outlive its removal;
// `alive` then tells those deliveries to skip it.
struct NotificationCenter::Observer {
    quint64 id = 0;
    QString name;
    const QObject *sender = nullptr;
    // Set when the sender is given: a sender that died must not match a new
    // object that happens to get the same address.
    QPointer<const QObject> senderGuard;
    Handler handler;
    std::atomic<bool> alive{true};
};

namespace {
bool onMainThread()
{
    // Without an application object there is no main thread to compare with, so the calling thread
    // counts as it and posts are delivered directly.
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}
} // namespace

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent)
{
    // Queued deliveries run in the thread the centre lives in: the main one.
    if (auto *app = QCoreApplication::instance(); app && thread() != app->thread() && !parent)
        moveToThread(app->thread());
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Created on first use and never deleted, so it can still be reached while static objects are
    // destroyed at exit.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

NotificationToken NotificationCenter::addObserver(const QString &name, const QObject *sender,
                                                  Handler handler)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->senderGuard = sender;
    observer->handler = std::move(handler);
    QMutexLocker lock(&m_mutex);
    observer->id = m_nextId++;
    m_observers.push_back(observer);
    return NotificationToken(this, observer->id);
}

void NotificationCenter::removeObserver(quint64 id)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->alive = false;
            m_observers.erase(it);
            return;
        }
    }
}

bool NotificationCenter::hasObserver(quint64 id) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &o : m_observers) {
        if (o->id == id)
            return true;
    }
    return false;
}

void NotificationCenter::post(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    if (!onMainThread()) {
        queue(name, sender, userInfo);
        return;
    }
    deliver(Notification{name, sender, userInfo});
}

void NotificationCenter::postAsync(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    queue(name, sender, userInfo);
}

void NotificationCenter::queue(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    // The sender travels weakly; observers of a specific sender are skipped
    // when it has gone by the time the notification arrives.
    Notification note{name, sender, userInfo};
    // The lambda holds its own copy of the note, and Qt drops the call if the centre is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this, note] { deliver(note); },
                              Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification &note)
{
    // Handlers may add or remove observers, which takes the mutex and changes the list, so the
    // loop runs over a copy. An observer added meanwhile misses this notification; one removed by
    // an earlier handler is skipped through `alive`.
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_observers;
    }
    for (const auto &o : snapshot) {
        if (!o->alive)
            continue;
        // An empty name matches every notification, and a null sender below matches every sender.
        if (!o->name.isEmpty() && o->name != note.name)
            continue;
        if (o->sender && (!o->senderGuard || o->sender != note.object()))
            continue;
        o->handler(note);
    }
}

} // namespace platform
