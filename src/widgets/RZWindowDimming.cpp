#include "widgets/RZWindowDimming.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> &aboutToBeActive()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

void RZSetWindowAboutToBeActive(QWidget *window)
{
    aboutToBeActive() = window;
}

bool RZIsWindowAboutToBeActive(const QWidget *window)
{
    if (!window || aboutToBeActive() != window)
        return false;
    if (QApplication::activeWindow()) {
        aboutToBeActive() = nullptr;
        return false;
    }
    return true;
}

bool RZIsWindowDimmed(const QWidget *widget)
{
    static QPointer<QWidget> lastWorkWindow;
    const QWidget *window = widget->window();
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return !RZIsWindowAboutToBeActive(window);
    const bool panel = active->windowType() == Qt::Tool;
    if (!panel)
        lastWorkWindow = active;
    if (active == window || window->windowType() == Qt::Tool)
        return false;
    // A window's own child windows stand for it.
    for (const QWidget *w = active->parentWidget(); w; w = w->parentWidget())
        if (w->window() == window)
            return false;
    return !(panel && lastWorkWindow == window);
}

namespace {

// Remembers whether the widget was last painted dimmed, so that a change
// of window that leaves its look as drawn (a window activated after it was
// drawn as the one about to be) repaints nothing.
class DimmingWatch : public QObject {
public:
    explicit DimmingWatch(QWidget *widget) : QObject(widget), m_widget(widget)
    {
        widget->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
            if (m_drawn < 0 || m_drawn != int(RZIsWindowDimmed(m_widget)))
                m_widget->update();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The look the paint about to run uses.
        if (watched == m_widget && event->type() == QEvent::Paint)
            m_drawn = int(RZIsWindowDimmed(m_widget));
        return false;
    }

private:
    QWidget *m_widget;
    int m_drawn = -1;
};

} // namespace

void RZRepaintOnWindowChanges(QWidget *widget)
{
    new DimmingWatch(widget);
}
