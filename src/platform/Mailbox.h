#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace platform {

// Brings the results of background work to the main thread. Workers post a
// delivery through a Sender; the main thread runs every delivery there is,
// in the order posted, one wake-up per batch. Deliveries cross under a plain
// lock rather than inside posted events, so the hand-over is plain to every
// thread checker too.
//
// The mailbox belongs to the main thread. Senders may outlive it: once it
// is gone, what they post is dropped (on the posting thread, so a delivery
// should capture only values and weak or shared pointers to objects that
// may be let go of anywhere).
class Mailbox {
public:
    using Delivery = std::function<void()>;

    class Sender {
    public:
        Sender() = default;
        // Any thread.
        void post(Delivery delivery) const;

    private:
        friend class Mailbox;
        struct State;
        explicit Sender(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    // Main thread.
    Mailbox();
    // Drops what is still on its way.
    ~Mailbox();
    Mailbox(const Mailbox &) = delete;
    Mailbox &operator=(const Mailbox &) = delete;

    Sender sender() const { return Sender(m_state); }
    // Runs what has arrived now, without waiting for the wake-up.
    void deliverAll();
    // Blocks until something has arrived or the deadline has passed; false
    // when nothing came. For the one bounded wait of a paint (see the
    // document view); nothing else may hold the main thread for a worker.
    bool waitForDelivery(std::chrono::steady_clock::time_point deadline);

private:
    std::shared_ptr<Sender::State> m_state;
    std::unique_ptr<QObject> m_receiver;
};

} // namespace platform
