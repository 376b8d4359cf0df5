/*
 * Carries out the application's launch, menu commands and quit steps, and owns its panels, About
 * box, scanner window and batch recognition window. The launch methods mark menu changes as due,
 * and applyItemChanges makes them once the main menu is filled, whichever happens first. Panels
 * are built on first demand by loadPanels. selectionChanged passes the current document to the
 * permissions and document info controllers, which can hold it before any panel exists. At quit
 * the visibility of two panels is stored, and the next launch reads it back.
 */
#include "app/KWAppDelegate.h"

#include "app/KWPreferencesWindowController.h"
#include "app/KWAboutBox.h"
#include "foundation/KWAppName.h"
#include "app/KWDocInfoPane.h"
#include "app/KWLedrinApplication.h"
#include "foundation/KWLogging.h"
#include "foundation/KWPreferencesManager.h"
#include "app/KWUpdateController.h"
#include "foundation/RZLocalizedString.h"
#include "widgets/RZMenu.h"
#include "app/RZPDFDocumentController.h"
#include "scripting/KWScriptsMenu.h"
#include "inspector/RZFormFieldPane.h"
#include "inspector/RZPropertiesPanel.h"
#include "inspector/RZToolsPanel.h"
#include "library/RZLibraryPanel.h"
#include "widgets/RZPlaceholderPanel.h"
#include "foundation/RZString.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "model/KWDocInfoController.h"
#include "platform/Document.h"
#include "model/RZPDFDocument.h"
#include "view/RZPDFDocDisplay.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/RZPDFBatchOCRWindowController.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UserDefaults.h"
#include "security/KWPermissionsController.h"
#include "security/KWPermissionsPane.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QLocale>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>
#include <QVersionNumber>

#include <algorithm>

using ledrin::MainMenu;

// These texts are the keys of stored settings; a value saved under one is no longer found if the
// text changes.
const QString KWAppLastVersionLaunchedPref = QStringLiteral("lastversionlaunched");
const QString KWAppLastManifestCheckVersionPref = QStringLiteral("lastManifestCheckVersion");
const QString KWAppDocToolbarConfigurationPref = QStringLiteral("NSToolbar Configuration LedrinDocToolbar");
const QString KWAppLibraryVisiblePref = QStringLiteral("libraryVisible");
const QString KWAppPropertiesVisiblePref = QStringLiteral("propertiesVisible");
const QString KWAppDownloadURLPref = QStringLiteral("IK-downloadURL");

