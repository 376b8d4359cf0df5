/*
 * Keeps the one scanner provider of the process and queues work for it on a road that is one item
 * wide. Each piece of work is wrapped in an item stored in a locked map; the item erases itself
 * once its work has returned, and destroying the provider drops the items still waiting. A second
 * lock guards the shared provider, which is made on first request unless one was set before.
 * Scanning errors get their text here too.
 */
#include "scan/ScanProvider.h"

#include "foundation/RZLocalizedString.h"
#include "scan/SaneScanProvider.h"

#include <mutex>

namespace ledrin {

namespace {

std::mutex &sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ScanProvider> &sharedSlot()
{
    static std::shared_ptr<ScanProvider> provider;
    return provider;
}

} // namespace

bool ScanDeviceInfo::isShared() const
{
    // The prefix of the device name decides, with case: "net:x" is shared, "NET:x" and "usb:x" are
    // not.
    return name.startsWith(QLatin1String("net:")) || name.startsWith(QLatin1String("airscan:"))
        || name.startsWith(QLatin1String("escl:"));
}

QString ScanDeviceInfo::label() const
{
    // Trimming copes with a missing part: vendor "A" with an empty model gives "A", and with both
    // empty the bare name is shown.
    const QString maker = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
    return maker.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(maker, name);
}

ScanProvider::ScanProvider()
    : m_road(std::make_unique<platform::WorkRoad>(QStringLiteral("scan"), 1, platform::WorkItem::QoS::UserInitiated))
{
}

ScanProvider::~ScanProvider()
{
    // Stops admitting, and the running item ends (let go within its own
    // work, the road does not wait for that work).
    m_road.reset();
    // Work left waiting never runs.
    std::map<quint64, std::shared_ptr<platform::WorkItem>> left;
    {
        // Swapped out under the lock but freed after it, so whatever the dropped work owns is not
        // destroyed while the mutex is held.
        std::lock_guard lock(m_items->mutex);
        left.swap(m_items->held);
    }
}

void ScanProvider::run(std::function<void()> work)
{
    std::shared_ptr<platform::WorkItem> item;
    {
        std::lock_guard lock(m_items->mutex);
        const quint64 key = m_items->next++;
        // The item captures its own key, so it can be erased without holding a pointer to itself,
        // which would keep it alive forever.
        item = platform::WorkItem::create(
            [key, items = std::weak_ptr<Items>(m_items), work = std::move(work)] {
                // Runs without the mutex, so the work may itself call run().
                work();
                // The road keeps the item alive until its block returns.
                if (const std::shared_ptr<Items> still = items.lock()) {
                    std::lock_guard lock(still->mutex);
                    still->held.erase(key);
                }
            });
        m_items->held.emplace(key, item);
    }
    // Enqueued once it is in the map: an item that ran earlier would find nothing to erase and
    // then stay held.
    m_road->enqueue(item);
}

std::shared_ptr<ScanProvider> ScanProvider::sharedPointer()
{
    std::lock_guard lock(sharedMutex());
    std::shared_ptr<ScanProvider> &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<SaneScanProvider>();
    return slot;
}

ScanProvider &ScanProvider::shared()
{
    // The reference is good while the slot holds this provider; callers that may outlive a
    // setShared() take sharedPointer().
    return *sharedPointer();
}

void ScanProvider::setShared(std::shared_ptr<ScanProvider> provider)
{
    std::lock_guard lock(sharedMutex());
    // Setting null makes the next request build the SANE provider again.
    sharedSlot() = std::move(provider);
}

platform::Error ScanProvider::error(ErrorCode code, const QString &reason)
{
    QString message;
    switch (code) {
    case NoSuchDevice:
        message = RZLocalizedString(QStringLiteral("The scanner is no longer available."));
        break;
    case OpenFailed:
        message = RZLocalizedString(QStringLiteral("The scanner could not be opened."));
        break;
    case ScanFailed:
        message = RZLocalizedString(QStringLiteral("The scan failed."));
        break;
    case Cancelled:
        message = RZLocalizedString(QStringLiteral("The scan was cancelled."));
        break;
    case WriteFailed:
        message = RZLocalizedString(QStringLiteral("The scanned pages could not be stored."));
        break;
    }
    return platform::Error(KWScanErrorDomain, code, message, reason);
}

} // namespace ledrin
