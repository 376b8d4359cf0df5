#include "app/KWLedrinApplication.h"
#include "scripting/RZScriptingBus.h"

#include "app/CompositionRoot.h"
#include "app/KWAppDelegate.h"
#include "app/RZApplicationStyle.h"
#include "foundation/KWAppName.h"
#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "app/MainMenu.h"
#include "app/MainMenuFiller.h"
#include "app/MenuBarWindow.h"
#include "platform/ClipboardAnswers.h"
#include "app/RZMainMenuDelegate.h"
#include "app/RZPDFDocumentController.h"
#include "app/LaunchWarmUp.h"
#include "app/SingleInstance.h"
#include "model/RZPDFDocument.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/Document.h"
#include "platform/TerminationSignals.h"
#include "platformwindow/DocumentWindows.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

using ledrin::CompositionRoot;
using ledrin::LaunchWarmUp;
using ledrin::MainMenu;
using ledrin::MainMenuFiller;
using ledrin::MenuBarWindow;
using ledrin::SingleInstance;

namespace {

// The Open Recent submenu, filled each time it opens.
void fillRecentMenu(QMenu *menu, RZPDFDocumentController *controller)
{
    menu->clear();
    if (!controller)
        return;
    for (const QUrl &url : controller->recentDocumentUrls()) {
        QAction *item = menu->addAction(url.fileName().replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setToolTip(url.toLocalFile());
        QObject::connect(item, &QAction::triggered, controller, [controller, url] {
            controller->openDocument(url, true);
        });
    }
    menu->addSeparator();
    menu->addAction(platform::CommandDispatcher::instance().makeAction(
        MainMenu::title(QStringLiteral("Clear Menu")), QStringLiteral("clearRecentDocuments:"), menu));
}

} // namespace

KWLedrinApplication::KWLedrinApplication(int &argc, char **argv)
    : QApplication(argc, argv), m_launchWarmUp(std::make_unique<LaunchWarmUp>())
{
    setStyle(new RZApplicationStyle);
    setApplicationName(QStringLiteral("ledrinpro"));
    // Window titles and alerts name the product, not the executable.
    setApplicationDisplayName(KWAppNameAppName);
    // The application lives on without windows, as the Open panel or a
    // document may be the only window for a while.
    setQuitOnLastWindowClosed(false);
}

KWLedrinApplication::~KWLedrinApplication()
{
    // Everything that holds a window goes here, while the application is
    // whole: QApplication's own destructor takes the windows' native
    // handles, and a widget deleted after it finds them gone. The windows
    // closed at quit first, then each owner before what its windows show.
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_menuBarWindow;
    m_menuBarWindow = nullptr;
    delete m_documentController.data();
    platform::CommandDispatcher::instance().setApplicationDelegate(nullptr);
    delete m_delegate.data();
    delete m_mainMenuDelegate.data();
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KWLedrinApplication *KWLedrinApplication::instance()
{
    return qobject_cast<KWLedrinApplication *>(QCoreApplication::instance());
}

KWAppDelegate *KWLedrinApplication::delegate() const
{
    return m_delegate;
}

RZPDFDocumentController *KWLedrinApplication::documentController() const
{
    return m_documentController;
}

RZMainMenuDelegate *KWLedrinApplication::mainMenuDelegate() const
{
    return m_mainMenuDelegate;
}

int KWLedrinApplication::run()
{
    QStringList files;
    QStringList existing;
    for (const QString &argument : arguments().mid(1)) {
        const QString path = QFileInfo(argument).absoluteFilePath();
        files.append(path);
        if (QFileInfo(path).isFile())
            existing.append(path);
    }

    m_singleInstance = new SingleInstance(SingleInstance::defaultSocketPath(), this);
    switch (m_singleInstance->start(existing)) {
    case SingleInstance::Outcome::HandedOver:
        for (const QString &path : files) {
            if (!existing.contains(path))
                std::fprintf(stderr, "ledrinpro: %s: no such file\n", qPrintable(path));
        }
        return existing.size() == files.size() ? 0 : 1;
    case SingleInstance::Outcome::Failed:
        KWLog(QStringLiteral("Running without the hand-over of later starts"));
        break;
    case SingleInstance::Outcome::Listening:
        connect(m_singleInstance, &SingleInstance::openRequested, this, [this](const QStringList &paths) {
            if (paths.isEmpty())
                reopen();
            else if (m_delegate)
                m_delegate->openFiles(paths);
        });
        break;
    }

    // A signal that would end the program on the spot is answered once the
    // event loop runs, as a quit; until then, as the launch opens its files,
    // one left unanswered still ends it.
    m_signals = new platform::TerminationSignals(this);
    connect(m_signals, &platform::TerminationSignals::quitRequested, this,
            &KWLedrinApplication::terminateForSignal);
    m_signals->setLaunching(true);

    // The image format plugins are loaded in the background while the
    // window opens: the first look at the clipboard loads them all.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedMimeTypes(); });

    loadMainInterface();
    // Watches from here: a key pressed from now on finds its item.
    m_mainMenuFiller->start();
    if (!m_delegate->applicationWillFinishLaunching())
        return 1;
    connect(this, &QCoreApplication::aboutToQuit, m_delegate, &KWAppDelegate::applicationWillTerminate);

    m_menuBarWindow = new MenuBarWindow([this] { terminate(); }, m_documentController);
    m_delegate->installMainMenu(m_menuBarWindow->menuBar());
    const auto follow = [this] { QTimer::singleShot(0, this, &KWLedrinApplication::updateMenuBarWindow); };
    connect(m_documentController, &platform::DocumentController::documentAdded, this, follow);
    connect(m_documentController, &platform::DocumentController::documentRemoved, this, follow);
    // Read while the display server is idle, before any window shows.
    platform::ClipboardAnswers::readClipboard();

    // Started with files, the menu bar's own window is only shown if none
    // of them opens: showing it first costs the first page its time.
    if (files.isEmpty())
        m_menuBarWindow->show();

    // A question a file asks as it opens (a damaged file's repair, say)
    // runs its own event loop before the main one: scripts reach the
    // application while it waits for the user too.
    auto *questionWatch = new QTimer(this);
    questionWatch->setInterval(ScriptingAtLatestMs);
    connect(questionWatch, &QTimer::timeout, this, [this, questionWatch] {
        if (m_scriptingStarted) {
            questionWatch->deleteLater();
        } else if (activeModalWidget()) {
            m_mainMenuFiller->fillNow();
            startScripting();
        }
    });
    questionWatch->start();
    // The documents of the last session come back first; a file handed
    // over that is among them is then only brought forward.
    m_documentController->restoreDocumentsOfLastSession();
    if (!files.isEmpty())
        m_delegate->openFiles(files);
    else
        m_delegate->applicationShouldOpenUntitledFile();
    // A signal answered while such a question was up ended only the
    // question's loop, and one that came as a file opened stopped the
    // opening: the main loop must not start over it.
    if (m_signalled || platform::TerminationSignals::received()) {
        m_documentController->closeAllKeepingChanges();
        m_signals->setEnding();
        return 0;
    }
    follow();
    m_delegate->applicationDidFinishLaunching();
    m_launchWarmUp->warmUpPainting();
    startScriptingAfterFirstFrame();
    m_signals->setLaunching(false);
    const int code = exec();
    if (m_signalled)
        m_signals->setEnding();
    return code;
}

void KWLedrinApplication::startScriptingAfterFirstFrame()
{
    // Registering on the bus waits for the bus daemon's answer, which the
    // first frame need not wait for: it is done once the main menu is filled
    // after the first window is drawn. Scripts wait for the name to appear
    // in any case.
    // (A window shown during the launch, an Open panel say, may have had
    // the menus filled already.)
    if (m_mainMenuFiller->isDone())
        QTimer::singleShot(0, this, &KWLedrinApplication::startScripting);
    else
        connect(m_mainMenuFiller, &MainMenuFiller::filled, this, &KWLedrinApplication::startScripting,
                Qt::QueuedConnection);
    // Also when no window is shown.
    QTimer::singleShot(ScriptingAtLatestMs, this, [this] {
        m_mainMenuFiller->fillNow();
        startScripting();
    });
}

void KWLedrinApplication::startScripting()
{
    if (m_scriptingStarted)
        return;
    m_scriptingStarted = true;
    // Scripts reach the application on the user's session bus (once).
    RZScriptingBus::start();
}

void KWLedrinApplication::loadMainInterface()
{
    if (m_delegate)
        return;
    m_documentController = new RZPDFDocumentController(this);
    CompositionRoot::install(m_documentController);
    m_delegate = new KWAppDelegate(nullptr, this);
    m_delegate->setDocumentController(m_documentController);
    m_mainMenuDelegate = new RZMainMenuDelegate(this);

    // Without a menu bar of the desktop's to hand the menus to, Qt would
    // still ask the bus for one, on this thread, as the first menu bar is
    // made: the warm-up asked already.
    if (!m_launchWarmUp->desktopMenuBarAvailable())
        setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The menus' titles now, their items after the first frame (or as soon
    // as anything reaches for them).
    m_mainMenu = MainMenu::buildTitles();
    m_mainMenuFiller = new MainMenuFiller(m_mainMenu, this);
    connect(m_mainMenuFiller, &MainMenuFiller::filled, this, &KWLedrinApplication::mainMenuFilled);
    m_mainMenuDelegate->setDocumentController(m_documentController);
    m_mainMenuDelegate->setViewMenu(m_mainMenu.viewMenu);
    m_mainMenuDelegate->setToolsMenu(m_mainMenu.toolsMenu);
    m_mainMenuDelegate->setGoMenu(m_mainMenu.goMenu);
    m_mainMenuDelegate->setEditMenu(m_mainMenu.editMenu);

    m_delegate->setMainMenu(m_mainMenu);
    platform::CommandDispatcher::instance().setApplicationDelegate(m_delegate);
    m_delegate->awakeFromNib();
}

void KWLedrinApplication::mainMenuFilled()
{
    m_mainMenuDelegate->setMenuItemForCopy(m_mainMenu.menuItemForCopy);
    QMenu *recent = m_mainMenu.openRecentMenu;
    connect(recent, &QMenu::aboutToShow, this, [this, recent] { fillRecentMenu(recent, m_documentController); });
    m_mainMenu.attachValidation();
    // The band starts in step with the document in front.
    m_mainMenuDelegate->menuNeedsUpdate(nullptr);
    m_delegate->mainMenuFilled(m_mainMenu);
}

bool KWLedrinApplication::hasDocumentWindow() const
{
    if (!m_documentController)
        return false;
    for (platform::Document *document : m_documentController->documents()) {
        for (QWidget *window : platform::widgetWindows(*document)) {
            if (window->isVisible())
                return true;
        }
    }
    return false;
}

void KWLedrinApplication::updateMenuBarWindow()
{
    if (m_menuBarWindow && !m_terminating)
        m_menuBarWindow->setVisible(!hasDocumentWindow());
}

void KWLedrinApplication::reopen()
{
    if (!hasDocumentWindow()) {
        if (m_menuBarWindow) {
            m_menuBarWindow->show();
            m_menuBarWindow->raise();
            m_menuBarWindow->activateWindow();
        }
        if (m_delegate)
            m_delegate->applicationShouldOpenUntitledFile();
        return;
    }
    for (platform::Document *document : m_documentController->documents()) {
        for (QWidget *window : platform::widgetWindows(*document)) {
            window->raise();
            window->activateWindow();
        }
    }
}

void KWLedrinApplication::terminate()
{
    if (m_terminating)
        return;
    m_terminating = true;
    if (!m_documentController) {
        endEventLoop();
        return;
    }
    QPointer<KWLedrinApplication> self(this);
    m_documentController->reviewUnsavedDocuments([self](bool mayQuit) {
        if (!self)
            return;
        if (!mayQuit) {
            self->m_terminating = false;
            return;
        }
        if (self->m_documentController)
            self->m_documentController->closeAllDocuments();
        self->endEventLoop();
    });
}

void KWLedrinApplication::terminateForSignal()
{
    // Also in the middle of a Quit waiting for the user's answers.
    m_terminating = true;
    m_signalled = true;
    if (m_documentController)
        m_documentController->closeAllKeepingChanges();
    endEventLoop();
}

void KWLedrinApplication::endEventLoop()
{
    // The unsaved changes were dealt with above. quit() would now ask every
    // window to close and give up when one refuses, as the menu window
    // does (its close box means Quit); exit() ends the loop whatever is on
    // screen.
    exit(0);
}

void KWLedrinApplication::setPasswordFromOpenScriptCommand(const QString &password)
{
    m_password = password;
}

std::optional<QString> KWLedrinApplication::takePasswordFromOpenScriptCommand()
{
    std::optional<QString> password;
    password.swap(m_password);
    return password;
}
