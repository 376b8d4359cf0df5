#include "app/KWAppDelegate.h"

#include "app/KWAppName.h"
#include "app/KWLedrinApplication.h"
#include "app/KWLogging.h"
#include "app/KWPreferencesManager.h"
#include "app/RZLocalizedString.h"
#include "app/RZMenu.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZString.h"
#include "forms/RZFormFieldDetectionScope.h"
#include "ocr/KWPDFOCRView.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/Bundle.h"
#include "platform/CommandDispatcher.h"
#include "platform/UserDefaults.h"
#include "security/KWPermissionsController.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

const QString KWAppLastVersionLaunchedPref = QStringLiteral("lastversionlaunched");
const QString KWAppLastManifestCheckVersionPref = QStringLiteral("lastManifestCheckVersion");
const QString KWAppDocToolbarConfigurationPref = QStringLiteral("NSToolbar Configuration LedrinDocToolbar");
const QString KWAppLibraryVisiblePref = QStringLiteral("libraryVisible");
const QString KWAppPropertiesVisiblePref = QStringLiteral("propertiesVisible");
const QString KWAppDownloadURLPref = QStringLiteral("IK-downloadURL");

namespace {

KWAppDelegate *&shared()
{
    static KWAppDelegate *delegate = nullptr;
    return delegate;
}

QMenu *menuHolding(QAction *item)
{
    if (!item)
        return nullptr;
    for (QObject *o : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            return menu;
    }
    return nullptr;
}

// Inserts `item` into the menu that holds `before`, right in front of it.
void insertBefore(QAction *before, QAction *item)
{
    if (QMenu *menu = menuHolding(before))
        menu->insertAction(before, item);
}

QString visibleText(const QWidget *panel)
{
    return panel && panel->isVisible() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

} // namespace

KWAppDelegate::KWAppDelegate(platform::UserDefaults *defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults ? defaults : &platform::UserDefaults::standardUserDefaults()),
      m_permissionsController(std::make_unique<KWPermissionsController>())
{
    if (!shared())
        shared() = this;
    addCommands({
        {QStringLiteral("terminate:"), {[](QAction *) {
             if (auto *app = KWLedrinApplication::instance())
                 app->terminate();
             else
                 QCoreApplication::quit();
         }, {}}},
    });
}

KWAppDelegate::~KWAppDelegate()
{
    if (shared() == this)
        shared() = nullptr;
}

KWAppDelegate *KWAppDelegate::sharedDelegate()
{
    return shared();
}

QString KWAppDelegate::perhapsProString(const QString &text)
{
    return rzstring::stringByReplacing(text, KWFamilyWord, KWAppNameAppName);
}

// --- What the main interface provides ---------------------------------------------

void KWAppDelegate::setMainMenu(const MainMenu &menu)
{
    m_mainMenu = menu;
    m_ownedMenuBar.reset(menu.menuBar);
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
    m_documentController = controller;
}

void KWAppDelegate::setPreferencesManager(KWPreferencesManager *manager)
{
    m_preferences = manager;
}

RZPDFDocumentController *KWAppDelegate::documentController() const
{
    return m_documentController ? m_documentController.data() : RZPDFDocumentController::sharedController();
}

KWPreferencesManager *KWAppDelegate::preferencesManager() const
{
    return m_preferences ? m_preferences.data() : KWPreferencesManager::sharedManager();
}

// --- Launch ---------------------------------------------------------------------------

void KWAppDelegate::awakeFromNib()
{
    if (m_scriptsMenu || !m_mainMenu.menuBar)
        return;
    // The Scripts menu follows every menu of the main menu; its items come
    // from the user's scripts folder and are added by the Scripts menu code.
    // Until it has items its title stays out of the menu bar.
    m_scriptsMenu = m_mainMenu.menuBar->addMenu(MainMenu::title(QStringLiteral("Scripts")));
    m_scriptsMenu->menuAction()->setVisible(false);

    // The update controller and the about box are set up by their own code.

    // The bare Delete key (and the backspace key, which Mac keyboards label
    // Delete) fires the Delete command; text fields still take it first.
    if (QAction *del = m_mainMenu.deleteMenuItem)
        del->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});

    checkForNewVersionLaunched();
}

void KWAppDelegate::checkForNewVersionLaunched()
{
    if (m_defaults->objectForKey(KWAppLastVersionLaunchedPref).isValid())
        return;
    m_defaults->removeObject(KWAppDocToolbarConfigurationPref);
    m_defaults->synchronize();
}