namespace {

// Returned by reference so that the constructor and destructor can set and clear the pointer. It
// does not own the delegate.
KWAppDelegate *&shared()
{
    static KWAppDelegate *delegate = nullptr;
    return delegate;
}

QMenu *menuHolding(QAction *item)
{
    if (!item)
        return nullptr;
    // An action may sit in toolbars and other widgets too, so the first associated object that is
    // a menu is taken.
    for (QObject *o : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
    }
    return nullptr;
}

// Inserts `item` into the menu that holds `before`, right in front of it.
void insertBefore(QAction *before, QAction *item)
{
    // When `before` is null or sits in no menu, nothing is inserted and `item` appears nowhere.
    if (QMenu *menu = menuHolding(before))
        menu->insertAction(before, item);
}

// openVisibleUtilityWindows looks for TRUE at the next launch. A panel that was never made counts
// as hidden.
QString visibleText(const QWidget *panel)
{
    return panel && panel->isVisible() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool isShown(const QWidget *panel)
{
    return panel && panel->isVisible();
}

// Panels do not float above the document windows here: a click in a
// document window may cover one. A panel is taken away only when the user
// sees it, else it comes to the front.
bool isSeen(const QWidget *panel)
{
    // The centre point stands for the whole panel: one covered only at its edge still counts as
    // seen, one covered in the middle does not.
    return isShown(panel) && !panel->isMinimized() && QApplication::topLevelAt(panel->geometry().center()) == panel;
}

// A panel that is open but covered is raised by the first call and hidden only by the next.
void toggle(QWidget *panel)
{
    if (!panel)
        return;
    if (isSeen(panel)) {
        panel->hide();
        return;
    }
    panel->show();
    panel->raise();
}

Qt::CheckState checkedWhen(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

// A function-local static, so a maker can be set before any delegate exists, whatever the order of
// static initialisation. It is empty until setScanWindowMaker is called, and the menu item is
// disabled as long as it is empty.
KWAppDelegate::ScanWindowMaker &scanWindowMaker()
{
    static KWAppDelegate::ScanWindowMaker maker;
    return maker;
}

KWAppDelegate::BatchOCRWindowMaker &batchOCRWindowMaker()
{
    static KWAppDelegate::BatchOCRWindowMaker maker;
    return maker;
}

void bringToFront(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

QString titleOf(const QWidget *panel)
{
    return panel ? panel->windowTitle() : QString();
}

} // namespace

KWAppDelegate::KWAppDelegate(platform::UserDefaults *defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults ? defaults : &platform::UserDefaults::standardUserDefaults()),
      m_permissionsController(std::make_unique<KWPermissionsController>())
{
    // The first delegate made becomes the shared one; a later one leaves it in place.
    if (!shared())
        shared() = this;
    addCommands({
        {QStringLiteral("terminate:"), {[](QAction *) {
             // Without a KWLedrinApplication instance, Qt's plain quit takes the place of its
             // terminate.
             if (auto *app = KWLedrinApplication::instance())
                 app->terminate();
             else
                 QCoreApplication::quit();
         }, {}}},
    });
    addPanelCommands();
    m_docInfoController = new KWDocInfoController(this);
    // Signals from the controller reach the pane only if it exists and has a model.
    // docInfoPaneIfMade is used because docInfoView would build the panels just to refresh one.
    connect(m_docInfoController, &KWDocInfoController::loaded, this, [this] {
        if (KWDocInfoPane *pane = docInfoPaneIfMade(); pane && pane->model())
            pane->documentLoaded();
    });
    connect(m_docInfoController, &KWDocInfoController::pageInfoChanged, this, [this] {
        if (KWDocInfoPane *pane = docInfoPaneIfMade(); pane && pane->model())
            pane->refreshPageFields();
    });
}

KWAppDelegate::~KWAppDelegate()
{
    // A delegate that never became the shared one must not clear another's pointer.
    if (shared() == this)
        shared() = nullptr;
    // The About box is made without a parent, so no parent deletes it. A QPointer is null once its
    // window is gone, and deleting null does nothing.
    delete m_aboutBox.data();
    delete m_batchOCRWindow.data();
    delete m_scanWindow.data();
    for (const QPointer<QWidget> &panel : std::as_const(m_ownedPanels))
        delete panel.data();
}

KWAppDelegate *KWAppDelegate::sharedDelegate()
{
    return shared();
}

QString KWAppDelegate::perhapsProString(const QString &text)
{
    return ::perhapsProString(text);
}

// --- What the main interface provides ---------------------------------------------

void KWAppDelegate::setMainMenu(const MainMenu &menu)
{
    m_mainMenu = menu;
    // The delegate takes ownership of the menu bar. mainMenuFilled may hand over the bar it
    // already holds, and resetting to the same pointer could destroy the bar still in use.
    if (m_ownedMenuBar.get() != menu.menuBar)
        m_ownedMenuBar.reset(menu.menuBar);
}

void KWAppDelegate::mainMenuFilled(const MainMenu &menu)
{
    setMainMenu(menu);
    applyItemChanges();
}

// Makes the menu changes that are due, each of them once. A Due flag says that the launch step has
// been reached, a Made flag that the change is done, so the steps and the filling of the menu can
// come in either order. For example, if awakeFromNib runs while the menu is still unfilled,
// m_deleteKeysDue stays set and the later call from mainMenuFilled sets the shortcuts.
void KWAppDelegate::applyItemChanges()
{
    if (!m_mainMenu.menuBar || !m_mainMenu.isFilled())
        return;
    if (m_deleteKeysDue && !m_deleteKeysMade) {
        m_deleteKeysMade = true;
        // The bare Delete key (and the backspace key, which Mac keyboards
        // label Delete) fires the Delete command; text fields still take it
        // first.
        if (QAction *del = m_mainMenu.deleteMenuItem)
            del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    }
    if (m_launchMenuChangesDue && !m_launchMenuChangesMade) {
        m_launchMenuChangesMade = true;
        applyLaunchMenuChanges();
    }
    if (m_bookmarkTitlesDue && !m_bookmarkTitlesMade) {
        m_bookmarkTitlesMade = true;
        if (QAction *bookmarks = m_mainMenu.bookmarksMenuItem) {
            bookmarks->setText(MainMenu::title(QStringLiteral("Bookmarks")));
            if (QMenu *submenu = bookmarks->menu()) {
                for (QAction *item : submenu->actions()) {
                    // Found by its tag, since the title is what changes here.
                    if (platform::actionTag(item) == 8)
                        item->setText(MainMenu::title(QStringLiteral("Add Bookmark")));
                }
            }
        }
    }
}

void KWAppDelegate::installMainMenu(QMenuBar *bar) const
{
    if (!bar || !m_mainMenu.menuBar)
        return;
    // The menus themselves are shared, so later changes show in every window.
    for (QAction *top : m_mainMenu.menuBar->actions())
        bar->addAction(top);
}

void KWAppDelegate::setDocumentController(RZPDFDocumentController *controller)
{
    // Otherwise documents removed from the earlier controller would still reach documentClosed.
    if (m_documentController)
        disconnect(m_documentController, nullptr, this, nullptr);
    m_documentController = controller;
    if (controller)
        connect(controller, &platform::DocumentController::documentRemoved, this, &KWAppDelegate::documentClosed);
    if (controller) {
        // A save changes the file's size and the modification date, a Save
        // As the file too: the Document Info pane reads them again.
        connect(controller, &platform::DocumentController::documentAdded, this, [this](platform::Document *document) {
            // Compares the document that changed with the one the pane describes, so saving
            // another document causes no reading.
            const auto reread = [this, document] {
                KWDocInfoPane *pane = docInfoPaneIfMade();
                if (pane && pane->model() && m_docInfoController && m_docInfoController->document() == document)
                    pane->documentLoaded();
            };
            connect(document, &platform::Document::fileUrlChanged, this, reread);
            // The edited state turning false is taken as the sign of a save; turning true is
            // ignored.
            connect(document, &platform::Document::documentEditedChanged, this, [reread](bool edited) {
                if (!edited)
                    reread();
            });
        });
    }
}

void KWAppDelegate::setPreferencesManager(KWPreferencesManager *manager)
{
    m_preferences = manager;
}

RZPDFDocumentController *KWAppDelegate::documentController() const
{
    // A controller set on this delegate goes before the shared one, which serves when none is set.
    return m_documentController ? m_documentController.data() : RZPDFDocumentController::sharedController();
}

KWPreferencesManager *KWAppDelegate::preferencesManager() const
{
    return m_preferences ? m_preferences.data() : KWPreferencesManager::sharedManager();
}

KWPreferencesWindowController *KWAppDelegate::preferencesWindowController()
{
    // Without a manager of its own the delegate uses the shared window. Otherwise it keeps a
    // window bound to its manager and makes a new one when the manager has been replaced, since
    // the old window would still work on the previous preferences.
    if (!m_preferences)
        return KWPreferencesWindowController::sharedController();
    if (!m_preferencesWindow || m_preferencesWindow->preferences() != m_preferences)
        m_preferencesWindow = std::make_unique<KWPreferencesWindowController>(m_preferences);
    return m_preferencesWindow.get();
}

// --- Launch ---------------------------------------------------------------------------

void KWAppDelegate::awakeFromNib()
{
    // The Scripts menu doubles as the mark that this has run, so a second call adds no second menu
    // or update controller. Without a menu bar nothing is marked, and a later call can still do
    // the work.
    if (m_scriptsMenu || !m_mainMenu.menuBar)
        return;
    // The Scripts menu follows every menu of the main menu; its items come
    // from the user's scripts folder.
    m_scriptsMenu = m_mainMenu.menuBar->addMenu(MainMenu::title(QStringLiteral("Scripts")));
    KWScriptsMenu *scripts = new KWScriptsMenu(m_scriptsMenu);
    scripts->addApplicationScriptsToMenu();

    m_updateController = new KWUpdateController(m_defaults, this);

    m_deleteKeysDue = true;
    applyItemChanges();

    checkForNewVersionLaunched();
}

void KWAppDelegate::checkForNewVersionLaunched()
{
    // Only the presence of a value counts, not which version it names. With none stored, the saved
    // toolbar layout is dropped. showMainApplicationWindow stores the version, so this has to run
    // before it.
    if (m_defaults->objectForKey(KWAppLastVersionLaunchedPref).isValid())
        return;
    m_defaults->removeObject(KWAppDocToolbarConfigurationPref);
}

bool KWAppDelegate::applicationWillFinishLaunching()
{
    // On failure the alert has already been shown, and no launch menu change is marked as due.
    if (!checkManifest())
        return false;
    m_launchMenuChangesDue = true;
    applyItemChanges();
    return true;
}

// Checks that the paths listed in the bundle's MANIFEST resource exist; their contents are not
// looked at. A pass is stored with the bundle version, so later launches of the same version
// return early. An unreadable list and a missing entry both lead to the alert and to false.
bool KWAppDelegate::checkManifest()
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    const QString version = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    const QVariant checked = m_defaults->objectForKey(KWAppLastManifestCheckVersionPref);
    // The validity test matters when the bundle gives no version: an unset value and the version
    // would both be empty strings and compare as equal.
    if (checked.isValid() && checked.toString() == version)
        return true;

    bool passed = false;
    QString error;
    QString text;
    const QString path = bundle.pathForResource(QStringLiteral("MANIFEST"));
    QFile file(path);
    if (path.isEmpty()) {
        error = QStringLiteral("The file “MANIFEST” could not be found in %1.").arg(bundle.resourcePath());
    } else if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder's result is converted only when it is assigned to text, so hasError has to
        // be asked afterwards. QString::fromUtf8 would replace bad bytes silently, and damaged
        // names would then be reported as missing files.
        text = decoder.decode(file.readAll());
        if (decoder.hasError())
            error = QStringLiteral("The file “%1” is not UTF-8 text.").arg(path);
    }

    if (!error.isEmpty()) {
        KWLog(QStringLiteral("Error reading manifest: %1").arg(error));
    } else {
        // One missing entry is enough to fail, but the loop runs on so that the log names each
        // missing file.
        passed = true;
        const QDir root(bundle.bundlePath());
        // Split by hand: a regular expression is compiled at its first use,
        // which at launch costs more than the whole check.
        QStringList entries(QString{});
        for (const QChar c : std::as_const(text)) {
            // Each separator starts a new entry: a, newline, b gives two entries, while a, newline
            // gives a and an empty one. A carriage return followed by a newline also leaves an
            // empty entry between two names.
            if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
                entries.append(QString());
            else
                entries.last().append(c);
        }
        for (const QString &entry : std::as_const(entries)) {
            // An empty line names the bundle itself.
            const QString full = entry.isEmpty() ? root.path() : root.filePath(entry);
            if (!QFileInfo::exists(full)) {
                KWLog(QStringLiteral("Manifest: Missing expected file: %1").arg(full));
                passed = false;
            }
        }
    }

    if (passed) {
        m_defaults->setObject(KWAppLastManifestCheckVersionPref, version);
        return true;
    }
    // The version is not stored, so the next launch checks again.
    platform::Alert alert;
    alert.style = platform::Alert::Style::Critical;
    alert.messageText = perhapsProString(RZLocalizedString(QStringLiteral("KWAppDelegateManifestFailMessageText")));
    alert.informativeText = perhapsProString(RZLocalizedString(QStringLiteral("KWAppDelegateManifestFailInformativeText")));
    alert.buttons = {RZLocalizedString(QStringLiteral("Quit"))};
    alert.runModal();
    return false;
}

// With `connected` the command dispatcher makes the action; otherwise it is a plain QAction that
// is given its selector and tag here. Both get the main menu bar as owner, so the bar has to exist
// before the call.
QAction *KWAppDelegate::makeMenuItem(const QString &key, const QString &selector, int tag, bool connected)
{
    QObject *owner = m_mainMenu.menuBar;
    if (connected)
        return platform::CommandDispatcher::instance().makeAction(MainMenu::title(key), selector, owner, tag);
    auto *item = new QAction(MainMenu::title(key), owner);
    platform::setActionSelector(item, selector);
    platform::setActionTag(item, tag);
    return item;
}

void KWAppDelegate::applyLaunchMenuChanges()
{
    if (!m_mainMenu.menuBar)
        return;
    // The order matters: form fields go in front of page numbers, then links in front of form
    // fields, which gives links, form fields, page numbers.
    m_highlightFormFieldsMenuItem = makeMenuItem(QStringLiteral("MainMenuHighlightFormFields"),
                                                 QStringLiteral("highlightFormFields:"), 0, true);
    insertBefore(m_mainMenu.pageNumbersMenuItem, m_highlightFormFieldsMenuItem);
    m_highlightLinksMenuItem = makeMenuItem(QStringLiteral("MainMenuHighlightLinks"),
                                            QStringLiteral("highlightLinks:"), 0, true);
    insertBefore(m_highlightFormFieldsMenuItem, m_highlightLinksMenuItem);

    // Found by selector, so the language of the title plays no part.
    rzmenu::removeItemWithSelector(m_mainMenu.menuBar, QStringLiteral("openWelcomeWindow:"));

    // The second item is the Alt-modified form of the first: whole document
    // instead of the current page.
    QAction *createOnPage = makeMenuItem(QStringLiteral("MainMenuCreateFormFields"), QStringLiteral("doCreateFormFields:"),
                                         RZFormFieldDetectionPage, false);
    QAction *createInDocument = makeMenuItem(QStringLiteral("MainMenuCreateFormFieldsDocument"),
                                             QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionDocument, false);
    // Both go in front of the same item, so the second lands between the first and the reset item
    // and the pair stays together.
    insertBefore(m_mainMenu.resetFormMenuItem, createOnPage);
    insertBefore(m_mainMenu.resetFormMenuItem, createInDocument);
    MainMenu::setAlternate(createOnPage, createInDocument);

    QAction *links = makeMenuItem(QStringLiteral("MainMenuCreateLinksFromURLs"), QStringLiteral("createLinksFromURLs:"), 0, true);
    insertBefore(m_mainMenu.headerFooterMenuItem, links);

    // Comes last so that the titles of the items just inserted are covered too.
    rzmenu::replaceString(m_mainMenu.menuBar, KWFamilyWord, KWAppNameAppName);
}

void KWAppDelegate::openFiles(const QStringList &paths)
{
    RZPDFDocumentController *controller = documentController();
    if (!controller)
        return;
    // A relative path is resolved against the current directory first, since the URL needs the
    // full path.
    for (const QString &path : paths)
        controller->openDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), true);
}

