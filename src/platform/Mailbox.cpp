/*
 * Carries closures from any thread to the main thread through a vector under a mutex, with a Qt
 * event used only as a wake-up. The mailbox and its senders share one State, which lives as long
 * as the last of them. A null receiver in it tells senders that the mailbox is gone.
 */
#include "platform/Mailbox.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Registered as the program loads, before any worker posts one.
const QEvent::Type s_wakeUpEvent = QEvent::Type(QEvent::registerEventType());

class Receiver : public QObject {
public:
    explicit Receiver(Mailbox &mailbox) : m_mailbox(mailbox) {}
    bool event(QEvent *event) override
    {
        if (event->type() != s_wakeUpEvent)
            return QObject::event(event);
        m_mailbox.deliverAll();
        return true;
    }

private:
    Mailbox &m_mailbox;
};

} // namespace

struct Mailbox::Sender::State {
    std::mutex mutex;
    std::condition_variable posted;
    std::vector<Delivery> deliveries;
    // Lives on the main thread; null once the mailbox is gone.
    QObject *receiver = nullptr;
    // True from the posting of a wake-up until the next deliverAll(), so ten posts in between cost
    // one event.
    bool wakeUpPending = false;
};

void Mailbox::Sender::post(Delivery delivery) const
{
    if (!m_state || !delivery)
        return;
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    if (!m_state->receiver)
        return;
    m_state->deliveries.push_back(std::move(delivery));
    m_state->posted.notify_all();
    if (!m_state->wakeUpPending) {
        m_state->wakeUpPending = true;
        // Posted with the lock still held: the destructor needs that lock to clear the receiver,
        // so the receiver cannot be destroyed between the check above and this call.
        QCoreApplication::postEvent(m_state->receiver, new QEvent(s_wakeUpEvent));
    }
}

Mailbox::Mailbox() : m_state(std::make_shared<Sender::State>()), m_receiver(std::make_unique<Receiver>(*this))
{
    m_state->receiver = m_receiver.get();
}

Mailbox::~Mailbox()
{
    // Destroyed after the lock is released, since letting go of what a delivery captured may run
    // code that posts again.
    std::vector<Delivery> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->receiver = nullptr;
        dropped.swap(m_state->deliveries);
    }
}

void Mailbox::deliverAll()
{
    std::vector<Delivery> arrived;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->wakeUpPending = false;
        arrived.swap(m_state->deliveries);
    }
    // Run without the lock, so a delivery may itself post; that one goes into the next batch with
    // a wake-up of its own.
    for (Delivery &delivery : arrived)
        delivery();
}

bool Mailbox::waitForDelivery(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    // Only waits: the deliveries stay queued until deliverAll() runs. Something already queued
    // returns true at once.
    return m_state->posted.wait_until(lock, deadline, [this] { return !m_state->deliveries.empty(); });
}

} // namespace platform
