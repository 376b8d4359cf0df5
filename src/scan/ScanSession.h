#pragma once

#include "scan/ScanProvider.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace ledrin {

// The session with the chosen scanner: opening it, scans (every page of a
// feeder, or one), previews, and closing. Work runs on the provider's road;
// states and results come back on the main thread. The busy flag is the
// time the device warms up (opening) or scans. Main thread.
class ScanSession : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Opening, Ready, Scanning };

    explicit ScanSession(std::shared_ptr<ScanProvider> provider, QObject *parent = nullptr);
    ~ScanSession() override;

    State state() const { return m_state; }
    QString deviceName() const { return m_deviceName; }
    bool isBusy() const { return m_state == State::Opening || m_state == State::Scanning; }
    bool isScanning() const { return m_state == State::Scanning; }
    bool hasOpenSession() const { return m_state != State::Closed; }

    // Closes any session first; empty: none.
    void openDevice(const QString &name);
    void close();
    // False while a scan runs or without an open (or opening) session.
    bool scan(const ScanSettings &settings);
    void cancelScan();

signals:
    void stateChanged(ScanSession::State state);
    void openFailed(const platform::Error &error);
    // Each page as it arrives.
    void pageScanned(const QImage &page);
    // The end of a scan: every page read, and the error that ended it early
    // (a null error when it ran to the end).
    void scanFinished(const QList<QImage> &pages, const platform::Error &error, bool preview);

private:
    struct Shared;
    void setState(State state);

    std::shared_ptr<ScanProvider> m_provider;
    std::shared_ptr<Shared> m_shared;
    State m_state = State::Closed;
    QString m_deviceName;
    quint64 m_generation = 0;
};

} // namespace ledrin
