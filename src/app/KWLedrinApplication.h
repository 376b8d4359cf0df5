#pragma once

#include "app/MainMenu.h"

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KWAppDelegate;
class RZMainMenuDelegate;
class RZPDFDocumentController;

namespace ledrin {
class LaunchWarmUp;
class MainMenuFiller;
class MenuBarWindow;
class SingleInstance;
}

namespace platform {
class TerminationSignals;
}

namespace platform {
class Document;
}

// The application object: drives the launch (hand-over to a running
// instance, the main interface, the delegate's launch steps, the files
// given on the command line), the event loop and quitting, and keeps the
// password of the last scripted open until a document takes it.
class KWLedrinApplication : public QApplication {
    Q_OBJECT
public:
    KWLedrinApplication(int &argc, char **argv);
    ~KWLedrinApplication() override;

    static KWLedrinApplication *instance();

    // The whole life of the application; returns the exit code. Every
    // argument is a file to open.
    int run();

    // What the main interface file makes: the document controller, the
    // application delegate, the main-menu delegate and the main menu.
    void loadMainInterface();
    KWAppDelegate *delegate() const;
    RZPDFDocumentController *documentController() const;
    RZMainMenuDelegate *mainMenuDelegate() const;

    // The Quit command: documents that autosave keep their changes (and
    // come back at the next launch); any other document with unsaved
    // changes is asked about first; any answer of Cancel keeps the
    // application running.
    void terminate();
    // The system asked the application to end (SIGTERM, SIGINT, SIGHUP):
    // every document keeps its changes as its autosave would, nothing is
    // asked, and the application ends once the work under way is done.
    void terminateForSignal();
    // The user started the application again without files: show it, and
    // the Open panel when no document window is open.
    void reopen();

    // The password given with the last scripted open, empty when the script
    // gave none. It is handed out once (taking it clears it; nothing when no
    // scripted open is waiting) and is never logged or shown.
    void setPasswordFromOpenScriptCommand(const QString &password);
    std::optional<QString> takePasswordFromOpenScriptCommand();
    bool hasPasswordFromOpenScriptCommand() const { return m_password.has_value(); }

private:
    // The scripting bus starts after the first frame, or this long after
    // the launch when no window shows by then.
    static constexpr int ScriptingAtLatestMs = 2000;

    void startScriptingAfterFirstFrame();
    void startScripting();
    // What the main menu's items wait for: their outlets, validation and
    // the delegate's edits.
    void mainMenuFilled();
    void updateMenuBarWindow();
    void endEventLoop();
    bool hasDocumentWindow() const;

    QPointer<RZPDFDocumentController> m_documentController;
    QPointer<KWAppDelegate> m_delegate;
    QPointer<RZMainMenuDelegate> m_mainMenuDelegate;
    ledrin::MenuBarWindow *m_menuBarWindow = nullptr;
    ledrin::MainMenu m_mainMenu;
    ledrin::MainMenuFiller *m_mainMenuFiller = nullptr;
    std::unique_ptr<ledrin::LaunchWarmUp> m_launchWarmUp;
    ledrin::SingleInstance *m_singleInstance = nullptr;
    platform::TerminationSignals *m_signals = nullptr;
    std::optional<QString> m_password;
    bool m_terminating = false;
    bool m_signalled = false;
    bool m_scriptingStarted = false;
};
