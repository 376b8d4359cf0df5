/*
 * Runs the application as a child process for the tests and drives it from inside. A Session
 * starts this same executable with a scenario's name in LEDRIN_TEST_CHILD and folders of its own;
 * childMain() looks the name up in the two registries and runs what it finds there. The scenario
 * finds windows, presses keys and chooses menu items in its own process, and report() prints
 * key=value lines. Back in the test, Outcome::value() reads these from the collected output.
 * WindowManager runs openbox beside the sessions for tests that need framed or stacked windows.
 */
#include "ShellSession.h"

#include "app/KWAppDelegate.h"
#include "app/KWDocInfoPane.h"
#include "app/KWLedrinApplication.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocumentReading.h"
#include "platform/ActionInfo.h"
#include "platform/Document.h"
#include "platform/WorkRoad.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace shelltest {

// Gives the last value reported for the key: after "closed=0" and "closed=1" it is "1". A key that
// was not reported gives an empty string.
QString Outcome::value(const QString &key) const
{
    // The equals sign belongs to the prefix, so that "attachmentPreview" does not match the line
    // "attachmentPreviewHidden=1".
    const QString prefix = key + QLatin1Char('=');
    QString found;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            found = line.mid(prefix.size());
    }
    return found;
}

Session::Session() : m_root(ledrintest::makeTempDir(QStringLiteral("session")))
{
    for (const char *sub : {"runtime", "config", "data", "cache"})
        QDir(m_root).mkpath(QString::fromLatin1(sub));
    // The XDG specification wants the runtime folder open to its owner alone, and Qt checks its
    // permissions.
    QFile::setPermissions(m_root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment Session::environment(const QString &scenario) const
{
    // Starts from the test's own environment, so the child finds the same display; only the
    // scenario and the folders are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LEDRIN_TEST_CHILD"), scenario);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    return env;
}

// Returns while the child still runs, for tests that need two starts at once. The process has no
// parent: the caller owns it and must delete it.
QProcess *Session::start(const QString &scenario, const QStringList &files) const
{
    auto *p = new QProcess;
    p->setProcessEnvironment(environment(scenario));
    p->start(QCoreApplication::applicationFilePath(), files);
    p->waitForStarted(ledrintest::hangBoundMs);
    return p;
}

Outcome Session::run(const QString &scenario, const QStringList &files, int timeoutMs,
                     const QString &workingFolder) const
{
    QProcess p;
    QProcessEnvironment env = environment(scenario);
    if (!workingFolder.isEmpty()) {
        p.setWorkingDirectory(workingFolder);
        // Changing the process's folder leaves PWD as inherited, so it is set as well and the two
        // agree.
        env.insert(QStringLiteral("PWD"), workingFolder);
    }
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), files);
    Outcome outcome;
    outcome.finished = p.waitForFinished(timeoutMs);
    // Killed and waited for, so that no child outlives the call and what it printed so far can
    // still be read. The outcome stays unfinished.
    if (!outcome.finished) {
        p.kill();
        p.waitForFinished(ledrintest::hangBoundMs);
    }
    outcome.exitCode = p.exitCode();
    outcome.output = QString::fromUtf8(p.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(p.readAllStandardError());
    return outcome;
}

namespace {

// The window that a window manager names on the root window as its own,
// while that window exists; empty otherwise.
QString announcedManager()
{
    const QString xprop = ledrintest::requiredTool(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        return {};
    // A timeout, a failing exit and no output all give an empty answer; xprop fails this way for a
    // window that is gone.
    const auto run = [&xprop](const QStringList &arguments) {
        QProcess p;
        p.start(xprop, arguments);
        if (!p.waitForFinished(ledrintest::hangBoundMs) || p.exitCode() != 0)
            return QByteArray();
        return p.readAllStandardOutput();
    };
    const QByteArray told = run({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    // An answer ending in "window id # 0x60000a" gives "0x60000a": the two characters skipped
    // below are "# ". Without the property there is no such mark.
    const qsizetype at = told.indexOf("# 0x");
    if (at < 0)
        return {};
    // An earlier manager's announcement outlives it: its window must be there.
    const QString id = QString::fromLatin1(told.mid(at + 2).trimmed());
    return run({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_NAME")}).isEmpty() ? QString() : id;
}

} // namespace

WindowManager::WindowManager()
{
    const QString openbox = ledrintest::requiredTool(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        return;
    // Taken before the start, so that an announcement already there is not mistaken for the one of
    // the openbox started here.
    const QString before = announcedManager();
    m_process.start(openbox, {QStringLiteral("--sm-disable")});
    m_running = m_process.waitForStarted(ledrintest::hangBoundMs)
        && ledrintest::waitUntil([&] {
               const QString now = announcedManager();
               // Also ends when openbox exits early, which saves waiting out the whole limit; the
               // state is therefore checked once more after the wait.
               return m_process.state() != QProcess::Running || (!now.isEmpty() && now != before);
           })
        && m_process.state() == QProcess::Running;
}

WindowManager::~WindowManager()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asked to end first, and killed only if it does not within the limit.
    m_process.terminate();
    if (!m_process.waitForFinished(ledrintest::hangBoundMs))
        m_process.kill();
}

std::map<QString, Scenario> &scenarios()
{
    // Made at the first call, so registering objects in other test files can use it whatever order
    // their statics are initialised in.
    static std::map<QString, Scenario> all;
    return all;
}

// Scenarios called directly, before app.run(); those in scenarios() wait for the event loop.
std::map<QString, Scenario> &launchScenarios()
{
    static std::map<QString, Scenario> all;
    return all;
}

void report(const QString &key, const QString &value)
{
    std::printf("%s=%s\n", qPrintable(key), qPrintable(value));
    // Output to a pipe is held back in a buffer, and a test may wait for a line while the child is
    // still running.
    std::fflush(stdout);
}

// Keeps the application's events going between polls and returns null once the time is up. The
// condition is tried before any waiting, so a limit of 1 ms serves as a quick look at what is on
// screen.
QWidget *waitForWindowWhere(const std::function<bool(QWidget *)> &match, int timeoutMs)
{
    QWidget *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && match(w)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Takes a title or a selector, such as "Document Info" or "toolEdit:", and triggers the first
// enabled item that fits. A disabled match is passed over and the search goes on; false means
// nothing was triggered.
bool chooseMenuItem(const QString &title)
{
    for (QWidget *w : QApplication::allWidgets()) {
        auto *menu = qobject_cast<QMenu *>(w);
        if (!menu)
            continue;
        emit menu->aboutToShow(); // menus check their items as they open
        for (QAction *action : menu->actions()) {
            // The ampersand only marks the mnemonic: "&Open" is compared as "Open". The text is a
            // copy, so the item keeps its own.
            const bool named = action->text().remove(QLatin1Char('&')) == title || platform::actionSelector(action) == title;
            if (named && action->isEnabled()) {
                action->trigger();
                return true;
            }
        }
    }
    return false;
}

void typeInto(QWidget *field, const QString &text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    // Selects the old text so that the typing replaces it; with "100" in the field, "121" would
    // otherwise be added to it. Return then enters the value.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

void press(QWidget *window, int key, Qt::KeyboardModifiers modifiers)
{
    // Shortcuts are looked for in the active window, so the window is brought forward and waited
    // for before the key is sent.
    window->raise();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
    QTest::keyClick(window, Qt::Key(key), modifiers);
}

// Reports "edited" only if the pane came up; on an early return the key is missing and reads as
// empty.
void editDocumentTitle(const QString &title)
{
    if (!waitForWindow<RZPDFDocumentWindow>() || !chooseMenuItem(QStringLiteral("Document Info")))
        return;
    KWDocInfoPane *pane = KWAppDelegate::sharedDelegate()->docInfoView();
    if (!pane || !QTest::qWaitFor([pane] { return pane->isVisible(); }, ledrintest::hangBoundMs))
        return;
    QLineEdit *field = pane->findChildren<QLineEdit *>().value(0);
    pane->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(pane->window(), ledrintest::hangBoundMs);
    typeInto(field, title);
    platform::Document *document = RZPDFDocumentController::sharedController()->documents().value(0);
    // With no document open, "0" is reported.
    report(QStringLiteral("edited"), document && document->isDocumentEdited() ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace shelltest

// The copy of this program that is the application.
int ledrintest::childMain(int argc, char **argv)
{
    KWLedrinApplication app(argc, argv);
    // The sessions' files live under the temporary folder, which otherwise
    // counts as handed over by other programs and opens them untitled.
    RZPDFDocumentReading::setHandedOverFolders({});
    const QString name = qEnvironmentVariable("LEDRIN_TEST_CHILD");
    const auto it = shelltest::scenarios().find(name);
    const auto launch = shelltest::launchScenarios().find(name);
    // A name may stand in either registry or in both. One in neither ends with status 2 and a
    // message, before the application runs.
    if (it == shelltest::scenarios().end() && launch == shelltest::launchScenarios().end()) {
        std::fprintf(stderr, "no scenario %s\n", qPrintable(name));
        return 2;
    }
    if (launch != shelltest::launchScenarios().end())
        launch->second();
    // Queued, not called: it runs once app.run() handles events, so the scenario meets a running
    // application.
    if (it != shelltest::scenarios().end())
        QTimer::singleShot(0, &app, it->second);
    const int code = app.run();
    // As main() ends it: background work is waited for while the
    // application is there.
    platform::WorkRoad::stopAll();
    return code;
}
