#include "scan/ScanDeviceList.h"

#include "platform/WorkItem.h"

#include <QCoreApplication>
#include <QPointer>

namespace ledrin {

ScanDeviceList::ScanDeviceList(std::shared_ptr<ScanProvider> provider, QObject *parent)
    : QObject(parent), m_provider(std::move(provider))
{
    connect(&m_timer, &QTimer::timeout, this, &ScanDeviceList::refresh);
}

ScanDeviceList::~ScanDeviceList() = default;

void ScanDeviceList::start(int intervalMs)
{
    refresh();
    if (intervalMs > 0)
        m_timer.start(intervalMs);
}

void ScanDeviceList::stop()
{
    m_timer.stop();
    ++m_generation;
    m_asking = false;
}

void ScanDeviceList::refresh()
{
    // One question at a time: a slow backend never piles up rounds.
    if (m_asking || !m_provider)
        return;
    m_asking = true;
    const quint64 generation = ++m_generation;
    QPointer<ScanDeviceList> self(this);
    // Held weakly: the provider owns the road and the work waiting on it, so
    // a strong hold there would keep both for ever once the list went.
    std::weak_ptr<ScanProvider> weakProvider = m_provider;
    m_provider->run([self, weakProvider, generation] {
        const std::shared_ptr<ScanProvider> provider = weakProvider.lock();
        if (!provider)
            return;
        platform::Error error;
        const QList<ScanDeviceInfo> found = provider->devices(&error);
        const bool failed = !error.isNull();
        QMetaObject::invokeMethod(
            qApp, [self, generation, found, failed] {
                if (self)
                    self->take(generation, found, failed);
            },
            Qt::QueuedConnection);
    });
}

void ScanDeviceList::take(quint64 generation, const QList<ScanDeviceInfo> &found, bool failed)
{
    if (generation != m_generation)
        return;
    m_asking = false;
    // A failed round says nothing about the devices: the list stays.
    if (!failed) {
        QList<ScanDeviceInfo> gone, added;
        for (const ScanDeviceInfo &device : m_devices)
            if (!found.contains(device))
                gone.append(device);
        for (const ScanDeviceInfo &device : found)
            if (!m_devices.contains(device))
                added.append(device);
        m_devices = found;
        for (qsizetype i = 0; i < gone.size(); ++i)
            emit deviceRemoved(gone[i], i + 1 < gone.size());
        for (qsizetype i = 0; i < added.size(); ++i)
            emit deviceAdded(added[i], i + 1 < added.size());
    }
    emit refreshed();
}

} // namespace ledrin
