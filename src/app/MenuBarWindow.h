#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;
class QListWidget;
class RZPDFDocumentController;

namespace ledrin {

// Where the main menu lives while no document window is open: a small
// window titled with the product name that holds the menu bar, so the
// application's commands (New, Open, Preferences, Quit, ...) stay in reach,
// and shows what a user can do from there: open a file, start a new one,
// or reopen one of the recent files. Closing it asks the application to
// quit.
class MenuBarWindow : public QMainWindow {
    Q_OBJECT
public:
    // `onClose` runs instead of closing the window; `controller` lists the
    // recent files and opens them.
    explicit MenuBarWindow(std::function<void()> onClose, RZPDFDocumentController *controller = nullptr,
                           QWidget *parent = nullptr);

    QListWidget *recentList() const { return m_recent; }
    // Lists the recent files again (done each time the window shows).
    void reloadRecentFiles();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_onClose;
    QPointer<RZPDFDocumentController> m_controller;
    QLabel *m_recentTitle = nullptr;
    QListWidget *m_recent = nullptr;
};

} // namespace ledrin
