#pragma once

#include "scan/ScanProvider.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
namespace ledrin {
class ScanDeviceList;
class ScanSession;
}

// Notification posted when a listed scanner goes away; user info "device":
// its name.
inline const QString kKWDidRemoveScannerDeviceNotification = QStringLiteral("KWDidRemoveDevice");

// The scanner list: rows under the headers "Devices" (attached) and
// "Shared" (over the network), added and removed as the device list
// reports them. The chosen scanner's session is opened, and its name kept
// in "KW_lastUsedDeviceName"; once a round of arrivals is complete the row
// of that name is chosen again (the last of equal names), unless
// "selectFirstScanner" is false. No other row can be chosen while a scan
// runs; a row shows when its device is busy; Eject closes the session.
// Main thread.
class KWDeviceBrowserViewController : public QWidget {
    Q_OBJECT
public:
    KWDeviceBrowserViewController(ledrin::ScanDeviceList *devices, ledrin::ScanSession *session,
                                  QWidget *parent = nullptr);
    ~KWDeviceBrowserViewController() override;

    QTreeWidget *deviceOutlineView() const { return m_outline; }
    QToolButton *ejectButton() const { return m_eject; }
    QString lastUsedDeviceName() const { return m_lastUsedDeviceName; }
    void setLastUsedDeviceName(const QString &name);
    // The chosen device's name, empty when none.
    QString selectedDeviceName() const;
    // Chooses the row of `name` (the last of equal names); false when
    // there is none or a scan refuses it.
    bool selectDevice(const QString &name);
    // Whether `item` may be chosen now.
    bool shouldSelectItem(const QTreeWidgetItem *item) const;
    // Closes the session and chooses no row.
    void ejectDevice();
    // The header row of a title ("Devices" or "Shared", localized).
    QTreeWidgetItem *headerItem(const QString &title) const;
    static QString devicesTitle();
    static QString sharedTitle();

private:
    void deviceBrowserDidAddDevice(const ledrin::ScanDeviceInfo &device, bool moreComing);
    void deviceBrowserDidRemoveDevice(const ledrin::ScanDeviceInfo &device, bool moreGoing);
    void outlineViewSelectionDidChange();
    void updateBusy();
    QTreeWidgetItem *itemForDevice(const QString &name) const;

    QPointer<ledrin::ScanDeviceList> m_devices;
    QPointer<ledrin::ScanSession> m_session;
    QTreeWidget *m_outline = nullptr;
    QToolButton *m_eject = nullptr;
    std::map<QString, QTreeWidgetItem *> m_headersByTitle;
    QString m_lastUsedDeviceName;
    QTreeWidgetItem *m_lastUsedDeviceOutlineItem = nullptr;
};
