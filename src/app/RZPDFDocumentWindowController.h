#pragma once

#include "platform/Document.h"
#include "platform/NotificationToken.h"
#include "platform/Responder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QToolBar;
class RZBookmarksViewController;
class RZCanvasViewController;
class RZDocumentSplitViewController;
class RZEditingBarViewController;
class RZFindWindowController;
class RZPDFDocDisplay;
class RZPDFDocumentWindow;
class RZPaintHold;
class RZSidebarViewController;
class RZTextField;
class RZToolbar;
class RZToolbarItem;

namespace platform {
struct ActionState;
} // namespace platform

// Runs the window of one document: its content is the split of sidebar and
// canvas, the editing bar sits in a row under the toolbar, the toolbar shows
// the page number and zoom fields, the title says which page is shown, and
// the find window is made on first use. It answers the window's commands
// (sidebar, editing bar, navigation, paging, zoom, find, close) and hands
// the commands of the document view to it when the focus is elsewhere.
//
// The window owns the controller; the controller is the window's link in
// the responder chain.
class RZPDFDocumentWindowController : public QObject, public platform::Responder {
    Q_OBJECT
public:
    // Makes the window with its content, toolbar and editing bar.
    RZPDFDocumentWindowController();
    ~RZPDFDocumentWindowController() override;

    RZPDFDocumentWindow *window() const { return m_window; }
    platform::Document *document() const { return m_document; }
    // Hands the document to the split (and so to the sidebar tabs and the
    // canvas, which makes the document view), then picks the first tab.
    void setDocument(platform::Document *document);

    // --- Parts ------------------------------------------------------------------
    RZDocumentSplitViewController *documentSplitViewController() const { return m_split; }
    RZSidebarViewController *sidebarViewController() const;
    // Cached weakly, fetched again from the split when gone.
    RZCanvasViewController *canvasViewController();
    RZBookmarksViewController *bookmarksViewController();
    RZEditingBarViewController *editingBarViewController() const { return m_editingBar; }
    QToolBar *editingBarRow() const { return m_editingBarRow; }
    RZToolbar *toolbar() const { return m_toolbar; }
    RZPDFDocDisplay *docDisplay() const;
    // Made on first use.
    RZFindWindowController *findWindowController();
    bool didCreateFindWindowController() const;

    bool isSidebarCollapsed() const;
    bool isEditingBarCollapsed() const;
    // Height of the editing bar's view; -1 without one.
    int editingBarHeight() const;
    int sidebarWidth() const;
    // What the window adds around its content: menu bar and toolbar.
    int chromeHeight() const;

    // --- The first sidebar tab ----------------------------------------------------------
    // The tab a new window opens on: the embedded-files tab (3) for a
    // document whose page mode asks for its attachments, else the
    // preference (-1 collapsed, above 2 the embedded-files tab, below -1
    // the first tab). -1 means collapsed.
    static int firstSidebarTab(int enginePageMode, int defaultSidebar);
    void selectSidebarBasedOnDocAndPreferences();

    // --- Title ----------------------------------------------------------------------------------
    // Stores the page count and the 1-based current page and updates the
    // title, unless both are what the title already shows.
    void updateWindowTitleWithTotalPages(qint64 totalPages, qint64 currentPage);
    qint64 totalPagesForTitle() const { return m_totalPagesForTitle; }
    qint64 currentPageForTitle() const { return m_currentPageForTitle; }
    // The display name, or the name an "InfoPlist.strings" file in the
    // document's folder gives, then " (Page n of m)" unless the document
    // suppresses it or has no pages counted yet.
    QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    void synchronizeWindowTitleWithDocumentName();
    // The line under the pages that says why a copy of a handed-over file
    // asks for a place when first saved; null while none is shown.
    QLabel *copyNotice() const;
    // How often the title was set; it is never set again for equal values.
    int titleSynchronizationCount() const { return m_titleSynchronizations; }
    // The "CFBundleDisplayName" of "InfoPlist.strings" in `folder`, made
    // fit for a title; empty when there is none.
    static QString displayNameFromStringsFile(const QString &folder);

