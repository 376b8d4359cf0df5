#pragma once

#include "platform/WorkRoad.h"
#include "platform/Error.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

// Domain of scanning errors; codes are ScanProvider::ErrorCode.
inline const QString KWScanErrorDomain = QStringLiteral("KWScanErrorDomain");

namespace ledrin {

// A scanner as the device layer names it.
struct ScanDeviceInfo {
    QString name;   // the backend's device name, unique while the device is there
    QString vendor;
    QString model;
    QString type;
    // Reached over the network rather than attached to this computer.
    bool isShared() const;
    // What a list shows for it.
    QString label() const;
    bool operator==(const ScanDeviceInfo &other) const
    {
        return name == other.name && vendor == other.vendor && model == other.model && type == other.type;
    }
};

struct ScanSettings {
    enum class Mode { Colour, Grey, Lineart };
    Mode mode = Mode::Colour;
    int resolution = 150;
    // Millimetres from the top-left corner of the bed; empty: all of it.
    QRectF area;
    // A quick low-resolution scan of the whole bed.
    bool preview = false;
    // Pages from the document feeder until it is empty, when the device has one.
    bool feeder = false;
};

// One opened scanner. Called on the scan road (one thread at a time),
// except cancel(), which may come from any thread while a page is read.
class ScanDevice {
public:
    virtual ~ScanDevice() = default;
    virtual bool configure(const ScanSettings &settings, platform::Error *error) = 0;
    // Whether configure chose a feeder: pages come until it is empty.
    virtual bool feedsPages() const = 0;
    enum class PageResult { Page, NoMorePages, Failed };
    // Scans the next page into *page (its resolution set).
    virtual PageResult readPage(QImage *page, platform::Error *error) = 0;
    virtual void cancel() = 0;
};

// The device layer: SANE for the application, fakes for tests. Devices are
// listed and opened on the provider's own road, one work item at a time, so
// the backend is never entered from two threads at once.
class ScanProvider {
public:
    enum ErrorCode : qint64 { NoSuchDevice = 1, OpenFailed = 2, ScanFailed = 3, Cancelled = 4, WriteFailed = 5 };

    ScanProvider();
    virtual ~ScanProvider();
    virtual QList<ScanDeviceInfo> devices(platform::Error *error) = 0;
    virtual std::unique_ptr<ScanDevice> open(const QString &name, platform::Error *error) = 0;

    // Runs `work` on the provider's road, after everything handed over before.
    // Work still waiting when the provider goes never runs and is freed with
    // it; work running then ends first, unless the provider goes within that
    // work (its last hold was taken there): that work's thread then ends
    // once the work has returned. The provider owns `work` while it
    // waits, so `work` holds the provider only weakly.
    void run(std::function<void()> work);

    // The application's provider (SANE unless set); kept for the program's life.
    static ScanProvider &shared();
    static void setShared(std::shared_ptr<ScanProvider> provider);
    static std::shared_ptr<ScanProvider> sharedPointer();

    // A scanning error with a readable message.
    static platform::Error error(ErrorCode code, const QString &reason = {});

private:
    // The road holds its items only weakly; the provider holds each until it
    // has run. An item reaches them weakly to drop itself when done, since
    // the provider may have gone during its work.
    struct Items {
        std::mutex mutex;
        std::map<quint64, std::shared_ptr<platform::WorkItem>> held;
        quint64 next = 0;
    };
    std::shared_ptr<Items> m_items = std::make_shared<Items>();
    std::unique_ptr<platform::WorkRoad> m_road;
};

} // namespace ledrin
