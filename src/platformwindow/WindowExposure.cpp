#include "platformwindow/WindowExposure.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {

// Watches one window until it is exposed, then hands the work to the event
// loop (the window draws while its expose is handled) and goes.
class ExposureWatcher : public QObject {
public:
    ExposureWatcher(QWidget *window, std::function<void()> then)
        : QObject(window), m_window(window), m_then(std::move(then))
    {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed() && m_then) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, m_window, std::move(m_then));
            m_then = {};
            deleteLater();
        }
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_then;
};

} // namespace

void WindowExposure::whenExposed(QWidget *window, std::function<void()> then)
{
    if (!window || !then)
        return;
    const QWindow *handle = window->windowHandle();
    if (!handle || !window->isVisible() || handle->isExposed()) {
        then();
        return;
    }
    new ExposureWatcher(window, std::move(then));
}

} // namespace platform
