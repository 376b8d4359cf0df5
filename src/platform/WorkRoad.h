#pragma once

#include "platform/WorkItem.h"

#include <QString>

#include <chrono>
#include <memory>

namespace platform {

// The one road for background work (rendering, search, lists, scanning):
// runs cancellable work items with a bounded number running at once.
// Main-thread owners reach it through a WorkLane, which brings results back
// and cancels by generation. Items are admitted strictly in the order they
// were handed over (a delayed item is handed over when its delay ends); an
// item cancelled before admission is dropped and takes no slot. While
// running, an item is held only weakly: one its owner released is skipped.
// Enqueueing never blocks.
class WorkRoad {
public:
    using QoS = WorkItem::QoS;

    // `width` below 1 means the default: active processors minus one, but
    // never less than one.
    WorkRoad(const QString &name, int width = 0, QoS qos = QoS::Default);
    // Stops admitting; items not yet admitted are dropped, running ones
    // finish and are waited for. Work of the road itself may let the road
    // go: its own thread is not waited for, and ends once that work returns.
    ~WorkRoad();
    WorkRoad(const WorkRoad &) = delete;
    WorkRoad &operator=(const WorkRoad &) = delete;

    static int defaultWidth();
    // The application's road for background work on documents other than
    // rendering (lists, scanning; the search has its own) at the default
    // width: made on first use and kept, for workers may still be finishing
    // when static objects go.
    static WorkRoad &shared();
    // Every road stops as its destructor stops it, and waits as it does:
    // for the program's end, before static objects go. Roads kept for the
    // program's life would otherwise still run work as they are torn down
    // (a page being recorded then uses objects already destroyed, and holds
    // what it made past the leak check). A road stopped takes no more work.
    static void stopAll();

    QString name() const;
    int width() const;
    QoS qos() const;
    // A worker idle this long ends, and what it kept per thread with it
    // (a new one starts for the next item). Qt's default: 30 s.
    void setIdleWorkerExpiry(std::chrono::milliseconds expiry);

    // Hands `item` over now, or after `delaySeconds` when that is above 0.
    // May be called from any thread.
    void enqueue(double delaySeconds, const std::shared_ptr<WorkItem> &item);
    void enqueue(const std::shared_ptr<WorkItem> &item) { enqueue(0, item); }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