// The result is false in either case; the open command is given here instead. Before
// openVisibleUtilityWindows has given the first one and set the flag, nothing happens, so the
// launch does not ask twice.
bool KWAppDelegate::applicationShouldOpenUntitledFile()
{
    if (m_initialDialogsDone) {
        if (RZPDFDocumentController *controller = documentController())
            controller->openDocument();
    }
    return false;
}

void KWAppDelegate::applicationDidFinishLaunching()
{
    showMainApplicationWindow();
    // The last session is back by now. Left set, the flag would silently
    // decline the user's first Open command.
    if (RZPDFDocumentController *controller = documentController())
        controller->setReopenDocumentRequested(false);
    handDefaultFontToEngine(preferencesManager()->defaultFont());
    m_defaults->removeObject(KWAppDownloadURLPref);
    // There is no update controller if awakeFromNib returned early for want of a menu bar.
    if (m_updateController)
        m_updateController->startAutomaticChecks();
    m_bookmarkTitlesDue = true;
    applyItemChanges();
    m_fullyLaunched = true;
}

void KWAppDelegate::handDefaultFontToEngine(const QFont &)
{
    // Engine hook: the preferred default font goes to the PDF engine here,
    // with KWPDFSetDefaultFont, once the engine offers it.
}

void KWAppDelegate::showMainApplicationWindow()
{
    openVisibleUtilityWindows();
    // This is the short version string, while checkManifest keeps CFBundleVersion under a key of
    // its own; the two are not interchangeable.
    m_defaults->setObject(KWAppLastVersionLaunchedPref,
                          platform::Bundle::mainBundle().objectForInfoDictionaryKey(
                              QStringLiteral("CFBundleShortVersionString")));
}

