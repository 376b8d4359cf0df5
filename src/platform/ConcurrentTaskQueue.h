#pragma once

#include "platform/WorkItem.h"

#include <QString>

#include <memory>

namespace platform {

// Runs cancellable work items with a bounded number running at once. Items
// are admitted strictly in the order they were handed over (a delayed item
// is handed over when its delay ends); an item cancelled before admission is
// dropped and takes no slot. While running, an item is held only weakly: one
// its owner released is skipped. Enqueueing never blocks.
class ConcurrentTaskQueue {
public:
    using QoS = WorkItem::QoS;

    // `maxConcurrency` below 1 means the default: active processors minus
    // one, but never less than one.
    ConcurrentTaskQueue(const QString &name, int maxConcurrency = 0, QoS qos = QoS::Default);
    // Stops admitting; items not yet admitted are dropped, running ones finish.
    ~ConcurrentTaskQueue();
    ConcurrentTaskQueue(const ConcurrentTaskQueue &) = delete;
    ConcurrentTaskQueue &operator=(const ConcurrentTaskQueue &) = delete;

    static int defaultMaxConcurrency();
    // The application's queue for background work on documents other than
    // rendering (search, lists) at the default width: made on first use and
    // kept, for workers may still be finishing when static objects go.
    static ConcurrentTaskQueue &shared();

    QString name() const;
    int maxConcurrency() const;
    QoS qos() const;

    // Hands `item` over now, or after `delaySeconds` when that is above 0.
    // May be called from any thread.
    void enqueue(double delaySeconds, const std::shared_ptr<WorkItem> &item);
    void enqueue(const std::shared_ptr<WorkItem> &item) { enqueue(0, item); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
