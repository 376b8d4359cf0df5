#pragma once

// Runs the whole application in a copy of this test program, started with
// the private folders of one session (settings, data, runtime), and lets a
// scenario drive it from inside as a person would (keys, clicks).

#include "support/TestSupport.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace ledrintest {
// This program's copies run the application (the shared test main calls it).
int childMain(int argc, char **argv);
} // namespace ledrintest

namespace shelltest {

// What a scenario running inside the application reports back: it prints
// "key=value" lines to standard output.
struct Outcome {
    bool finished = false; // the process ended by itself in time
    int exitCode = -1;
    QString output;
    QString errors;
    QString value(const QString &key) const;
};

// One user's folders, kept across several starts of the application.
class Session {
public:
    Session();
    QString folder() const { return m_root; }
    // Starts the application with `files`, running `scenario` inside it;
    // waits up to `timeoutMs` for it to end.
    // `workingFolder` becomes the application's current folder (PWD).
    Outcome run(const QString &scenario, const QStringList &files = {}, int timeoutMs = ledrintest::hangBoundMs,
                const QString &workingFolder = {}) const;
    // Starts it and answers the running process (the caller ends it).
    QProcess *start(const QString &scenario, const QStringList &files = {}) const;

private:
    QProcessEnvironment environment(const QString &scenario) const;
    QString m_root;
};

// Scenarios are registered by name in the test files; each runs inside the
// application once its event loop is up.
using Scenario = std::function<void()>;
std::map<QString, Scenario> &scenarios();
struct RegisterScenario {
    RegisterScenario(const QString &name, Scenario scenario) { scenarios()[name] = std::move(scenario); }
};
// Scenarios that set up what the launch meets: each runs once the
// application object is made, before the launch opens its files.
std::map<QString, Scenario> &launchScenarios();
struct RegisterLaunchScenario {
    RegisterLaunchScenario(const QString &name, Scenario scenario) { launchScenarios()[name] = std::move(scenario); }
};

// A window manager (openbox) on the test's X server, for as long as it
// lives; it is up once it has announced itself on the screen.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool running() const { return m_running && m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
    bool m_running = false;
};

// --- Inside the application ------------------------------------------------------
// Prints "key=value" for the parent test.
void report(const QString &key, const QString &value);
// Waits for a visible top-level window of type T.
template <class T> T *waitForWindow(int timeoutMs = ledrintest::hangBoundMs);
QWidget *waitForWindowWhere(const std::function<bool(QWidget *)> &match, int timeoutMs = ledrintest::hangBoundMs);
// Triggers the menu item titled `title` (without its mnemonic mark) or
// sending that command ("doReadMe:"), as a person choosing it; false when
// there is no such enabled item.
bool chooseMenuItem(const QString &title);
// Types `text` into `field` in place of what it held, then Return.
void typeInto(QWidget *field, const QString &text);
// Brings `window` to the front and types the key into it.
void press(QWidget *window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types `title` into the Document Info pane of the first document's window
// and reports "edited=1" when the document then has unsaved changes.
void editDocumentTitle(const QString &title);

} // namespace shelltest

#include <QWidget>

template <class T> T *shelltest::waitForWindow(int timeoutMs)
{
    return qobject_cast<T *>(
        waitForWindowWhere([](QWidget *w) { return qobject_cast<T *>(w) != nullptr; }, timeoutMs));
}
