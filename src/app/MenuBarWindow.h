#pragma once

#include <QMainWindow>

#include <functional>

namespace ledrin {

// Where the main menu lives while no document window is open: a small
// window titled with the product name that holds only the menu bar, so the
// application's commands (New, Open, Preferences, Quit, ...) stay in reach.
// Closing it asks the application to quit.
class MenuBarWindow : public QMainWindow {
    Q_OBJECT
public:
    // `onClose` runs instead of closing the window.
    explicit MenuBarWindow(std::function<void()> onClose, QWidget *parent = nullptr);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_onClose;
};

} // namespace ledrin
