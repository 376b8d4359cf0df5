/*
 * Runs one document window: it builds the toolbar, the editing bar and the split view, attaches
 * the document to them, and keeps title, fields and buttons in step with document and view.
 * Changes in the view arrive as notifications and are written into the page and zoom fields; what
 * the user types there goes to the view, and the field is then rewritten from what the view took.
 * A command is looked up in the table of selectors first and otherwise passed to the document view
 * or its scroll view. Closing takes the split view out of the window, so later calls have to cope
 * with a null m_split.
 */
#include "app/RZPDFDocumentWindowController.h"

#include "app/KWAppDelegate.h"
#include "foundation/KWPreferencesManager.h"
#include "app/RZDocDisplayTarget.h"
#include "foundation/RZLocalizedString.h"
#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFShellDocument.h"
#include "foundation/RZStringsFile.h"
#include "app/RZTextField.h"
#include "app/RZToolbar.h"
#include "app/RZToolbarItem.h"
#include "convert/RZPDFDocDisplayVestrelDCS.h"
#include "inspector/RZEditingBarViewController.h"
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/NotificationCenter.h"
#include "search/RZFindWindowController.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZDocumentSplitViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "view/RZPDFDocDisplayToolbarValidation.h"
#include "view/RZCanvasViewController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocScrollingView.h"
#include "widgets/RZPaintHold.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

// The longest name a strings file may put into a title.
constexpr int maximumTitleNameLength = 200;

// How long the parts held out of the first frame wait for the page in
// sight at most: a page slow to draw does not keep the bars away.
constexpr int firstPagesWaitMs = 500;

// The position in the list is the tag of the toolbar segment or menu item: tag 0 is actual size,
// tag 2 zooms out, tag 4 fits the page. Reordering the list changes what existing items do.
const QStringList &zoomSelectors()
{
    static const QStringList selectors{QStringLiteral("zoomActualSize:"), QStringLiteral("zoomIn:"),
                                       QStringLiteral("zoomOut:"), QStringLiteral("zoomToWidth:"),
                                       QStringLiteral("zoomToFit:")};
    return selectors;
}

// Each of these becomes a command of its own in addCommandTable(), where the prefix "addBookmark"
// separates the two that add from the three that need a shown outline.
const QStringList &bookmarkSelectors()
{
    static const QStringList selectors{QStringLiteral("addBookmarkEntry:"), QStringLiteral("addBookmark:"),
                                       QStringLiteral("demoteBookmarkEntry:"), QStringLiteral("promoteBookmarkEntry:"),
                                       QStringLiteral("removeBookmarkEntry:")};
    return selectors;
}

// No sender counts as tag 0, which is also a real tag: a call without an action takes the first
// choice of a list.
int tagOf(const QAction *sender)
{
    return sender ? platform::actionTag(sender) : 0;
}

} // namespace

// The window becomes the parent, so deleting the window deletes this controller as well. The
// address is kept separately in m_windowKey for the destructor, when m_window can no longer be
// relied on as a window.
RZPDFDocumentWindowController::RZPDFDocumentWindowController()
{
    m_window = new RZPDFDocumentWindow;
    m_windowKey = m_window;
    setParent(m_window);
    windowDidLoad();
}

RZPDFDocumentWindowController::~RZPDFDocumentWindowController()
{
    // The window may be half gone: its address only serves as the key.
    platform::CommandDispatcher::instance().setWindowController(m_windowKey, nullptr);
}

// --- Loading ------------------------------------------------------------------------------