void KWAppDelegate::openVisibleUtilityWindows()
{
    // Case is ignored, and a text other than TRUE leaves the panel closed.
    const auto wasVisible = [this](const QString &key) {
        return m_defaults->stringForKey(key).toUpper() == QLatin1String("TRUE");
    };
    // The stored state is tested first because libraryPanel builds the panels as a side effect;
    // with both states off, none is built here.
    if (wasVisible(KWAppLibraryVisiblePref) && libraryPanel())
        m_libraryPanel->setVisible(true);
    if (wasVisible(KWAppPropertiesVisiblePref) && propertiesPanel())
        m_propertiesPanel->setVisible(true);

    RZPDFDocumentController *controller = documentController();
    // With a document already open, the first open command is skipped and the flag stays as it
    // was, so applicationShouldOpenUntitledFile does not ask either.
    if (controller && controller->documents().isEmpty()) {
        m_initialDialogsDone = true;
        controller->openDocument();
    }
}

// --- Panels ---------------------------------------------------------------------------

void KWAppDelegate::loadPanels()
{
    // Each panel is tested on its own, so one that has been destroyed is made again while the
    // others stay. Its old entry in m_ownedPanels is then null, which the destructor's delete
    // accepts.
    if (!m_libraryPanel) {
        m_libraryPanel = new RZLibraryPanel(*m_defaults);
        m_ownedPanels.append(m_libraryPanel);
    }
    if (!m_propertiesPanel) {
        m_toolsView = new RZToolsPanel;
        auto *forms = new RZFormFieldPane;
        m_formsView = forms;
        auto *docInfo = new KWDocInfoPane;
        // Made after a document came to the front, it shows that one.
        if (m_docInfoController->document())
            docInfo->setModel(m_docInfoController);
        m_docInfoView = docInfo;
        m_permissionsView = new KWPermissionsPane(m_permissionsController.get());
        // The panes stand in the order of the category numbers in addPanelCommands: tools 0, forms
        // 1, document info 2, permissions 3.
        auto *panel = new RZPropertiesPanel({m_toolsView, m_formsView, m_docInfoView, m_permissionsView}, forms,
                                            *m_defaults);
        // The panel follows the document view that last announced its
        // selection; on the Document Info pane each announcement rereads.
        connect(panel, &RZPropertiesPanel::followedDocument, this, [this](RZPDFDocDisplay *view, bool reread) {
            RZPDFDocument *document = view ? view->document() : nullptr;
            // Without a view, the null document empties the document info pane. This call comes
            // before the reread test, which compares with the document that it has just set.
            selectionChanged(document, view ? view->startingPageInView() : 0);
            if (reread && document && m_docInfoController && m_docInfoController->document() == document)
                m_docInfoController->documentLoaded();
        });
        m_propertiesPanel = panel;
        m_ownedPanels.append(panel);
    }
    if (!m_textPropsPanel) {
        m_textPropsPanel = new RZPlaceholderPanel(RZLocalizedString(QStringLiteral("Text Properties")));
        m_ownedPanels.append(m_textPropsPanel);
    }
}

