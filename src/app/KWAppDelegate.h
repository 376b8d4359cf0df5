#pragma once

#include "app/MainMenu.h"
#include "platform/Responder.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QFont;
class QLocale;
class QMenuBar;
class KWAboutBox;
class KWDocInfoController;
class KWDocInfoPane;
class KWPermissionsController;
class KWUpdateController;
class KWPreferencesManager;
class KWPreferencesWindowController;
class RZPDFDocumentController;

namespace platform {
class Document;
class UserDefaults;
} // namespace platform

// Keys of the user defaults that start-up and quit read and write.
extern const QString KWAppLastVersionLaunchedPref;   // "lastversionlaunched"
extern const QString KWAppLastManifestCheckVersionPref; // "lastManifestCheckVersion"
extern const QString KWAppDocToolbarConfigurationPref;  // the document toolbar's stored layout
extern const QString KWAppLibraryVisiblePref;           // "TRUE" or "FALSE"
extern const QString KWAppPropertiesVisiblePref;        // "TRUE" or "FALSE"
extern const QString KWAppDownloadURLPref;              // "IK-downloadURL", cleared at launch

// The application delegate: the application's life from the loading of the
// main menu to quitting (the manifest check, the menu edits before launch,
// opening the files handed over, the Open panel instead of an untitled
// document, the utility panels restored at launch and recorded at quit) and
// the menu items and shared objects other code reaches through it. It is
// the last link of the responder chain.
class KWAppDelegate : public QObject, public platform::Responder {
    Q_OBJECT
public:
    // `defaults` is where the delegate's own keys live; the standard user
    // defaults unless given.
    explicit KWAppDelegate(platform::UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~KWAppDelegate() override;

    // The first delegate made; null before.
    static KWAppDelegate *sharedDelegate();

    // `text` with every "Ledrin" (literal, case-sensitive) replaced by the
    // product's display name; no table lookup, always applied.
    static QString perhapsProString(const QString &text);

    // Gives the preferred default font of new text to the PDF engine; at
    // launch and whenever the preference changes.
    static void handDefaultFontToEngine(const QFont &font);

    // --- What the main interface provides ------------------------------------
    // Takes the menu bar of `menu`; its named items become the outlets.
    void setMainMenu(const ledrin::MainMenu &menu);
    // The menus of the bar taken got their items: the outlets are read again
    // and the launch's edits of the items that were waiting for them are made.
    void mainMenuFilled(const ledrin::MainMenu &menu);
    QMenuBar *mainMenu() const { return m_mainMenu.menuBar; }
    const ledrin::MainMenu &mainMenuOutlets() const { return m_mainMenu; }
    // Adds the main menu's menus to a window's own menu bar.
    void installMainMenu(QMenuBar *bar) const;
    void setDocumentController(RZPDFDocumentController *controller);
    RZPDFDocumentController *documentController() const;
    void setPreferencesManager(KWPreferencesManager *manager);
    KWPreferencesManager *preferencesManager() const;
    // The preferences window of preferencesManager().
    KWPreferencesWindowController *preferencesWindowController();
    platform::UserDefaults *userDefaults() const { return m_defaults; }
    // The floating panels (the inspector subsystem supplies them). Here
    // only their visibility matters, and the properties panel's pane: its
    // int property "category" (0 tools, 1 forms, 2 document info,
    // 3 permissions). They are made when first shown or asked for: most
    // launches never show them, and building them would delay the first
    // page.
    void setLibraryPanel(QWidget *panel) { m_libraryPanel = panel; }
    QWidget *libraryPanel() const;
    void setPropertiesPanel(QWidget *panel) { m_propertiesPanel = panel; }
    QWidget *propertiesPanel() const;
    // Makes whatever panel nobody supplied as a placeholder: the library,
    // the properties panel with its four panes, the text properties panel.
    // A Document Info pane made after a document came to the front shows
    // that document.
    void loadPanels();
    // The panes the properties panel shows, and the text properties panel.
    QWidget *toolsView() const;
    QWidget *formsView() const;
    KWDocInfoPane *docInfoView() const;
    QWidget *permissionsView() const;
    QWidget *textPropsPanel() const;
    QString libraryPanelTitle() const;
    QString propertiesPanelTitle() const;
    QString toolsPanelTitle() const;
    QString docInfoPanelTitle() const;
    QString formsPanelTitle() const;
    QString textPropsPanelTitle() const;
    KWPermissionsController *permissionsController() const { return m_permissionsController.get(); }
    // The application-wide information controller behind the Document Info
    // pane; it follows the document in front whether or not the pane is made.
    KWDocInfoController *docInfoController() const;
    // Another document came to the front: the information and permissions
    // controllers show it; `currentPage` is the page index its view shows.
    void selectionChanged(platform::Document *document, qint64 currentPage = 0);
    // A document closes: when the controllers show it, they let it go.
    void documentClosed(platform::Document *document);
    KWUpdateController *updateController() const;

    QAction *deleteMenuItem() const { return m_mainMenu.deleteMenuItem; }
    QAction *showRulerMenuItem() const { return m_mainMenu.showRulerMenuItem; }
    QAction *pageNumbersMenuItem() const { return m_mainMenu.pageNumbersMenuItem; }
    QAction *resetFormMenuItem() const { return m_mainMenu.resetFormMenuItem; }
    QAction *headerFooterMenuItem() const { return m_mainMenu.headerFooterMenuItem; }
    QAction *bookmarksMenuItem() const { return m_mainMenu.bookmarksMenuItem; }
    // Made at launch; the document view keeps their check marks in step.
    QAction *highlightFormFieldsMenuItem() const { return m_highlightFormFieldsMenuItem; }
    QAction *highlightLinksMenuItem() const { return m_highlightLinksMenuItem; }
    QMenu *scriptsMenu() const { return m_scriptsMenu; }

    bool initialDialogsDone() const { return m_initialDialogsDone; }
    bool fullyLaunched() const { return m_fullyLaunched; }
    void setFullyLaunched(bool launched) { m_fullyLaunched = launched; }

    // --- Launch, in the order the application calls them ----------------------
    // One-time set-up once the main menu is there; later calls do nothing.
    void awakeFromNib();
    // With no record of an earlier launch, the document toolbar's stored
    // layout is dropped so it comes up in its default layout.
    void checkForNewVersionLaunched();
    // The manifest check, then the menu edits. False when the check failed:
    // the user has been told and the application must end.
    bool applicationWillFinishLaunching();
    // Once per bundle version: every file the manifest lists must exist;
    // each missing one is logged, then one alert. True when the check passed
    // or had passed before for this version.
    bool checkManifest();
    // The five inserted items, the removed welcome item, the product name in
    // every title.
    void applyLaunchMenuChanges();
    // Opens each file through the document controller, in order; failures
    // are reported by the controller and do not stop the others.
    void openFiles(const QStringList &paths);
    // Never an untitled document; a reopen after launch shows the Open panel.
    bool applicationShouldOpenUntitledFile();
    void applicationDidFinishLaunching();
    void showMainApplicationWindow();
    // Shows the panels that were visible at the last quit, then the Open
    // panel when no document is open.
    void openVisibleUtilityWindows();

    // --- Panels and application commands -------------------------------------
    // The library and properties panels' commands: Library and Inspector
    // show or hide; Tools, Forms, Document Info and Permissions show that
    // pane, or hide the panel when it already shows it.
    void doLibrary();
    void doInspector();
    void showPropertiesCategory(int category);
    void showLibrary();
    void doEmailSupport();
    void doReadMe();
    void doAboutBox();
    KWAboutBox *aboutBox() const;

    // The support address: the vendor's when the strings table has one,
    // else the UK address for a UK locale or a first preferred language of
    // "en-GB", else the general one.
    static QString supportAddress(const QLocale &locale, const QStringList &preferredLanguages);
    // What opens for an address: a plain e-mail address becomes a mailto
    // URL with the product name as subject; a "redirect.pl" address has its
    // places %1, %2 and %3 filled with the edition, the application's
    // version and the system's version; any other address is used as it
    // stands. Invalid when the result is not a valid URL.
    static QUrl supportURL(const QString &address);
    static QString appVersion();
    // The system's version as "major.minor.patch".
    static QString OSVersionString();

    // The scanner and batch-recognition windows come with the recognition
    // subsystem, which installs their makers. The scanner window is made
    // on first use and forgotten when it calls `done`; the batch window is
    // made once and kept. Without a maker the commands are disabled.
    using ScanWindowMaker = std::function<QWidget *(std::function<void()> done)>;
    static void setScanWindowMaker(ScanWindowMaker maker);
    using BatchOCRWindowMaker = std::function<QWidget *()>;
    static void setBatchOCRWindowMaker(BatchOCRWindowMaker maker);
    void importFromScanner();
    void ocrFiles();
    // A script's batch: shows the batch window and hands it the files;
    // false when a batch runs already (or there is no batch window).
    // `ended` hears whether the batch was cancelled and, for each file not
    // recognised and saved, a line naming it and why.
    bool batchOCR(const QList<QUrl> &urls,
                  std::function<void(bool cancelled, const QStringList &problems)> ended = {});
    QWidget *scanWindowController() const { return m_scanWindow; }
    QWidget *batchOCRWindowController() const { return m_batchOCRWindow; }

    // --- Quit -------------------------------------------------------------------
    // Records and closes the panels and ends the recognition processes.
    void applicationWillTerminate();
    void killOpenOCRProcesses();

private:
    // `panel` (a member), once the panels are made: on the first call,
    // also from const accessors.
    QWidget *madePanel(const QPointer<QWidget> &panel) const;
    // The Document Info pane if it was made; never makes it.
    KWDocInfoPane *docInfoPaneIfMade() const;
    int propertiesCategory() const;
    void addPanelCommands();
    QAction *makeMenuItem(const QString &key, const QString &selector, int tag, bool connected);
    // The launch's edits of menu items, each once, as soon as the items exist.
    void applyItemChanges();

    platform::UserDefaults *m_defaults = nullptr;
    ledrin::MainMenu m_mainMenu;
    std::unique_ptr<QMenuBar> m_ownedMenuBar;
    QPointer<RZPDFDocumentController> m_documentController;
    QPointer<KWPreferencesManager> m_preferences;
    std::unique_ptr<KWPreferencesWindowController> m_preferencesWindow;
    QPointer<QWidget> m_libraryPanel;
    QPointer<QWidget> m_propertiesPanel;
    QPointer<QWidget> m_toolsView;
    QPointer<QWidget> m_formsView;
    QPointer<QWidget> m_docInfoView;
    QPointer<QWidget> m_permissionsView;
    QPointer<KWDocInfoController> m_docInfoController;
    QPointer<platform::Document> m_selectedDocument;
    QPointer<QWidget> m_textPropsPanel;
    QList<QPointer<QWidget>> m_ownedPanels; // the placeholders made here
    QPointer<KWUpdateController> m_updateController;
    QPointer<KWAboutBox> m_aboutBox;
    QPointer<QWidget> m_scanWindow;
    QPointer<QWidget> m_batchOCRWindow;
    std::unique_ptr<KWPermissionsController> m_permissionsController;
    QPointer<QAction> m_highlightFormFieldsMenuItem;
    QPointer<QAction> m_highlightLinksMenuItem;
    QPointer<QMenu> m_scriptsMenu;
    bool m_initialDialogsDone = false;
    bool m_fullyLaunched = false;
    // Launch steps whose edits of the menu items are due or made.
    bool m_launchMenuChangesDue = false;
    bool m_launchMenuChangesMade = false;
    bool m_deleteKeysDue = false;
    bool m_deleteKeysMade = false;
    bool m_bookmarkTitlesDue = false;
    bool m_bookmarkTitlesMade = false;
};