void RZPDFDocumentWindowController::windowDidLoad()
{
    m_hideSidebarTooltip = RZLocalizedString(QStringLiteral("LedrinHideSidebar"));
    m_showSidebarTooltip = RZLocalizedString(QStringLiteral("LedrinShowSidebar"));
    m_hideToolsTooltip = RZLocalizedString(QStringLiteral("MainMenuHideEditingBar"));
    m_showToolsTooltip = RZLocalizedString(QStringLiteral("MainMenuShowEditingBar"));

    // The split view comes first: the window searches for the document view below its central
    // widget, so docDisplay() has nowhere to look before this.
    m_split = new RZDocumentSplitViewController;
    m_window->setCentralWidget(m_split);

    m_toolbar = new RZToolbar(m_window);
    m_toolbar->addDefaultItems();
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);

    // The editing bar: its own row under the toolbar.
    m_window->addToolBarBreak(Qt::TopToolBarArea);
    m_editingBarRow = new QToolBar(m_window);
    m_editingBarRow->setObjectName(QStringLiteral("editingBarRow"));
    m_editingBarRow->setMovable(false);
    m_editingBarRow->setFloatable(false);
    m_editingBarRow->setContextMenuPolicy(Qt::PreventContextMenu);
    m_editingBar = new RZEditingBarViewController;
    m_editingBarRow->addWidget(m_editingBar);
    m_window->addToolBar(Qt::TopToolBarArea, m_editingBarRow);

    // The editing bar has to exist by now, because isEditingBarCollapsed() answers true without
    // one and the button would start unchecked. The tip names what a click would do, hence the
    // "show" text for a collapsed bar.
    QAction *tools = m_toolbar->toolsButton();
    tools->setChecked(!isEditingBarCollapsed());
    tools->setToolTip(isEditingBarCollapsed() ? m_showToolsTooltip : m_hideToolsTooltip);
    m_toolbar->sidebarButton()->setChecked(!isSidebarCollapsed());
    m_toolbar->sidebarButton()->setToolTip(isSidebarCollapsed() ? m_showSidebarTooltip : m_hideSidebarTooltip);

    // editingFinished comes with Return and also when the focus leaves the field, so a typed page
    // number takes effect without Return.
    if (RZTextField *field = pageNumberView())
        connect(field, &QLineEdit::editingFinished, this, [this] { changePageNumber(); });
    if (RZTextField *field = scaleFactorView())
        connect(field, &QLineEdit::editingFinished, this, [this] { changeScaleFactor(); });

    // The view may announce itself before the window shows; only this
    // window's view counts.
    auto &center = platform::NotificationCenter::defaultCenter();
    // The weak pointer lets a notification that arrives after the controller is gone fall through
    // without effect.
    QPointer<RZPDFDocumentWindowController> self(this);
    // Registered for notifications from all senders, since the view may not be known yet; the
    // handler compares the sender with the present docDisplay(). The null check on the sender
    // matters: without it, a notification without an object would match a window without a view.
    m_scaleFactorObserver = center.addObserver(
        RZPDFDocDisplayScaleFactorInViewChanged, nullptr, [self](const platform::Notification &note) {
            if (self && note.object() && note.object() == self->docDisplay())
                self->scaleFactorInViewChanged(note.userInfo.value(RZPDFDocDisplayScaleFactorInViewKey).toFloat());
        });
    m_startingPageObserver = center.addObserver(
        RZPDFDocDisplayStartingPageInViewChanged, nullptr, [self](const platform::Notification &note) {
            if (self && note.object() && note.object() == self->docDisplay())
                self->startingPageInViewChanged(note.userInfo.value(RZPDFDocDisplayStartingPageInViewKey).toLongLong());
        });

    // The table is filled before the dispatcher learns of this controller, so a command sent right
    // after the registration already finds its entry.
    addCommandTable();
    platform::CommandDispatcher::instance().setWindowController(m_window, this);
    if (KWAppDelegate *delegate = KWAppDelegate::sharedDelegate())
        delegate->installMainMenu(m_window->menuBar());
    connect(m_window, &RZPDFDocumentWindow::mainStateChanged, this, &RZPDFDocumentWindowController::mainStateChanged);
    connect(m_window, &RZPDFDocumentWindow::laidOutForFirstFrame, this,
            &RZPDFDocumentWindowController::validateBarsForFirstFrame);
    // The handler answers the window's close request through windowMayClose(), which may refuse
    // and leave everything in place.
    m_window->setCloseHandler([this] { return windowMayClose(); });
    m_toolbar->validateItems();
}