KWDocInfoController *KWAppDelegate::docInfoController() const
{
    return m_docInfoController.data();
}

// Makes `document` the one that the permissions and document info controllers work on. Null, or a
// document that is not an RZPDFDocument, leaves the info pane empty. If the pane is not made yet,
// the controller keeps the document and loadPanels connects the two later.
void KWAppDelegate::selectionChanged(platform::Document *document, qint64 currentPage)
{
    m_selectedDocument = document;
    if (m_permissionsController->document() != document)
        m_permissionsController->setDocument(document);
    if (!m_docInfoController)
        return;
    auto *pdf = qobject_cast<RZPDFDocument *>(document);
    KWDocInfoPane *pane = docInfoPaneIfMade();
    if (!pdf) {
        // No document: the pane shows empty fields.
        if (pane)
            pane->setModel(nullptr);
        // The pane has let go of the model by now, so a signal sent during this call is ignored by
        // the handlers set up in the constructor.
        m_docInfoController->setDocument(nullptr);
        return;
    }
    // Nothing is read again for the same document. A pane that has no model yet goes on, because
    // it still has to get one.
    if (m_docInfoController->document() == pdf && (!pane || pane->model()))
        return;
    // Set ahead of the document, so the page is in place when the document arrives. Negative pages
    // become 0 first: cast directly, -1 would turn into 18446744073709551615.
    m_docInfoController->setStartingPageInView(quint64(std::max<qint64>(currentPage, 0)));
    m_docInfoController->setDocument(pdf);
    // The pane reads everything once, the file size included.
    if (pane && !pane->model())
        pane->setModel(m_docInfoController);
}

