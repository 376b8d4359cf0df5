#pragma once

#include "platform/Notification.h"
#include "platform/NotificationToken.h"

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Named notifications with a sender and a QVariantMap of user info, as the
// subsystems announce changes to each other. Observers run on the main thread
// in the order they were added; a post from another thread is queued to the
// main thread. A post on the main thread is delivered before post() returns.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

    static NotificationCenter &defaultCenter();

    // Observes notifications called `name` (any name when empty) from
    // `sender` (any sender when null). The observer lives as long as the
    // returned token.
    [[nodiscard]] NotificationToken addObserver(const QString &name, const QObject *sender,
                                                Handler handler);

    // Delivers now on the main thread; queued to the main thread otherwise.
    void post(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});
    // Always queued: delivered on a later turn of the main event loop, after
    // the caller's work is done.
    void postAsync(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});

    // Token support; also usable directly with the id the token holds.
    void removeObserver(quint64 id);
    bool hasObserver(quint64 id) const;

private:
    struct Observer;
    void deliver(const Notification &note);
    void queue(const QString &name, QObject *sender, const QVariantMap &userInfo);

    mutable QMutex m_mutex;
    std::vector<std::shared_ptr<Observer>> m_observers;
    quint64 m_nextId = 1;
};

} // namespace platform