// Pairs each selector with what performs it and, where needed, a rule that sets its state; empty
// braces mean there is no rule of its own. respondsTo(), perform() and validate() consult this
// table before they turn to the view, so an entry here hides a command of the same name in the
// view.
void RZPDFDocumentWindowController::addCommandTable()
{
    using platform::ActionState;
    const auto enabledWithView = [this](ActionState &s) { s.enabled = docDisplay() != nullptr; };
    // The toolbar's segments follow the view's rule for their item.
    const auto segmentOfView = [this](ActionState &s) {
        // Enabled is set before the view's rule runs, so the rule has the last word. Its result is
        // ignored here, unlike for zoomAction:, which falls back on a second rule.
        RZPDFDocDisplay *view = docDisplay();
        s.enabled = view != nullptr;
        if (view)
            RZPDFDocDisplayToolbarValidation::validate(*view, s);
    };
    addCommands({
        {QStringLiteral("toggleFind:"), {[this](QAction *) { toggleFind(); }, {}}},
        {QStringLiteral("performAltFindPanelAction:"),
         {[this](QAction *sender) { performAltFindPanelAction(sender); },
          // Next and previous need a search; taking the selection opens the window.
          [this](ActionState &s) { s.enabled = didCreateFindWindowController() || s.tag == 7; }}},
        {QStringLiteral("setSidebarHidden:"),
         {[this](QAction *) { setSidebarHidden(); },
          [this](ActionState &s) { s.checked = isSidebarCollapsed() ? Qt::Checked : Qt::Unchecked; }}},
        {QStringLiteral("viewSidebarAction:"),
         {[this](QAction *sender) { viewSidebarAction(sender); },
          [this](ActionState &s) {
              // Checked needs both the matching tab and an open sidebar: with the sidebar
              // collapsed no tab item is ticked, though a tab is still selected inside.
              const RZSidebarViewController *sidebar = sidebarViewController();
              const bool shown = sidebar && sidebar->selectedTabViewItemIndex() == s.tag && !isSidebarCollapsed();
              s.checked = shown ? Qt::Checked : Qt::Unchecked;
          }}},
        {QStringLiteral("toggleViews:"),
         {[this](QAction *sender) { toggleViews(sender); }, [this](ActionState &s) { validateToggleViews(s); }}},
        {QStringLiteral("navigateAction:"), {[this](QAction *sender) { navigateAction(sender); }, segmentOfView}},
        {QStringLiteral("pageAction:"), {[this](QAction *sender) { pageAction(sender); }, segmentOfView}},
        {QStringLiteral("zoomAction:"),
         {[this](QAction *sender) { zoomAction(sender); },
          [this](ActionState &s) {
              RZPDFDocDisplay *view = docDisplay();
              // A tag outside the list, such as 5 or -1, yields an empty selector, and the item is
              // disabled.
              const QString selector = zoomSelectors().value(s.tag);
              s.enabled = view && !selector.isEmpty();
              // The toolbar rule is asked first; where it answers false, the view judges the
              // selector behind the tag, so tag 1 is then validated as "zoomIn:".
              if (s.enabled && !RZPDFDocDisplayToolbarValidation::validate(*view, s) && view->respondsTo(selector))
                  view->validate(selector, s);
          }}},
        {QStringLiteral("changePageNumber:"), {[this](QAction *) { changePageNumber(); }, enabledWithView}},
        {QStringLiteral("changeScaleFactor:"), {[this](QAction *) { changeScaleFactor(); }, enabledWithView}},
        {QStringLiteral("performClose:"), {[this](QAction *) { m_window->close(); }, {}}},
        {QStringLiteral("exportDocument:"),
         {[this](QAction *) {
              if (RZPDFDocDisplay *view = docDisplay())
                  RZPDFDocDisplayVestrelDCS::of(*view).exportDocument();
          },
          [this](ActionState &s) {
              // The cast gives null for no document as well as for one of another kind, and both
              // disable the export, as does a document without pages.
              const auto *pdf = qobject_cast<RZPDFDocument *>(m_document.data());
              s.enabled = pdf && pdf->pageCount() > 0;
          }}},
    });
    for (const QString &selector : bookmarkSelectors()) {
        // Adding shows the outline tab first; the other edits need it shown.
        const bool adds = selector.startsWith(QLatin1String("addBookmark"));
        // The selector and the flag are captured by value because the lambdas outlive this turn of
        // the loop.
        addCommand(selector, {[this, selector, adds](QAction *sender) {
                                  RZSidebarViewController *sidebar = sidebarViewController();
                                  // The sidebar is opened and the outline tab selected before the
                                  // command is performed, so the new entry appears in an outline
                                  // the user can see.
                                  if (adds && sidebar && m_split) {
                                      if (isSidebarCollapsed())
                                          m_split->setSidebarCollapsed(false);
                                      sidebar->setSelectedTabViewItemIndex(RZSidebarViewController::BookmarksTab);
                                  }
                                  if (auto *bookmarks = bookmarksViewController(); bookmarks && bookmarks->respondsTo(selector))
                                      bookmarks->perform(selector, sender);
                              },
                              [this, selector, adds](ActionState &s) {
                                  RZBookmarksViewController *bookmarks = bookmarksViewController();
                                  const RZSidebarViewController *sidebar = sidebarViewController();
                                  // Adding stays enabled with the sidebar collapsed or on another
                                  // tab, because performing it opens the outline. Demoting,
                                  // promoting and removing act on entries the user must be able to
                                  // see.
                                  s.enabled = bookmarks && bookmarks->respondsTo(selector)
                                              && (adds || (sidebar && !isSidebarCollapsed()
                                                           && sidebar->selectedTabViewItemIndex()
                                                                  == RZSidebarViewController::BookmarksTab));
                                  // The outline refines the state only when the command is
                                  // possible at all; otherwise its rule could enable an item that
                                  // was just disabled.
                                  if (s.enabled)
                                      bookmarks->validate(selector, s);
                              }});
    }
}

// --- Document -----------------------------------------------------------------------------------

void RZPDFDocumentWindowController::setDocument(platform::Document *document)
{
    // Setting the same document again changes nothing, which also keeps the connections below from
    // being made twice.
    if (m_document == document)
        return;
    // The connections of the previous document go first. Left in place, its name changes, edits or
    // closing would still act on this window.
    for (const QMetaObject::Connection &c : std::as_const(m_documentConnections))
        disconnect(c);
    m_documentConnections.clear();
    m_document = document;
    // The new document reaches the split view before the steps below, which ask for the sidebar
    // and the document view inside it.
    if (m_split)
        m_split->setRepresentedObject(document);
    selectSidebarBasedOnDocAndPreferences();
    observeDocument();
    // Edits bring the hits of the document's search (the find window's or
    // a script's) on the changed page, or on all pages, up to date.
    auto *pdf = qobject_cast<RZPDFDocument *>(document);
    // A document that is not an RZPDFDocument gives a null view here, so the search is not
    // connected for it.
    if (RZPDFDocDisplay *view = pdf ? docDisplay() : nullptr) {
        // The search is also the context of the connection, so the captured pointer is not used
        // after the search is destroyed.
        RZPDFDocumentSearch *search = &RZPDFDocumentSearch::of(*pdf);
        m_documentConnections.append(connect(&view->changes(), &RZPDFDocDisplayChanges::activeResultsNeedRecomputing,
                                             search, [search](const RZPDFPagePtr &page) {
                                                 search->recomputeActiveResults(page);
                                             }));
    }

    m_editingBar->setDocDisplay(docDisplay());
    // The fields start from the view as it was made.
    if (RZPDFDocDisplay *view = docDisplay()) {
        // The view counts pages from 0 and the field from 1: index 0 is shown as "1".
        setPageNumber(quint64(view->startingPageInView() + 1));
        setScaleFactor(view->zooming().zoom());
    }
    m_toolbar->validateItems();
    // A window not yet in front is judged when it comes to the front:
    // judging its menu items now would hold up its first frame.
    if (m_window->isMainWindow())
        platform::CommandDispatcher::instance().scheduleValidation();
    synchronizeWindowTitleWithDocumentName();
}