void KWAppDelegate::documentClosed(platform::Document *document)
{
    // Closing a document that is not in use here must leave the panes alone, as they may show
    // another one. If even one of the three refers to it, all are cleared, so that none keeps a
    // pointer to a removed document.
    if (!document || (document != m_selectedDocument && m_permissionsController->document() != document
                      && (!m_docInfoController || m_docInfoController->document() != document)))
        return;
    selectionChanged(nullptr);
}

KWUpdateController *KWAppDelegate::updateController() const
{
    return m_updateController.data();
}

KWAboutBox *KWAppDelegate::aboutBox() const
{
    return m_aboutBox.data();
}

// The pointer comes by reference because loadPanels fills that very member; a copy taken before
// the call would still be null on return.
QWidget *KWAppDelegate::madePanel(const QPointer<QWidget> &panel) const
{
    // Making placeholders changes no state a caller of a const accessor sees.
    const_cast<KWAppDelegate *>(this)->loadPanels();
    return panel;
}

// For callers that must not cause the panels to be built, as docInfoView would.
KWDocInfoPane *KWAppDelegate::docInfoPaneIfMade() const
{
    return qobject_cast<KWDocInfoPane *>(m_docInfoView.data());
}

QWidget *KWAppDelegate::libraryPanel() const { return madePanel(m_libraryPanel); }

QWidget *KWAppDelegate::propertiesPanel() const { return madePanel(m_propertiesPanel); }

QWidget *KWAppDelegate::toolsView() const { return madePanel(m_toolsView); }

QWidget *KWAppDelegate::formsView() const { return madePanel(m_formsView); }

KWDocInfoPane *KWAppDelegate::docInfoView() const
{
    return qobject_cast<KWDocInfoPane *>(madePanel(m_docInfoView));
}

QWidget *KWAppDelegate::permissionsView() const { return madePanel(m_permissionsView); }

QWidget *KWAppDelegate::textPropsPanel() const { return madePanel(m_textPropsPanel); }

QString KWAppDelegate::libraryPanelTitle() const { return titleOf(libraryPanel()); }
QString KWAppDelegate::propertiesPanelTitle() const { return titleOf(propertiesPanel()); }
QString KWAppDelegate::toolsPanelTitle() const { return titleOf(toolsView()); }
QString KWAppDelegate::docInfoPanelTitle() const { return titleOf(docInfoView()); }
QString KWAppDelegate::formsPanelTitle() const { return titleOf(formsView()); }
QString KWAppDelegate::textPropsPanelTitle() const { return titleOf(textPropsPanel()); }

int KWAppDelegate::propertiesCategory() const
{
    // Does not make the panel. The 0 for a missing panel is also the number of the tools pane, so
    // the check marks test isShown as well.
    return m_propertiesPanel ? m_propertiesPanel->property("category").toInt() : 0;
}

void KWAppDelegate::doLibrary()
{
    loadPanels();
    toggle(m_libraryPanel);
}

// Unlike doLibrary this never hides the panel, and one that is already open but covered is not
// raised.
void KWAppDelegate::showLibrary()
{
    loadPanels();
    if (m_libraryPanel)
        m_libraryPanel->setVisible(true);
}

void KWAppDelegate::doInspector()
{
    loadPanels();
    toggle(m_propertiesPanel);
}

// Another category switches the pane and brings the panel up; the current one toggles it. With
// category 1 in view, asking for 2 shows pane 2, asking for 2 again hides the panel, and a third
// time shows it.
void KWAppDelegate::showPropertiesCategory(int category)
{
    loadPanels();
    if (!m_propertiesPanel)
        return;
    if (propertiesCategory() != category) {
        m_propertiesPanel->setProperty("category", category);
        m_propertiesPanel->show();
        m_propertiesPanel->raise();
    } else {
        toggle(m_propertiesPanel);
    }
}

