#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class RZPDFDocumentWindow;

// Window managers add their frame (the title bar) only after a window is
// shown, so the first size of a document window cannot allow for it. This
// keeps the last title bar height seen, for the next first size, and pulls
// a new window whose frame runs past the desktop's free area back onto it,
// once, fitting its page again as the first layout did.
class RZPDFDocumentWindowFraming : public QObject {
    Q_OBJECT
public:
    // The title bar height of the last framed document window; 0 before any.
    static int knownTitleBarHeight();
    // Watches `window` from its showing until its frame is known, for a few
    // seconds at most; the watcher goes with the window.
    static void watch(RZPDFDocumentWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RZPDFDocumentWindowFraming(RZPDFDocumentWindow *window);
    void check();

    // Held as a plain widget: events reach the filter while the window is
    // being destroyed, when it is no longer a document window.
    QPointer<QWidget> m_window;
    QTimer m_poll;
    int m_polls = 0;
};