    // --- Toolbar fields ---------------------------------------------------------------------
    RZToolbarItem *toolbarItemWithIdentifier(const QString &identifier) const;
    RZTextField *pageNumberView() const;
    RZTextField *scaleFactorView() const;
    // The page-number field's number; 0 when it holds none.
    quint64 pageNumber() const;
    void setPageNumber(quint64 number);
    // The zoom field's value (1.0 is 100 %, shown as a percentage).
    float scaleFactor() const;
    void setScaleFactor(float factor);

    // --- Actions (the sender's tag counts) ------------------------------------------------------
    // Tag 0 shows or hides the sidebar, tag 1 the editing bar.
    void toggleViews(QAction *sender);
    void toggleViewsWithTag(int tag, QAction *sender);
    void setSidebarHidden();
    // Opens a collapsed sidebar, then shows the tab of the sender's tag.
    void viewSidebarAction(QAction *sender);
    // Tag 0 back, 1 forward.
    void navigateAction(QAction *sender);
    // Tag 0 previous, 1 next page.
    void pageAction(QAction *sender);
    // Tag 0 actual size, 1 zoom in, 2 zoom out, 3 to width, 4 to fit.
    void zoomAction(QAction *sender);
    void changePageNumber();
    void changeScaleFactor();
    void toggleFind();
    void performAltFindPanelAction(QAction *sender);

    // --- Closing --------------------------------------------------------------------------------
    // Takes the content off the window and closes the find window.
    bool windowShouldClose();

    // --- Responder --------------------------------------------------------------------------------
    bool respondsTo(const QString &selector) const override;
    void perform(const QString &selector, QAction *sender) override;
    void validate(const QString &selector, platform::ActionState &state) override;

private:
    void windowDidLoad();
    void addCommandTable();
    void validateToggleViews(platform::ActionState &state);
    // Sends the selector the sender's tag picks to the document view.
    void sendByTag(QAction *sender, const QStringList &selectors);
    // The document view or its scroll view, when one answers `selector`.
    platform::Responder *forwardTarget(const QString &selector) const;
    void observeDocument();
    void documentWillClose();
    void mainStateChanged(bool main);
    void validateBarsForFirstFrame();
    // The first frame shows the page without the sidebar, which is drawn
    // (and its thumbnails rendered) once the page in sight is sharp.
    void holdPartsUntilFirstPagesDrawn();
    void scaleFactorInViewChanged(float factor);
    void startingPageInViewChanged(qint64 index);
    void pagesChanged();
    bool windowMayClose();

    QPointer<RZPDFDocumentWindow> m_window;
    // The window's address as the dispatcher's key, taken while the window
    // was whole: the controller dies among the window's children, when the
    // window is no longer an RZPDFDocumentWindow to cast to.
    QWidget *m_windowKey = nullptr;
    QPointer<platform::Document> m_document;
    RZDocumentSplitViewController *m_split = nullptr;
    RZEditingBarViewController *m_editingBar = nullptr;
    QToolBar *m_editingBarRow = nullptr;
    QPointer<QLabel> m_copyNotice;
    RZToolbar *m_toolbar = nullptr;
    QPointer<RZFindWindowController> m_findWindowController;
    QPointer<RZBookmarksViewController> m_bookmarksViewController;
    QPointer<RZCanvasViewController> m_canvasViewController;

    QString m_hideSidebarTooltip;
    QString m_showSidebarTooltip;
    QString m_hideToolsTooltip;
    QString m_showToolsTooltip;

    platform::NotificationToken m_scaleFactorObserver;
    platform::NotificationToken m_startingPageObserver;
    platform::NotificationToken m_pagesChangedObserver;
    platform::NotificationToken m_reorderedObserver;
    platform::NotificationToken m_firstPagesObserver;
    QPointer<RZPaintHold> m_paintHold;
    bool m_firstFrameLaidOut = false;
    QList<QMetaObject::Connection> m_documentConnections;

    qint64 m_totalPagesForTitle = 0;
    qint64 m_currentPageForTitle = 0;
    int m_titleSynchronizations = 0;
    float m_lastScaleFactor = 1.0f;
};