// Called from setDocument() after the old connections are dropped. Signal connections go into
// m_documentConnections, the two notification observers into members of their own, so both kinds
// have to be cleared when the document changes.
void RZPDFDocumentWindowController::observeDocument()
{
    // Cleared before the null check, so that a window whose document was taken away stops
    // listening to the old one.
    m_pagesChangedObserver.reset();
    m_reorderedObserver.reset();
    if (!m_document)
        return;
    m_documentConnections.append(connect(m_document, &platform::Document::displayNameChanged, this,
                                         &RZPDFDocumentWindowController::synchronizeWindowTitleWithDocumentName));
    m_documentConnections.append(connect(m_document, &platform::Document::documentEditedChanged, this,
                                         [this](bool edited) { m_window->setWindowModified(edited); }));
    m_documentConnections.append(
        connect(m_document, &platform::Document::willClose, this, &RZPDFDocumentWindowController::documentWillClose));
    // A count in the title must not outlive the pages it counted.
    auto &center = platform::NotificationCenter::defaultCenter();
    // Removing, adding and reordering pages share one handler, since the title needs no more than
    // the present count.
    const auto changed = [this](const platform::Notification &) { pagesChanged(); };
    m_pagesChangedObserver = center.addObserver(RZPDFPagesChangedNotification, m_document, changed);
    m_reorderedObserver = center.addObserver(RZPDFDocumentReorderedNotification, m_document, changed);
}

void RZPDFDocumentWindowController::pagesChanged()
{
    // Does nothing until a count has been put in the title. The current page is held within the
    // new count: with "Page 9 of 10" and three pages removed, min(9, 7) gives "Page 7 of 7". With
    // no pages left the total is 0 and the suffix disappears.
    if (const auto *shell = dynamic_cast<const RZPDFShellDocument *>(m_document.data()); shell && m_totalPagesForTitle > 0)
        updateWindowTitleWithTotalPages(shell->pageCount(), std::min<qint64>(m_currentPageForTitle, shell->pageCount()));
}

// The order matters: the closing is announced while the view is still in the window, then the view
// is taken out, and the application delegate hears of it last.
void RZPDFDocumentWindowController::documentWillClose()
{
    m_window->announceClosing();
    windowShouldClose();
    if (KWAppDelegate *delegate = KWAppDelegate::sharedDelegate())
        delegate->documentClosed(m_document);
}

void RZPDFDocumentWindowController::validateBarsForFirstFrame()
{
    // The sidebar is held back before the bars are judged, so it is already out of the way when
    // the first frame is drawn.
    holdPartsUntilFirstPagesDrawn();
    // Only the window's own bars, judged for this window: the menus wait
    // until the window is in front.
    QList<QAction *> actions = m_toolbar->findChildren<QAction *>();
    // The row is asked as well as the toolbar because the editing bar's actions live in a toolbar
    // of their own.
    actions += m_editingBarRow->findChildren<QAction *>();
    platform::CommandDispatcher::instance().validateActions(actions, m_window);
    m_toolbar->validateItems();
}

void RZPDFDocumentWindowController::holdPartsUntilFirstPagesDrawn()
{
    if (m_firstFrameLaidOut)
        return;
    // Set before the checks below, so the one chance is used up even when there is nothing to
    // hold: a document set later does not make a visible sidebar vanish again.
    m_firstFrameLaidOut = true;
    RZPDFDocDisplay *view = docDisplay();
    const RZPDFDocument *pdf = view ? view->document() : nullptr;
    // Without a page to wait for, everything comes in the first frame.
    if (!pdf || pdf->pageCount() == 0)
        return;
    RZSidebarViewController *sidebar = sidebarViewController();
    if (!sidebar)
        return;
    // The hold ends by the view's first drawn pages or by the timer, whichever comes first. Both
    // paths allow for the hold being gone: the handler through a weak pointer, the timer by having
    // the hold as its context.
    m_paintHold = new RZPaintHold(this);
    m_paintHold->hold(sidebar);
    // Queued: the frame that drew the page goes out first.
    QPointer<RZPaintHold> hold = m_paintHold;
    // Bound to this view, so first pages drawn in another document window do not end the hold
    // here.
    m_firstPagesObserver = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayFirstPagesDrawnNotification, view, [hold](const platform::Notification &) {
            if (hold)
                QMetaObject::invokeMethod(hold, &RZPaintHold::release, Qt::QueuedConnection);
        });
    QTimer::singleShot(firstPagesWaitMs, m_paintHold, &RZPaintHold::release);
}

// The items are judged again both when the window comes to the front and when it leaves it; the
// delegate is told only on coming to the front.
void RZPDFDocumentWindowController::mainStateChanged(bool main)
{
    m_toolbar->validateItems();
    platform::CommandDispatcher::instance().scheduleValidation();
    if (!main || !m_document)
        return;
    // The Document Info pane and the permissions follow the front document.
    if (KWAppDelegate *delegate = KWAppDelegate::sharedDelegate()) {
        const RZPDFDocDisplay *view = docDisplay();
        // Without a view the first page, index 0, stands in.
        delegate->selectionChanged(m_document, view ? view->startingPageInView() : 0);
    }
}

// --- Parts ----------------------------------------------------------------------------------------------

RZSidebarViewController *RZPDFDocumentWindowController::sidebarViewController() const
{
    return m_split ? m_split->sidebarViewController() : nullptr;
}

