#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QTemporaryDir;
class KWDeviceBrowserViewController;
class KWScannerDeviceViewController;
class KWScanPanel;
class RZPDFDocument;
namespace ledrin {
class ScanDeviceList;
class ScanProvider;
class ScanSession;
}

// The scanner window: the scanner list beside the scan panel. Each scan is
// written to a file in a folder of the window's own (removed with it), then
// read into the active document or a new one. A scan that fails part way
// keeps the pages it read and says what went wrong. `done` is called once
// when the window closes (it is deleted then). Main thread.
class KWScanWindowController : public QWidget {
    Q_OBJECT
public:
    KWScanWindowController(std::shared_ptr<ledrin::ScanProvider> provider, std::function<void()> done,
                           QWidget *parent = nullptr);
    ~KWScanWindowController() override;

    // The application's scanner window over SANE.
    static QWidget *makeScanWindow(std::function<void()> done);

    KWDeviceBrowserViewController *deviceBrowser() const { return m_browser; }
    KWScanPanel *scanPanel() const { return m_panel; }
    KWScannerDeviceViewController *scannerDeviceViewController() const { return m_scanned; }
    ledrin::ScanSession *session() const { return m_session; }
    ledrin::ScanDeviceList *deviceList() const { return m_devices; }
    // Where scans are written while the window is open.
    QString scratchFolder() const;

    // Writes `pages` as one TIFF file in the scratch folder; empty on failure.
    QString writeScanFile(const QList<QImage> &pages, platform::Error *error);

signals:
    // A scan was handled: the document that got its pages (null when
    // none), and what went wrong (null when nothing).
    void scanHandled(RZPDFDocument *document, const platform::Error &error);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void startScan(bool preview);
    void scanDidFinish(const QList<QImage> &pages, const platform::Error &error, bool preview);

    std::shared_ptr<ledrin::ScanProvider> m_provider;
    std::function<void()> m_done;
    std::unique_ptr<QTemporaryDir> m_scratch;
    ledrin::ScanDeviceList *m_devices = nullptr;
    ledrin::ScanSession *m_session = nullptr;
    KWDeviceBrowserViewController *m_browser = nullptr;
    KWScanPanel *m_panel = nullptr;
    KWScannerDeviceViewController *m_scanned = nullptr;
    int m_scanCount = 0;
};
