/*
 * Learns how much height the window manager's frame adds and corrects a new document window for
 * it. A watcher filters the window's events and also polls, so check() runs on moves, resizes and
 * timer ticks. The first check that finds a frame stores its height for later windows, ends the
 * watcher, and moves or shrinks the window where it leaves the free area.
 */
#include "app/RZPDFDocumentWindowFraming.h"

#include "app/RZPDFDocumentWindow.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayOpening.h"

#include <QEvent>
#include <QScreen>

namespace {

int lastTitleBarHeight = 0;
// The frame usually arrives within a few tenths of a second.
constexpr int pollIntervalMs = 100;
// 50 polls of 100 ms make about 5 seconds; the tick after them deletes the watcher.
constexpr int maximumPolls = 50;

} // namespace

int RZPDFDocumentWindowFraming::knownTitleBarHeight()
{
    return lastTitleBarHeight;
}

void RZPDFDocumentWindowFraming::watch(RZPDFDocumentWindow *window)
{
    if (window)
        new RZPDFDocumentWindowFraming(window);
}

RZPDFDocumentWindowFraming::RZPDFDocumentWindowFraming(RZPDFDocumentWindow *window)
    : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    m_poll.setInterval(pollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (++m_polls > maximumPolls)
            deleteLater();
        else
            check();
    });
    if (window->isVisible())
        m_poll.start();
}

bool RZPDFDocumentWindowFraming::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.data()) {
        // Starts polling for a window that was still hidden when the watcher was made.
        if (event->type() == QEvent::Show && !m_poll.isActive())
            m_poll.start();
        else if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            check();
    }
    return QObject::eventFilter(watched, event);
}

void RZPDFDocumentWindowFraming::check()
{
    QWidget *window = m_window;
    if (!window || !window->isVisible() || window->isFullScreen() || window->isMaximized())
        return;
    // Stays 0 until the frame arrives; a frame 930 high around a window 900 high gives 30.
    const int titleBar = window->frameGeometry().height() - window->height();
    if (titleBar <= 0)
        return; // not framed yet
    lastTitleBarHeight = titleBar;
    m_poll.stop();
    // Deletion waits for the event loop, so the correction below can still run.
    deleteLater();
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.top() < free.top()) {
        window->move(window->x(), window->y() + free.top() - frame.top());
        frame = window->frameGeometry();
    }
    // A frame bottom at 1100 over a free bottom at 1050 takes 50 off the height, but never below
    // the window's minimum.
    const int overflow = frame.bottom() - free.bottom();
    if (overflow <= 0)
        return;
    window->resize(window->width(), std::max(window->minimumHeight(), window->height() - overflow));
    // The page was fitted to the taller window: fit it to the one shown.
    auto *documentWindow = qobject_cast<RZPDFDocumentWindow *>(window);
    if (RZPDFDocDisplay *view = documentWindow ? documentWindow->docDisplay() : nullptr)
        view->opening().refitAsFirstShown();
}
