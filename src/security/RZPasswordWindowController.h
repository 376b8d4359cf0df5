#pragma once

#include <QDialog>

class RZPasswordViewController;

// The open-password sheet: a dialog around RZPasswordViewController whose
// result is the view's response (OK -1000, Cancel -1001).
class RZPasswordWindowController : public QDialog {
    Q_OBJECT
public:
    explicit RZPasswordWindowController(QWidget *parent = nullptr);
    RZPasswordViewController *contentViewController() const { return m_contentViewController; }

protected:
    // Closing the window counts as Cancel.
    void reject() override;

private:
    RZPasswordViewController *m_contentViewController = nullptr;
};