RZCanvasViewController *RZPDFDocumentWindowController::canvasViewController()
{
    // Looked up until the split view has one and then kept, so the answer can still be given after
    // closing has cleared m_split.
    if (!m_canvasViewController && m_split)
        m_canvasViewController = m_split->canvasViewController();
    return m_canvasViewController;
}

RZBookmarksViewController *RZPDFDocumentWindowController::bookmarksViewController()
{
    // Asked for again as long as the sidebar has none to give, so an early call that gets null
    // does no harm to later ones.
    if (!m_bookmarksViewController) {
        if (RZSidebarViewController *sidebar = sidebarViewController())
            m_bookmarksViewController = sidebar->bookmarksViewController();
    }
    return m_bookmarksViewController;
}

RZPDFDocDisplay *RZPDFDocumentWindowController::docDisplay() const
{
    return m_window ? m_window->docDisplay() : nullptr;
}

// Makes the find window on first use and gives it the document and the view of that moment. Code
// that merely wants to know whether there is one must ask didCreateFindWindowController(), or it
// creates the window by asking.
RZFindWindowController *RZPDFDocumentWindowController::findWindowController()
{
    if (!m_findWindowController) {
        auto *find = new RZFindWindowController(m_window);
        find->setDocumentWindowController(this);
        find->setDocument(m_document);
        find->setDocDisplay(docDisplay());
        // The menus and their keys act for the document while the find
        // window is in front.
        platform::CommandDispatcher::instance().setWindowController(find, this);
        // As a child window it counts toward isMainWindow(): while the find window is active, the
        // document window still passes for the front one.
        m_window->addChildWindow(find);
        m_findWindowController = find;
    }
    return m_findWindowController;
}

bool RZPDFDocumentWindowController::didCreateFindWindowController() const
{
    // Lets the rule for next and previous run at each validation without building a find window.
    return !m_findWindowController.isNull();
}

bool RZPDFDocumentWindowController::isSidebarCollapsed() const
{
    // Without a split view the sidebar counts as not collapsed, the opposite of the editing bar,
    // which counts as collapsed when missing.
    return m_split && m_split->isSidebarCollapsed();
}

bool RZPDFDocumentWindowController::isEditingBarCollapsed() const
{
    return !m_editingBar || m_editingBar->isCollapsed();
}

int RZPDFDocumentWindowController::editingBarHeight() const
{
    // The height the row asks for, not the one it has, so the answer also holds while the row is
    // hidden or not yet laid out. -1 means there is no editing bar.
    return m_editingBar ? m_editingBarRow->sizeHint().height() : -1;
}

int RZPDFDocumentWindowController::sidebarWidth() const
{
    return m_split ? m_split->sidebarWidth() : -1;
}

int RZPDFDocumentWindowController::chromeHeight() const
{
    // Covers the toolbar and a menu bar that has entries. The editing bar is not included;
    // editingBarHeight() gives that separately.
    int height = m_toolbar->sizeHint().height();
    // menuWidget(), not menuBar(), which would make an empty one.
    if (const QWidget *menu = m_window->menuWidget(); menu && !menu->actions().isEmpty())
        height += menu->sizeHint().height();
    return height;
}

// --- First sidebar tab -------------------------------------------------------------------------------

int RZPDFDocumentWindowController::firstSidebarTab(int enginePageMode, int defaultSidebar)
{
    // Page mode 1 is the engine's "use attachments".
    if (enginePageMode == 1)
        return RZSidebarViewController::EmbeddedFilesTab;
    // Preferences from 3 up share the attachments tab, while 0 to 2 pass through as tab indexes. A
    // page mode of 1 has already returned by now, so such a document shows its attachments even
    // when the preference is -1.
    if (defaultSidebar > 2)
        return RZSidebarViewController::EmbeddedFilesTab;
    // -1 is passed on as it is and tells the caller to collapse the sidebar.
    if (defaultSidebar == -1)
        return -1;
    // Other negative values fall back to the first tab: -5 gives 0, while 2 stays 2.
    return std::max(defaultSidebar, 0);
}

void RZPDFDocumentWindowController::selectSidebarBasedOnDocAndPreferences()
{
    // A missing document or one of another kind counts as page mode 0, which leaves the choice to
    // the preference.
    const auto *shell = dynamic_cast<const RZPDFShellDocument *>(m_document.data());
    const int tab = firstSidebarTab(shell ? shell->enginePageMode() : 0,
                                    KWPreferencesManager::sharedManager()->defaultSidebar());
    if (!m_split)
        return;
    if (tab < 0) {
        // A visible window collapses its sidebar in the usual way; one not yet shown uses the
        // variant that keeps the frame.
        if (m_window->isVisible())
            m_split->setSidebarCollapsed(true);
        else
            m_split->setSidebarCollapsedKeepingFrame(true);
        return;
    }
    if (RZSidebarViewController *sidebar = sidebarViewController())
        sidebar->setSelectedTabViewItemIndex(tab);
}

// --- Title ------------------------------------------------------------------------------------------------

void RZPDFDocumentWindowController::updateWindowTitleWithTotalPages(qint64 totalPages, qint64 currentPage)
{
    // Worth checking first, since the view reports its starting page again and again and building
    // a title for a local file reads a strings file from the disk.
    if (totalPages == m_totalPagesForTitle && currentPage == m_currentPageForTitle)
        return;
    m_totalPagesForTitle = totalPages;
    m_currentPageForTitle = currentPage;
    synchronizeWindowTitleWithDocumentName();
}

