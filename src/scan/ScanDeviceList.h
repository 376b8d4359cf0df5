#pragma once

#include "scan/ScanProvider.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace ledrin {

// The scanners the provider reaches, asked for on the provider's road every
// few seconds and compared with the last answer: what appeared and what
// went is announced on the main thread, the last of a round with
// `more` false. Main thread.
class ScanDeviceList : public QObject {
    Q_OBJECT
public:
    explicit ScanDeviceList(std::shared_ptr<ScanProvider> provider, QObject *parent = nullptr);
    ~ScanDeviceList() override;

    // Asks now, then every `intervalMs` (0: only when asked).
    void start(int intervalMs = 5000);
    void stop();
    // One more round now.
    void refresh();
    QList<ScanDeviceInfo> devices() const { return m_devices; }

signals:
    void deviceAdded(const ScanDeviceInfo &device, bool moreComing);
    void deviceRemoved(const ScanDeviceInfo &device, bool moreGoing);
    // After every round, changed or not.
    void refreshed();

private:
    void take(quint64 generation, const QList<ScanDeviceInfo> &found, bool failed);

    std::shared_ptr<ScanProvider> m_provider;
    QList<ScanDeviceInfo> m_devices;
    QTimer m_timer;
    quint64 m_generation = 0;
    bool m_asking = false;
};

} // namespace ledrin
