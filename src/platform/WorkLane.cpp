/*
 * Ties each piece of work to a shared atomic counter: prepare() stamps the current value into a
 * ticket, which compares it again before the work runs and before a delivery runs. Advancing the
 * counter, or destroying the lane, turns older tickets stale at once. Tickets share ownership of
 * the counter, so they can still compare after the lane is gone.
 */
#include "platform/WorkLane.h"

#include "platform/WorkRoad.h"

namespace platform {

bool WorkLane::Ticket::isCurrent() const
{
    if (!m_current || m_current->load() != m_generation)
        return false;
    // Held weakly because the item's block owns the ticket; a strong hold would be a cycle.
    const std::shared_ptr<WorkItem> item = m_item.lock();
    return item && !item->isCancelled();
}

void WorkLane::Ticket::deliver(Mailbox::Delivery delivery) const
{
    if (!delivery)
        return;
    m_mailbox.post([current = m_current, generation = m_generation, delivery = std::move(delivery)] {
        // Compared at delivery: work stamped 1 that posts just before advance() makes the counter
        // 2 is dropped.
        if (current->load() == generation)
            delivery();
    });
}

WorkLane::WorkLane(WorkRoad &road) : m_road(road), m_current(std::make_shared<std::atomic<quint64>>(1)) {}

WorkLane::~WorkLane()
{
    // Work still running stops at its next check.
    ++*m_current;
}

quint64 WorkLane::generation() const
{
    return m_current->load();
}

quint64 WorkLane::advance()
{
    return ++*m_current;
}

std::shared_ptr<WorkItem> WorkLane::prepare(Work work, WorkItem::QoS qos)
{
    auto ticket = std::make_shared<Ticket>();
    ticket->m_current = m_current;
    ticket->m_generation = m_current->load();
    ticket->m_mailbox = m_mailbox.sender();
    auto item = WorkItem::create(
        [ticket, work = std::move(work)] {
            if (ticket->isCurrent() && work)
                work(*ticket);
        },
        qos);
    // Set before the road sees the item, under its lock.
    ticket->m_item = item;
    return item;
}

void WorkLane::submit(const std::shared_ptr<WorkItem> &item, double delaySeconds)
{
    m_road.enqueue(delaySeconds, item);
}

std::shared_ptr<WorkItem> WorkLane::submit(Work work, WorkItem::QoS qos)
{
    std::shared_ptr<WorkItem> item = prepare(std::move(work), qos);
    submit(item);
    return item;
}

} // namespace platform
