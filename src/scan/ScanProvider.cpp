#include "scan/ScanProvider.h"

#include "foundation/RZLocalizedString.h"
#include "scan/SaneScanProvider.h"

#include <mutex>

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
    return name.startsWith(QLatin1String("net:")) || name.startsWith(QLatin1String("airscan:"))
        || name.startsWith(QLatin1String("escl:"));
}

QString ScanDeviceInfo::label() const
{
    const QString maker = QStringList{vendor, model}.join(QLatin1Char(' ')).trimmed();
    return maker.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(maker, name);
}

ScanProvider::ScanProvider() : m_road(QStringLiteral("scan"), 1, platform::WorkItem::QoS::UserInitiated) {}

ScanProvider::~ScanProvider() = default;

void ScanProvider::run(std::function<void()> work)
{
    // The road holds its items only weakly: each holds itself until it has
    // run (the road keeps it alive while it runs).
    auto self = std::make_shared<std::shared_ptr<platform::WorkItem>>();
    *self = platform::WorkItem::create([work = std::move(work), self] {
        work();
        self->reset();
    });
    m_road.enqueue(*self);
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
    return *sharedPointer();
}

void ScanProvider::setShared(std::shared_ptr<ScanProvider> provider)
{
    std::lock_guard lock(sharedMutex());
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