bool KWAppDelegate::applicationWillFinishLaunching()
{
    if (!checkManifest())
        return false;
    applyLaunchMenuChanges();
    return true;
}

bool KWAppDelegate::checkManifest()
{
    const platform::Bundle &bundle = platform::Bundle::mainBundle();
    const QString version = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
    const QVariant checked = m_defaults->objectForKey(KWAppLastManifestCheckVersionPref);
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
        text = decoder.decode(file.readAll());
        if (decoder.hasError())
            error = QStringLiteral("The file “%1” is not UTF-8 text.").arg(path);
    }

    if (!error.isEmpty()) {
        KWLog(QStringLiteral("Error reading manifest: %1").arg(error));
    } else {
        passed = true;
        const QDir root(bundle.bundlePath());
        static const QRegularExpression newline(QStringLiteral("[\\n\\r\\x{2028}\\x{2029}]"));
        for (const QString &entry : text.split(newline)) {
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
    m_highlightFormFieldsMenuItem = makeMenuItem(QStringLiteral("MainMenuHighlightFormFields"),
                                                 QStringLiteral("highlightFormFields:"), 0, true);
    insertBefore(m_mainMenu.pageNumbersMenuItem, m_highlightFormFieldsMenuItem);
    m_highlightLinksMenuItem = makeMenuItem(QStringLiteral("MainMenuHighlightLinks"),
                                            QStringLiteral("highlightLinks:"), 0, true);
    insertBefore(m_highlightFormFieldsMenuItem, m_highlightLinksMenuItem);

    rzmenu::removeItemWithSelector(m_mainMenu.menuBar, QStringLiteral("openWelcomeWindow:"));

    // The second item is the Alt-modified form of the first: whole document
    // instead of the current page.
    QAction *createOnPage = makeMenuItem(QStringLiteral("MainMenuCreateFormFields"), QStringLiteral("doCreateFormFields:"),
                                         RZFormFieldDetectionPage, false);
    QAction *createInDocument = makeMenuItem(QStringLiteral("MainMenuCreateFormFieldsDocument"),
                                             QStringLiteral("doCreateFormFields:"), RZFormFieldDetectionDocument, false);
    insertBefore(m_mainMenu.resetFormMenuItem, createOnPage);
    insertBefore(m_mainMenu.resetFormMenuItem, createInDocument);
    MainMenu::setAlternate(createOnPage, createInDocument);

    QAction *links = makeMenuItem(QStringLiteral("MainMenuCreateLinksFromURLs"), QStringLiteral("createLinksFromURLs:"), 0, true);
    insertBefore(m_mainMenu.headerFooterMenuItem, links);

    rzmenu::replaceString(m_mainMenu.menuBar, KWFamilyWord, KWAppNameAppName);
}

void KWAppDelegate::openFiles(const QStringList &paths)
{
    RZPDFDocumentController *controller = documentController();
    if (!controller)
        return;
    for (const QString &path : paths)
        controller->openDocument(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()), true);
}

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
    handDefaultFontToEngine(preferencesManager()->defaultFont());
    m_defaults->removeObject(KWAppDownloadURLPref);
    if (QAction *bookmarks = m_mainMenu.bookmarksMenuItem) {
        bookmarks->setText(MainMenu::title(QStringLiteral("Bookmarks")));
        if (QMenu *submenu = bookmarks->menu()) {
            for (QAction *item : submenu->actions()) {
                if (platform::actionTag(item) == 8)
                    item->setText(MainMenu::title(QStringLiteral("Add Bookmark")));
            }
        }
    }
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
    m_defaults->setObject(KWAppLastVersionLaunchedPref,
                          platform::Bundle::mainBundle().objectForInfoDictionaryKey(
                              QStringLiteral("CFBundleShortVersionString")));
}

void KWAppDelegate::openVisibleUtilityWindows()
{
    const auto wasVisible = [this](const QString &key) {
        return m_defaults->stringForKey(key).toUpper() == QLatin1String("TRUE");
    };
    if (m_libraryPanel && wasVisible(KWAppLibraryVisiblePref))
        m_libraryPanel->setVisible(true);
    if (m_propertiesPanel && wasVisible(KWAppPropertiesVisiblePref))
        m_propertiesPanel->setVisible(true);

    RZPDFDocumentController *controller = documentController();
    if (controller && controller->documents().isEmpty()) {
        m_initialDialogsDone = true;
        controller->openDocument();
    }
}

// --- Quit -------------------------------------------------------------------------------

void KWAppDelegate::applicationWillTerminate()
{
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