// Gives an empty string for an empty folder, a file that cannot be read or an entry that is
// missing; the caller then keeps the document's own name.
QString RZPDFDocumentWindowController::displayNameFromStringsFile(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    const auto entries = RZStringsFile::read(QDir(folder).filePath(QStringLiteral("InfoPlist.strings")));
    if (!entries)
        return {};
    QString name = entries->value(QStringLiteral("CFBundleDisplayName"));
    // Control characters and line or paragraph separators become blanks, so the name stays on one
    // title line. "Report", two line feeds and "2" first turn into blanks between the words and
    // then, by simplified(), into "Report 2".
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    // Runs of blanks are removed before the cut, so they do not use up the permitted length.
    return name.simplified().left(maximumTitleNameLength);
}

// Builds the title in three steps: the name, then the mark of a copy, then the page count.
// "Plan.pdf" on page 3 of 12 becomes "Plan.pdf (Page 3 of 12)" where "Page" is not translated.
QString RZPDFDocumentWindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    QString title = displayName;
    // Only a document with a local file has a folder to look in. A copy has an empty URL and so
    // keeps its display name.
    if (m_document && m_document->fileUrl().isLocalFile()) {
        const QString name = displayNameFromStringsFile(QFileInfo(m_document->filePath()).absolutePath());
        if (!name.isEmpty())
            title = name;
    }
    // A copy kept apart from its file says so: saving it does not change that file.
    if (m_document && m_document->fileUrl().isEmpty() && !m_document->copiedFromPath().isEmpty())
        title = RZLocalizedString(QStringLiteral("%1 (copy)")).arg(title);
    const auto *shell = dynamic_cast<const RZPDFShellDocument *>(m_document.data());
    const bool suppressed = shell && shell->suppressShowingPagesInWindowTitle();
    if (!suppressed && m_totalPagesForTitle >= 1) {
        // The suffix is completed by itself and then appended: a "%1" in a file name would
        // otherwise be taken for a place to fill in.
        title += QStringLiteral(" (%1 %2 of %3)")
                     .arg(RZLocalizedString(QStringLiteral("Page")))
                     .arg(m_currentPageForTitle)
                     .arg(m_totalPagesForTitle);
    }
    return title;
}

void RZPDFDocumentWindowController::synchronizeWindowTitleWithDocumentName()
{
    ++m_titleSynchronizations;
    const QString name = m_document ? m_document->displayName() : QString();
    // The title is built from the plain name and the marker handled afterwards: "a[*].pdf" becomes
    // "a[*][*].pdf[*]", and Qt shows the first pair as a literal "[*]".
    QString title = windowTitleForDocumentDisplayName(name);
    // "[*]" marks where the window shows unsaved changes; a literal one is doubled.
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    m_window->setWindowTitle(title + QLatin1String("[*]"));
    // Follows the title because Qt shows the modified state at the "[*]" placeholder, which has to
    // be there first.
    m_window->setWindowModified(m_document && m_document->isDocumentEdited());

    // A copy of a file from a folder that is emptied behind the user's back
    // says so, and why its first save asks where to keep it.
    const bool copy = m_document && m_document->fileUrl().isEmpty() && !m_document->copiedFromPath().isEmpty();
    // Made at the first copy and reused from then on. statusBar() creates a status bar when
    // called, so a window that never shows a copy gets none here.
    if (copy && !m_copyNotice) {
        m_copyNotice = new QLabel(m_window);
        m_copyNotice->setObjectName(QStringLiteral("copyNotice"));
        m_copyNotice->setWordWrap(true);
        m_copyNotice->setContentsMargins(6, 2, 6, 2);
        m_window->statusBar()->addWidget(m_copyNotice, 1);
        m_window->statusBar()->setSizeGripEnabled(false);
    }
    // Runs for later changes too: once the copy has been saved to a file of its own, the text is
    // emptied and the status bar hidden.
    if (m_copyNotice) {
        m_copyNotice->setText(
            copy ? RZLocalizedString(QStringLiteral("This is a copy of “%1”, opened from a temporary folder that is "
                                                    "emptied automatically: saving asks where to keep it."))
                       .arg(QFileInfo(m_document->copiedFromPath()).fileName())
                 : QString());
        m_window->statusBar()->setVisible(copy);
    }
}

QLabel *RZPDFDocumentWindowController::copyNotice() const
{
    // Visibility is judged relative to the window, so the notice is found even before the window
    // itself is shown, and not once the status bar is hidden.
    return m_copyNotice && m_copyNotice->isVisibleTo(m_window) ? m_copyNotice.data() : nullptr;
}

// --- Toolbar fields --------------------------------------------------------------------------------------

RZToolbarItem *RZPDFDocumentWindowController::toolbarItemWithIdentifier(const QString &identifier) const
{
    return m_toolbar->itemWithIdentifier(identifier);
}

RZTextField *RZPDFDocumentWindowController::pageNumberView() const
{
    return m_toolbar->pageNumberField();
}

RZTextField *RZPDFDocumentWindowController::scaleFactorView() const
{
    return m_toolbar->scaleFactorField();
}

quint64 RZPDFDocumentWindowController::pageNumber() const
{
    // 0 means no usable number: no field, an empty one, or text such as "abc". Real page numbers
    // start at 1, so the two cannot be confused.
    RZTextField *field = pageNumberView();
    bool ok = false;
    const quint64 number = field ? field->text().trimmed().toULongLong(&ok) : 0;
    return ok ? number : 0;
}

