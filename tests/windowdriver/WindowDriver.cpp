// Loaded into the application (LD_PRELOAD) by a window test. Once a document
// window is on the screen it takes the steps named in LEDRIN_DRIVE, comma
// separated, one after the other: "command=Class" chooses the menu item that
// sends the command and waits until a widget of that class (or object name)
// is shown; "=Class" only waits for it. A modal window that then stands in the way (a sheet, a panel, a
// dialog) is closed again, as a person answers it; the others stay open.
// What happened goes, a line each, to the file named in LEDRIN_DRIVE_REPORT:
// "shown=Class" or "missing=command", and "ready" once the document window
// is in front again. It uses Qt alone: it touches only what a person
// touches.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace {

// How long one step waits for its window before it is reported missing: a
// guard against a window that never comes, never a measure.
constexpr int stepBoundMs = 120000;
constexpr int pollMs = 50;

class WindowDriver : public QObject {
public:
    WindowDriver(QStringList steps, QString report)
        : QObject(qApp), m_steps(std::move(steps)), m_report(std::move(report))
    {
        m_poll.setInterval(pollMs);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start();
    }

private:
    static QWidget *shown(const QString &name)
    {
        for (QWidget *w : QApplication::allWidgets())
            if (w->isVisible() && (QLatin1String(w->metaObject()->className()) == name || w->objectName() == name))
                return w;
        return nullptr;
    }

    static QAction *item(const QString &command)
    {
        for (QWidget *w : QApplication::allWidgets()) {
            auto *menu = qobject_cast<QMenu *>(w);
            if (!menu)
                continue;
            // Menus bring their items up to date as they open.
            emit menu->aboutToShow();
            for (QAction *action : menu->actions())
                if (action->property("rzSelector").toString() == command && action->isEnabled())
                    return action;
        }
        return nullptr;
    }

    void write(const QString &line)
    {
        QFile file(m_report);
        if (file.open(QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }

    // Whether the current step has waited past its bound (counted in polls).
    bool waitedTooLong() { return (m_waited += pollMs) > stepBoundMs; }

    void nextStep()
    {
        m_step.clear();
        m_waitingFor.clear();
        m_waited = 0;
    }

    void poll()
    {
        if (!m_document) {
            m_document = shown(QStringLiteral("RZPDFDocumentWindow"));
            return;
        }
        if (!m_waitingFor.isEmpty() && shown(m_waitingFor)) {
            write(QStringLiteral("shown=") + m_waitingFor);
            nextStep();
            return;
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // A person answers what stands in the way before going on.
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
            return;
        }
        if (!m_waitingFor.isEmpty()) {
            if (waitedTooLong()) {
                write(QStringLiteral("missing=") + m_waitingFor);
                nextStep();
            }
            return;
        }
        // Each command is chosen with the document window in front, as the
        // menus of that window send it.
        if (QApplication::activeWindow() != m_document && !waitedTooLong()) {
            m_document->raise();
            m_document->activateWindow();
            return;
        }
        if (m_step.isEmpty()) {
            if (m_steps.isEmpty()) {
                m_poll.stop();
                write(QStringLiteral("ready"));
                return;
            }
            m_step = m_steps.takeFirst();
            m_waited = 0;
        }
        const QString command = m_step.section(QLatin1Char('='), 0, 0);
        if (command.isEmpty()) {
            // A window the launch opens.
            m_waitingFor = m_step.section(QLatin1Char('='), 1);
            return;
        }
        QAction *action = item(command);
        if (!action) {
            // The menus are filled after the first frame.
            if (waitedTooLong()) {
                write(QStringLiteral("missing=") + command);
                nextStep();
            }
            return;
        }
        m_waitingFor = m_step.section(QLatin1Char('='), 1);
        m_waited = 0;
        // From the event loop, as a click would: a modal window it opens runs
        // its own loop, in which this driver goes on.
        QTimer::singleShot(0, action, &QAction::trigger);
    }

    QTimer m_poll;
    QStringList m_steps;
    QString m_report;
    QPointer<QWidget> m_document;
    QString m_step;
    QString m_waitingFor;
    int m_waited = 0;
};

void startDriver()
{
    const QString steps = qEnvironmentVariable("LEDRIN_DRIVE");
    if (steps.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QString report = qEnvironmentVariable("LEDRIN_DRIVE_REPORT");
    // Once the application's event loop runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [steps, report] { new WindowDriver(steps.split(QLatin1Char(','), Qt::SkipEmptyParts), report); },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
