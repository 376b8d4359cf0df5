#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

namespace platform {

// A block of background work that can be cancelled and observed. Owners hold
// it with a shared_ptr until it has run; queues may hold it only weakly.
class WorkItem {
public:
    enum class QoS { Background, Utility, Default, UserInitiated };

    explicit WorkItem(std::function<void()> block, QoS qos = QoS::Default);
    static std::shared_ptr<WorkItem> create(std::function<void()> block, QoS qos = QoS::Default);

    QoS qos() const { return m_qos; }

    // Runs the block unless cancelled, then the completion notifications.
    void perform();
    // Marks the item cancelled: not yet started, it never runs its block;
    // running, its block sees isCancelled() at its next check.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // Calls `callback` on the thread of `context` (the main thread for
    // application objects) after the block has run; nothing when the context
    // is gone by then or the item never ran.
    void notify(QObject *context, std::function<void()> callback);

private:
    std::function<void()> m_block;
    QoS m_qos;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_mutex;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_notifications;
};

} // namespace platform