void RZPDFDocumentWindowController::setPageNumber(quint64 number)
{
    // setText() does not emit editingFinished, so writing the field does not send the view to a
    // page again.
    if (RZTextField *field = pageNumberView())
        field->setText(QString::number(number));
}

float RZPDFDocumentWindowController::scaleFactor() const
{
    RZTextField *field = scaleFactorView();
    if (!field)
        return m_lastScaleFactor;
    // Accepts the text with or without the percent sign and with blanks around it: "150 %" loses
    // the sign, then the blank, and 150 / 100 gives 1.5.
    QString text = field->text().trimmed();
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(percent) ? float(percent / 100.0) : m_lastScaleFactor;
}

void RZPDFDocumentWindowController::setScaleFactor(float factor)
{
    // The exact factor is remembered beside the rounded text: 1.333 is shown as "133%", but the
    // fallback of scaleFactor() still returns 1.333.
    m_lastScaleFactor = factor;
    if (RZTextField *field = scaleFactorView())
        field->setText(QStringLiteral("%1%").arg(std::lround(double(factor) * 100.0)));
}

void RZPDFDocumentWindowController::scaleFactorInViewChanged(float factor)
{
    // Writes the field and does not touch the zoom, so the view's notification does not come back
    // to it as a new request.
    setScaleFactor(factor);
}

void RZPDFDocumentWindowController::startingPageInViewChanged(qint64 index)
{
    // A negative index counts as the first page: -1 becomes 0 and is shown as 1.
    setPageNumber(quint64(std::max<qint64>(index, 0) + 1));
    const auto *shell = dynamic_cast<const RZPDFShellDocument *>(m_document.data());
    // A document that is not a shell document reports a total of 0, which leaves the page count
    // out of the title.
    updateWindowTitleWithTotalPages(shell ? shell->pageCount() : 0, qint64(pageNumber()));
}

// --- Actions ----------------------------------------------------------------------------------------------

void RZPDFDocumentWindowController::toggleViews(QAction *sender)
{
    toggleViewsWithTag(tagOf(sender), sender);
}

void RZPDFDocumentWindowController::toggleViewsWithTag(int tag, QAction *sender)
{
    if (tag == 1) {
        // The state is read before anything changes, since the rest follows from it: a bar that
        // was collapsed is shown, its button checked, and the tip switched to the "hide" text.
        const bool wasCollapsed = isEditingBarCollapsed();
        const QString tooltip = wasCollapsed ? m_hideToolsTooltip : m_showToolsTooltip;
        // The bar stays owned here while off the window.
        m_editingBarRow->setVisible(wasCollapsed);
        m_editingBar->setCollapsed(!wasCollapsed);
        QAction *tools = m_toolbar->toolsButton();
        // The button is set whoever sent the command, so toggling the bar from a menu keeps the
        // toolbar right.
        tools->setChecked(wasCollapsed);
        tools->setToolTip(tooltip);
    } else if (tag == 0 && m_split) {
        const bool wasCollapsed = isSidebarCollapsed();
        const QString tooltip = wasCollapsed ? m_hideSidebarTooltip : m_showSidebarTooltip;
        m_split->setSidebarCollapsed(!wasCollapsed);
        // Updated at once only when the button itself was clicked. For other senders, and for
        // viewSidebarAction(), which passes none, the button gets its state through
        // validateToggleViews().
        if (sender && sender == m_toolbar->sidebarButton()) {
            sender->setChecked(wasCollapsed);
            sender->setToolTip(tooltip);
        }
    }
}

void RZPDFDocumentWindowController::validateToggleViews(platform::ActionState &s)
{
    // A state without an action is treated like a menu item, and so gets a title and no tip.
    const bool toolbarButton = s.action && (s.action == m_toolbar->sidebarButton() || s.action == m_toolbar->toolsButton());
    QString text;
    bool shown = false;
    if (s.tag == 0) {
        shown = !isSidebarCollapsed();
        text = shown ? m_hideSidebarTooltip : m_showSidebarTooltip;
    } else if (s.tag == 1) {
        shown = !isEditingBarCollapsed();
        text = shown ? m_hideToolsTooltip : m_showToolsTooltip;
    } else {
        // Tags other than 0 and 1 leave the state untouched, matching toggleViewsWithTag(), which
        // ignores them.
        return;
    }
    // Toolbar buttons show the state and name the change in their tip; menu
    // items name the change in their title.
    if (toolbarButton) {
        s.checked = shown ? Qt::Checked : Qt::Unchecked;
        s.action->setToolTip(text);
    } else {
        s.title = RZLocalizedString(text);
    }
}

void RZPDFDocumentWindowController::setSidebarHidden()
{
    // Hides and never shows: sent twice, it leaves the sidebar hidden, unlike toggleViews:.
    if (m_split)
        m_split->setSidebarCollapsed(true);
}

void RZPDFDocumentWindowController::viewSidebarAction(QAction *sender)
{
    // The check comes first because this is a toggle: called with the sidebar open, it would close
    // it just as a tab is asked for.
    if (isSidebarCollapsed())
        toggleViewsWithTag(0, nullptr);
    if (RZSidebarViewController *sidebar = sidebarViewController())
        sidebar->setSelectedTabViewItemIndex(tagOf(sender));
}

