#pragma once

#include <QDialog>

#include <functional>

class RZPasswordViewController;

// The open-password sheet: a dialog around RZPasswordViewController whose
// result is the view's response (OK -1000, Cancel -1001).
class RZPasswordWindowController : public QDialog {
    Q_OBJECT
public:
    explicit RZPasswordWindowController(QWidget *parent = nullptr);
    RZPasswordViewController *contentViewController() const { return m_contentViewController; }

    // The sheet of `window`, made the first time: every try at a document's
    // password shows the same one.
    static RZPasswordWindowController *sheetForWindow(QWidget *window);
    // Shows the sheet window-modal on its window; `completion` gets the
    // response once it closed. The sheet stays for the next try.
    void beginSheet(std::function<void(int)> completion);

protected:
    // Closing the window counts as Cancel.
    void reject() override;

private:
    RZPasswordViewController *m_contentViewController = nullptr;
    std::function<void(int)> m_completion;
};
