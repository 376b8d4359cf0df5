#include "widgets/RZWindowDimming.h"

#include <QApplication>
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

void RZRepaintOnWindowChanges(QWidget *widget)
{
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, widget, [widget] { widget->update(); });
}