// Uses the sender's tag as an index into the selectors, so their order in the callers is part of
// the commands' meaning. The view receives the selector together with the original sender.
void RZPDFDocumentWindowController::sendByTag(QAction *sender, const QStringList &selectors)
{
    // A tag outside the list does nothing.
    const QString selector = selectors.value(tagOf(sender));
    if (!selector.isEmpty())
        RZDocDisplayTarget::tryToPerform(docDisplay(), selector, sender);
}

void RZPDFDocumentWindowController::navigateAction(QAction *sender)
{
    // Tag 0 goes back and tag 1 forward.
    sendByTag(sender, {QStringLiteral("navigateBack:"), QStringLiteral("navigateForward:")});
}

void RZPDFDocumentWindowController::pageAction(QAction *sender)
{
    sendByTag(sender, {QStringLiteral("pageUp:"), QStringLiteral("pageDown:")});
}

void RZPDFDocumentWindowController::zoomAction(QAction *sender)
{
    sendByTag(sender, zoomSelectors());
}

void RZPDFDocumentWindowController::changePageNumber()
{
    const quint64 number = pageNumber();
    // The field counts from 1 and the view from 0, so 12 becomes index 11. An empty or unreadable
    // field gives 0 and leads to the first page; testing for it first also keeps the unsigned
    // subtraction from wrapping around.
    RZDocDisplayTarget::gotoPageNoNoFocus(docDisplay(), number > 0 ? qint64(number - 1) : 0);
    // A number past the end shows the last page; the field follows the view.
    if (RZPDFDocDisplay *view = docDisplay())
        setPageNumber(quint64(view->startingPageInView() + 1));
}

void RZPDFDocumentWindowController::changeScaleFactor()
{
    RZPDFDocDisplay *view = docDisplay();
    if (!view)
        return;
    // Unreadable text makes scaleFactor() return the last factor, so the zoom is set to that.
    view->zooming().setZoom(scaleFactor());
    // Read back from the view, so the field shows the zoom it really has, and any unreadable text
    // is replaced.
    setScaleFactor(view->zooming().zoom());
}

void RZPDFDocumentWindowController::toggleFind()
{
    // The first use creates the window and then flips its hidden state, as later uses do.
    RZFindWindowController *find = findWindowController();
    find->setWindowHidden(!find->isWindowHidden());
}

void RZPDFDocumentWindowController::performAltFindPanelAction(QAction *sender)
{
    findWindowController()->performAltFindPanelAction(sender);
}

// --- Closing -------------------------------------------------------------------------------------------

bool RZPDFDocumentWindowController::windowMayClose()
{
    auto *shell = dynamic_cast<RZPDFShellDocument *>(m_document.data());
    // Asked before anything is taken apart: after a refusal the window has to go on working with
    // its views and find window intact. Without a shell document there is nobody to ask, and it
    // closes at once.
    if (shell && !shell->shouldCloseWindow(m_window))
        return false;
    windowShouldClose();
    return true;
}

bool RZPDFDocumentWindowController::windowShouldClose()
{
    // takeCentralWidget() hands the widget over to the caller, who must delete it. A second call
    // finds none and skips this part, which matters because both the closing window and the
    // closing document lead here.
    if (QWidget *content = m_window->takeCentralWidget()) {
        // Cleared at once, since the widget will be deleted soon; the accessors above test m_split
        // and from now on answer as if there were no sidebar.
        m_split = nullptr;
        content->hide();
        // Deleted later rather than now, because the close may have been started by a command
        // still running inside one of these views.
        content->deleteLater();
    }
    if (m_findWindowController)
        m_findWindowController->close();
    return true;
}

// --- Responder --------------------------------------------------------------------------------------------

platform::Responder *RZPDFDocumentWindowController::forwardTarget(const QString &selector) const
{
    // Finds who takes a command the table does not have: the document view first, then the scroll
    // view around it. Once there is no view, nothing is forwarded, not even to the scroll view,
    // which is reached through the view.
    RZPDFDocDisplay *view = docDisplay();
    if (!view)
        return nullptr;
    if (view->respondsTo(selector))
        return view;
    RZPDFDocScrollingView *scrollView = view->enclosingScrollView();
    if (scrollView && scrollView->respondsTo(selector))
        return scrollView;
    return nullptr;
}

bool RZPDFDocumentWindowController::respondsTo(const QString &selector) const
{
    // Has to agree with perform() and validate(): a selector counts as known exactly when one of
    // their branches would find a taker.
    return Responder::respondsTo(selector) || forwardTarget(selector);
}

void RZPDFDocumentWindowController::perform(const QString &selector, QAction *sender)
{
    // The controller's own entry wins. "zoomAction:" is handled here, while "zoomIn:" is not in
    // the table and goes to the view if it responds to it.
    if (Responder::respondsTo(selector))
        Responder::perform(selector, sender);
    else if (platform::Responder *target = forwardTarget(selector))
        target->perform(selector, sender);
}

void RZPDFDocumentWindowController::validate(const QString &selector, platform::ActionState &state)
{
    // The same order as in perform(), so a command is judged by the object that would carry it
    // out. If nobody takes it, it is disabled.
    if (Responder::respondsTo(selector))
        Responder::validate(selector, state);
    else if (platform::Responder *target = forwardTarget(selector))
        target->validate(selector, state);
    else
        state.enabled = false;
}