// Registers the commands under their selectors. Each has a function to perform and, where the
// second part is not empty, one that sets the check mark or the enabled state of its item.
void KWAppDelegate::addPanelCommands()
{
    const auto pane = [this](int category) -> Command {
        return {[this, category](QAction *) { showPropertiesCategory(category); },
                [this, category](platform::ActionState &s) {
                    // At most one of the four pane items is checked, since the category must match
                    // too. The test is isShown, not isSeen, so a covered panel keeps its mark.
                    s.checked = checkedWhen(isShown(m_propertiesPanel) && propertiesCategory() == category);
                }};
    };
    const auto always = [](std::function<void()> perform) -> Command {
        return {[perform](QAction *) { perform(); }, {}};
    };
    addCommands({
        {QStringLiteral("doLibrary:"),
         {[this](QAction *) { doLibrary(); },
          [this](platform::ActionState &s) { s.checked = checkedWhen(isShown(m_libraryPanel)); }}},
        {QStringLiteral("doInspector:"),
         {[this](QAction *) { doInspector(); },
          [this](platform::ActionState &s) { s.checked = checkedWhen(isShown(m_propertiesPanel)); }}},
        {QStringLiteral("doTools:"), pane(0)},
        {QStringLiteral("doForms:"), pane(1)},
        {QStringLiteral("doDocInfo:"), pane(2)},
        {QStringLiteral("doPermissions:"), pane(3)},
        // Documents answer Close themselves; here it only decides whether
        // the item is enabled.
        {QStringLiteral("performClose:"),
         {[](QAction *) {},
          [this](platform::ActionState &s) {
              RZPDFDocumentController *controller = documentController();
              s.enabled = controller && !controller->documents().isEmpty();
          }}},
        {QStringLiteral("doPreferences:"),
         {[this](QAction *sender) { preferencesWindowController()->showPreferencesWindow(sender); }, {}}},
        {QStringLiteral("checkForUpdates:"),
         {[this](QAction *sender) {
              if (m_updateController)
                  m_updateController->checkForUpdates(sender);
          },
          [this](platform::ActionState &s) { s.enabled = !m_updateController.isNull(); }}},
        {QStringLiteral("doReadMe:"), always([this] { doReadMe(); })},
        {QStringLiteral("doEmailSupport:"), always([this] { doEmailSupport(); })},
        {QStringLiteral("doAboutBox:"), always([this] { doAboutBox(); })},
        {QStringLiteral("importFromScanner:"),
         {[this](QAction *) { importFromScanner(); },
          [](platform::ActionState &s) { s.enabled = bool(scanWindowMaker()); }}},
        {QStringLiteral("ocrFiles:"),
         {[this](QAction *) { ocrFiles(); },
          [](platform::ActionState &s) { s.enabled = bool(batchOCRWindowMaker()); }}},
    });
}

// --- Help, support and about ---------------------------------------------------------

QString KWAppDelegate::appVersion()
{
    return platform::Bundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
}

QString KWAppDelegate::OSVersionString()
{
    const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
    // Gives three numbers in every case, with absent parts as 0 and leading zeros dropped: 12
    // becomes 12.0.0 and 24.04 becomes 24.4.0.
    return QStringLiteral("%1.%2.%3").arg(version.majorVersion()).arg(version.minorVersion()).arg(version.microVersion());
}

QString KWAppDelegate::supportAddress(const QLocale &locale, const QStringList &preferredLanguages)
{
    const QString vendorKey = QStringLiteral("SupportEmailVendor");
    const QString vendor = RZLocalizedString(vendorKey);
    // A lookup that gives back the key itself is taken as no entry, so only a different, non-empty
    // text replaces our own addresses.
    if (!vendor.isEmpty() && vendor != vendorKey)
        return vendor;
    // Either sign is enough: the territory, or en-GB as the first preferred language. With an
    // empty list, value(0) is an empty string and the territory alone decides.
    const bool uk = locale.territory() == QLocale::UnitedKingdom
        || preferredLanguages.value(0).compare(QLatin1String("en-GB"), Qt::CaseInsensitive) == 0;
    return RZLocalizedString(uk ? QStringLiteral("QTVRXSupportUK") : QStringLiteral("SupportEmail"));
}

QUrl KWAppDelegate::supportURL(const QString &address)
{
    QString text = address.trimmed();
    // Text without a colon has no scheme, so it is taken as a bare mail address and gets mailto
    // and a subject. Both parts go into one arg call, so a percent sign in the address is not
    // mistaken for the place of the subject.
    if (!text.contains(QLatin1Char(':'))) {
        text = QStringLiteral("mailto:%1?subject=%2")
                   .arg(text, QString::fromLatin1(QUrl::toPercentEncoding(KWAppNameAppName)));
    }
    if (text.contains(QLatin1String("redirect.pl"))) {
        // The address comes from a strings table: only its own places are
        // filled, and anything else in it stays as written.
        const QString values[3] = {QStringLiteral("ledrinpro"), appVersion(), OSVersionString()};
        // A digit after the place number rules it out, so %20 stays as written. With version 1.5,
        // v=%2&s=%20 becomes v=1.5&s=%20.
        static const QRegularExpression place(QStringLiteral("%([1-3])(?![0-9])"));
        QString filled;
        qsizetype from = 0;
        for (auto it = place.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += text.mid(from, m.capturedStart() - from);
            // Place n takes values[n - 1]. The result grows in a string of its own, so percent
            // signs in an encoded value are not searched for places.
            filled += QString::fromLatin1(QUrl::toPercentEncoding(values[m.captured(1).toInt() - 1]));
            from = m.capturedEnd();
        }
        // Adds what follows the last place; without a match `from` is still 0 and the text comes
        // out unchanged.
        text = filled + text.mid(from);
    }
    // Strict mode refuses malformed text instead of repairing it. The empty QUrl returned then
    // makes doEmailSupport log the problem and open nothing.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
}

