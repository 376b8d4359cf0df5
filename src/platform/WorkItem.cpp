#include "platform/WorkItem.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace platform {

WorkItem::WorkItem(std::function<void()> block, QoS qos)
    : m_block(std::move(block)), m_qos(qos)
{
}

std::shared_ptr<WorkItem> WorkItem::create(std::function<void()> block, QoS qos)
{
    return std::make_shared<WorkItem>(std::move(block), qos);
}

void WorkItem::perform()
{
    if (!isCancelled() && m_block)
        m_block();
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> notifications;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notifications.swap(m_notifications);
    }
    for (auto &[context, callback] : notifications) {
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(callback), Qt::QueuedConnection);
    }
}

void WorkItem::notify(QObject *context, std::function<void()> callback)
{
    // A context of the main thread (a document, a view) may go there while
    // the work finishes on a worker: reached from the worker between its
    // check and the posting, it would be used after it went. The callback
    // is handed to the application object instead, which stays, and the
    // context is checked on the main thread when it is delivered.
    QCoreApplication *application = QCoreApplication::instance();
    if (context && application && context->thread() == application->thread()) {
        callback = [context = QPointer<QObject>(context), callback = std::move(callback)] {
            if (context)
                callback();
        };
        context = application;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notifications.emplace_back(QPointer<QObject>(context), std::move(callback));
}

} // namespace platform
