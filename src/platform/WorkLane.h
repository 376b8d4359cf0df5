#pragma once

#include "platform/Mailbox.h"
#include "platform/WorkItem.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

class WorkRoad;

// One main-thread owner's place on a work road. Work it submits runs on the
// road's workers and reads only what was copied or snapshotted for it
// (engine pages, page strings), never the owner's model or widgets; what a
// worker hands back runs on the main thread through the lane's mailbox, in
// posting order.
//
// Each submission belongs to the lane's generation of the moment. Moving
// the generation on makes the earlier work stale: not yet started, it never
// runs; running, it sees so at its next check; its deliveries are dropped.
// The lane going away does the same, so a delivery never outlives it and
// may reach the owner that holds the lane directly.
class WorkLane {
public:
    // What a worker holds of its run. Any thread.
    class Ticket {
    public:
        // Neither the item cancelled nor the lane's generation moved on.
        bool isCurrent() const;
        quint64 generation() const { return m_generation; }
        // Runs `delivery` on the main thread unless the lane's generation
        // has moved on by then (a cancelled item's deliveries still run).
        void deliver(Mailbox::Delivery delivery) const;

    private:
        friend class WorkLane;
        std::shared_ptr<const std::atomic<quint64>> m_current;
        quint64 m_generation = 0;
        std::weak_ptr<WorkItem> m_item;
        Mailbox::Sender m_mailbox;
    };
    using Work = std::function<void(const Ticket &)>;

    // Main thread; the road outlives the lane.
    explicit WorkLane(WorkRoad &road);
    ~WorkLane();
    WorkLane(const WorkLane &) = delete;
    WorkLane &operator=(const WorkLane &) = delete;

    WorkRoad &road() const { return m_road; }
    quint64 generation() const;
    // Makes everything submitted so far stale; answers the new generation.
    quint64 advance();

    // Work of the current generation, not yet handed to the road. The road
    // holds a running item only weakly: the owner keeps it until its work
    // is done (a released item is skipped).
    std::shared_ptr<WorkItem> prepare(Work work, WorkItem::QoS qos = WorkItem::QoS::Default);
    // Hands a prepared item to the road, after `delaySeconds` when above 0.
    void submit(const std::shared_ptr<WorkItem> &item, double delaySeconds = 0);
    // Both at once.
    std::shared_ptr<WorkItem> submit(Work work, WorkItem::QoS qos = WorkItem::QoS::Default);

    // The bounded waits some owners allow themselves (see Mailbox).
    Mailbox &mailbox() { return m_mailbox; }

private:
    WorkRoad &m_road;
    std::shared_ptr<std::atomic<quint64>> m_current;
    Mailbox m_mailbox;
};

} // namespace platform