void KWAppDelegate::doEmailSupport()
{
    const QLocale system = QLocale::system();
    const QUrl url = supportURL(supportAddress(system, system.uiLanguages()));
    if (url.isValid())
        QDesktopServices::openUrl(url);
    else
        KWLog(QStringLiteral("The support address is not a valid URL"));
}

void KWAppDelegate::doReadMe()
{
    const QString path = platform::Bundle::mainBundle().pathForResource(QStringLiteral("index"), QStringLiteral("html"),
                                                                        QStringLiteral("help"));
    if (path.isEmpty()) {
        platform::Alert alert;
        alert.messageText = RZLocalizedString(QStringLiteral("HelpNotFoundTitle"));
        alert.informativeText = RZLocalizedString(QStringLiteral("HelpNotFoundDetails"));
        alert.runModal();
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    // Set on the URL, because a # put into the path would be encoded as part of the file name.
    url.setFragment(QStringLiteral("README"));
    if (QDesktopServices::openUrl(url))
        return;
    // Without a browser nothing would show: say so, and where the help is.
    platform::Alert alert;
    alert.messageText = RZLocalizedString(QStringLiteral("HelpNotOpenedTitle"));
    alert.informativeText = RZLocalizedString(QStringLiteral("HelpNotOpenedDetails")).arg(path);
    alert.runModal();
}

void KWAppDelegate::doAboutBox()
{
    if (!m_aboutBox)
        m_aboutBox = new KWAboutBox;
    // The box is kept between calls, but its credits are read each time. Loading comes before
    // showing, so an alert about missing credits appears ahead of the box.
    m_aboutBox->loadCredits();
    bringToFront(m_aboutBox);
}

// --- Scanner and batch recognition ----------------------------------------------------

void KWAppDelegate::setScanWindowMaker(ScanWindowMaker maker)
{
    scanWindowMaker() = std::move(maker);
}

void KWAppDelegate::setBatchOCRWindowMaker(BatchOCRWindowMaker maker)
{
    batchOCRWindowMaker() = std::move(maker);
}

void KWAppDelegate::importFromScanner()
{
    if (!m_scanWindow && scanWindowMaker()) {
        // The callback may be called after this delegate is gone, so it holds a guarded pointer
        // instead of `this`. Clearing m_scanWindow lets the next import make a new window.
        QPointer<KWAppDelegate> self(this);
        m_scanWindow = scanWindowMaker()([self] {
            if (self)
                self->m_scanWindow = nullptr;
        });
    }
    if (m_scanWindow)
        bringToFront(m_scanWindow);
}

void KWAppDelegate::ocrFiles()
{
    if (!m_batchOCRWindow && batchOCRWindowMaker())
        m_batchOCRWindow = batchOCRWindowMaker()();
    if (m_batchOCRWindow)
        bringToFront(m_batchOCRWindow);
}

bool KWAppDelegate::batchOCR(const QList<QUrl> &urls,
                             std::function<void(bool cancelled, const QStringList &problems)> ended)
{
    // ocrFiles makes the window or brings it to the front. The result is false if there is no such
    // window, if it is of another class, or if it declines the files; in the first two cases
    // `ended` is not called.
    ocrFiles();
    auto *batch = qobject_cast<RZPDFBatchOCRWindowController *>(m_batchOCRWindow.data());
    return batch && batch->batchOCRFromScriptWithURLs(urls, std::move(ended));
}

// --- Quit -------------------------------------------------------------------------------

void KWAppDelegate::applicationWillTerminate()
{
    // Stored before the panels are closed below; afterwards both would read as hidden and the next
    // launch would open neither.
    m_defaults->setObject(KWAppLibraryVisiblePref, visibleText(m_libraryPanel));
    m_defaults->setObject(KWAppPropertiesVisiblePref, visibleText(m_propertiesPanel));
    if (m_libraryPanel && m_libraryPanel->isVisible())
        m_libraryPanel->close();
    if (m_propertiesPanel && m_propertiesPanel->isVisible())
        m_propertiesPanel->close();
    killOpenOCRProcesses();
}

void KWAppDelegate::killOpenOCRProcesses()
{
    KWPDFOCRView::killAllOCRConnections();
}
