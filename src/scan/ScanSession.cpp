/*
 * Drives one scanner from the main thread while the slow device calls run on the provider's road.
 * Opening, scanning and closing are each queued there as work that holds the shared part strongly
 * and the session weakly, so a session may go while its work is pending. Results are posted back
 * to the main thread, where a generation number tells whether they still belong to the current
 * session. The order of the road matters: a close queued after an open or a scan finds that work
 * finished.
 */
#include "scan/ScanSession.h"

#include "platform/WorkItem.h"
#include "scan/ScanLog.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>

namespace ledrin {

// What the road's work items and the session share: the open device, used
// only on the road, and a cancel flag any thread may set.
struct ScanSession::Shared {
    std::unique_ptr<ScanDevice> device;
    std::mutex cancelMutex; // guards `device` against cancel() from the main thread while it goes
    std::atomic<bool> cancelled{false};
};

namespace {

// Runs `function` on the main thread while the session lives; the pointer
// is only read there.
void onMain(const QPointer<ScanSession> &session, std::function<void()> function)
{
    // Posted to the application object, not to the session, because the session may be going on
    // the main thread at this very moment.
    QMetaObject::invokeMethod(qApp, [session, function = std::move(function)] {
        if (session)
            function();
    }, Qt::QueuedConnection);
}

} // namespace

ScanSession::ScanSession(std::shared_ptr<ScanProvider> provider, QObject *parent)
    : QObject(parent), m_provider(std::move(provider)), m_shared(std::make_shared<Shared>())
{
}

ScanSession::~ScanSession()
{
    // Cancelled first, as the close below waits on the road behind a running scan.
    cancelScan();
    // The device closes on the road, after whatever is running there.
    std::shared_ptr<Shared> shared = m_shared;
    // Captures just the shared part, which outlives the session until the device is closed.
    m_provider->run([shared] {
        std::lock_guard lock(shared->cancelMutex);
        shared->device.reset();
    });
}

void ScanSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void ScanSession::openDevice(const QString &name)
{
    // Choosing the same scanner again keeps its session, also while it is still opening.
    if (name == m_deviceName && m_state != State::Closed)
        return;
    close();
    if (name.isEmpty())
        return;
    m_deviceName = name;
    setState(State::Opening);
    // Marks answers of this opening. Opening A from closed gives 1; choosing B then closes (2) and
    // opens (3), so a late answer for A, carrying 1, is dropped.
    const quint64 generation = ++m_generation;
    // Held weakly, as the provider holds the work waiting on its road.
    std::weak_ptr<ScanProvider> weakProvider = m_provider;
    std::shared_ptr<Shared> shared = m_shared;
    QPointer<ScanSession> self(this);
    ScanLog(QStringLiteral("open session: %1").arg(name));
    m_provider->run([self, weakProvider, shared, name, generation] {
        const std::shared_ptr<ScanProvider> provider = weakProvider.lock();
        if (!provider)
            return;
        platform::Error error;
        // Opened before the lock is taken, which then covers no more than the hand-over. If the
        // session was closed meanwhile, the close queued behind this work frees the device.
        std::unique_ptr<ScanDevice> device = provider->open(name, &error);
        const bool opened = device != nullptr;
        {
            std::lock_guard lock(shared->cancelMutex);
            shared->device = std::move(device);
        }
        onMain(self, [self, opened, error, generation] {
            if (self->m_generation != generation)
                return;
            ScanLog(QStringLiteral("device: %1 didOpenSessionWithError: %2").arg(self->m_deviceName, error.localizedDescription()));
            if (opened) {
                self->setState(State::Ready);
            } else {
                // The name goes before the signals, so listeners to stateChanged already see no
                // device, and a slot of openFailed may call openDevice() again with the same name.
                self->m_deviceName.clear();
                self->setState(State::Closed);
                emit self->openFailed(error);
            }
        });
    });
}

void ScanSession::close()
{
    if (m_state == State::Closed)
        return;
    // Has to come before the state changes, since cancelScan() does nothing unless the state is
    // Scanning.
    cancelScan();
    ++m_generation;
    std::shared_ptr<Shared> shared = m_shared;
    m_provider->run([shared] {
        std::lock_guard lock(shared->cancelMutex);
        shared->device.reset();
    });
    ScanLog(QStringLiteral("device: %1 didCloseSession").arg(m_deviceName));
    m_deviceName.clear();
    setState(State::Closed);
}

bool ScanSession::scan(const ScanSettings &settings)
{
    if (m_state != State::Ready)
        return false;
    setState(State::Scanning);
    // Cleared before the work is queued, so a cancel that comes while the scan still waits is
    // kept. No earlier scan can lose its flag here: Ready is reached after that scan has left the
    // road.
    m_shared->cancelled.store(false);
    const quint64 generation = m_generation;
    std::shared_ptr<Shared> shared = m_shared;
    QPointer<ScanSession> self(this);
    ScanLog(QStringLiteral("scannerDeviceViewWillStartScan: %1").arg(m_deviceName));
    m_provider->run([self, shared, settings, generation] {
        QList<QImage> pages;
        platform::Error error;
        // Read without the lock, because the pointer is changed on the road alone and this is the
        // road.
        ScanDevice *device = shared->device.get();
        if (!device)
            error = ScanProvider::error(ScanProvider::NoSuchDevice);
        else if (device->configure(settings, &error)) {
            for (;;) {
                // Checked before each page, the first included, so a scan cancelled while waiting
                // never reads one.
                if (shared->cancelled.load()) {
                    error = ScanProvider::error(ScanProvider::Cancelled);
                    break;
                }
                QImage page;
                const ScanDevice::PageResult result = device->readPage(&page, &error);
                // An empty feeder and a failure both end the loop; `error` tells them apart, and
                // pages read before a failure are still delivered.
                if (result != ScanDevice::PageResult::Page)
                    break;
                pages.append(page);
                onMain(self, [self, page] { emit self->pageScanned(page); });
                if (!device->feedsPages())
                    break;
            }
        }
        const bool preview = settings.preview;
        onMain(self, [self, pages, error, generation, preview] {
            // A scan overtaken by close() ends silently: the state is Closed already and
            // scanFinished is not emitted.
            if (self->m_generation != generation)
                return;
            ScanLog(QStringLiteral("scannerDevice: %1 didCompleteScanWithError: %2 (%3 pages)")
                        .arg(self->m_deviceName, error.localizedDescription())
                        .arg(pages.size()));
            // Ready comes first, so a slot of scanFinished can start the next scan at once.
            self->setState(State::Ready);
            emit self->scanFinished(pages, error, preview);
        });
    });
    return true;
}

void ScanSession::cancelScan()
{
    if (m_state != State::Scanning)
        return;
    // The flag stops the loop between pages and the device call interrupts the page being read.
    // The lock keeps the device alive during that call; readPage() runs without it, so this does
    // not wait for the page.
    m_shared->cancelled.store(true);
    std::lock_guard lock(m_shared->cancelMutex);
    if (m_shared->device)
        m_shared->device->cancel();
}

} // namespace ledrin
