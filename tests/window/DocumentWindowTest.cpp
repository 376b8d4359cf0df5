/*
 * Drives a document window over small generated PDFs and checks how its controller, toolbar,
 * sidebar, find window and view act together. Most tests build a DocumentWindow from the path
 * pdfFile() returns, wait for its layout, send a selector and a tagged QAction to the controller,
 * then read the outcome from the view and the widgets. item() makes those actions, and validated()
 * asks for their menu state without performing them. Preferences are shared through one manager,
 * so the fixture resets them before a test starts, and a test that depends on one sets it before
 * it builds the window.
 */
#include "foundation/KWPreferencesManager.h"
#include "widgets/RZFitSizeBoxEvent.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZTextField.h"
#include "app/RZToolbar.h"
#include "app/RZToolbarItem.h"
#include "inspector/RZEditingBarViewController.h"
#include "model/RZPDFDocument.h"
#include "model/search/RZPDFDocumentSearch.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/NotificationCenter.h"
#include "scripting/RZScriptDocumentObject.h"
#include "search/RZFindResultsViewController.h"
#include "search/RZFindWindowController.h"
#include "search/RZSearchController.h"
#include "sidebars/RZDocumentSplitViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QImage>

#include <cstring>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolBar>

using windowtest::DocumentWindow;

namespace {

struct DocumentWindowTest : ::testing::Test {
    // gtest makes a new fixture object for each test, so this reset runs before the body. Without
    // it a sidebar preference set by one test could decide how the next test's window opens.
    DocumentWindowTest() { windowtest::resetPreferences(); }

    // Writes the file and returns its path. The default of three pages matters: the paging tests
    // clamp to index 2, and the script search expects three hits. `catalog` carries raw catalog
    // entries such as a /PageMode.
    static QString pdfFile(int pages = 3, const QByteArray &catalog = {})
    {
        return windowtest::writeFile(windowtest::numberedPages(pages, QSizeF(300, 300), catalog),
                                     QStringLiteral("Doc.pdf"));
    }

    // A menu or toolbar item carrying `selector` and `tag`.
    static std::unique_ptr<QAction> item(const char *selector, int tag = 0)
    {
        // The caller owns the action. Where a test writes item(...).get() inside a call, the
        // temporary lives until the end of that full statement, so the pointer is valid for the
        // whole of perform() but not after it.
        auto action = std::make_unique<QAction>();
        platform::setActionSelector(action.get(), QString::fromLatin1(selector));
        platform::setActionTag(action.get(), tag);
        return action;
    }

    // Builds the state from the action's own selector, tag and title, lets the controller edit it,
    // and returns the edited copy. The title starts as the action's text, so a title that comes
    // back the same means validate() left it alone.
    static platform::ActionState validated(RZPDFDocumentWindowController *c, QAction *action)
    {
        platform::ActionState s;
        s.action = action;
        s.selector = platform::actionSelector(action);
        s.tag = platform::actionTag(action);
        s.title = action->text();
        c->validate(s.selector, s);
        return s;
    }
};

// Receives the deferred fitting.
class FittingObject : public QObject {
    Q_OBJECT
public:
    int fits = 0;
    // Q_INVOKABLE lets this be called by name through the meta-object, without the caller knowing
    // the type. As the class is declared in a source file, its moc output has to be included at
    // the end of that file.
    Q_INVOKABLE void fitSizeBox() { ++fits; }
};

TEST_F(DocumentWindowTest, FirstSidebarTabRules)
{
    // Page mode 1 gives tab 3 whatever the preference. Otherwise the preference decides and is
    // held to 0 to 3: 7 becomes 3 and -5 becomes 0. Only -1 is kept as it is, meaning collapsed,
    // so not every negative value collapses the sidebar.
    struct Case {
        int pageMode, preference, tab;
    } cases[] = {
        {1, 0, 3}, {1, -1, 3}, {1, 2, 3}, // the document's wish for its attachments wins
        {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {0, 7, 3},
        {0, -1, -1},                      // collapsed
        {2, 1, 1}, {0, -5, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RZPDFDocumentWindowController::firstSidebarTab(c.pageMode, c.preference), c.tab)
            << c.pageMode << " " << c.preference;

    // The same rules are now checked through windows. Each one lives in its own block, so it is
    // gone before the preference changes for the next.
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    prefs->setDefaultSidebar(1);
    {
        // Preference 1 is in force here and in the next block. Landing on the attachments tab
        // therefore shows that the file's page mode won, and the plain file after it shows that
        // the preference counts when the file asks for nothing.
        DocumentWindow w(pdfFile(2, "/PageMode /UseAttachments"), false);
        EXPECT_EQ(w.controller()->sidebarViewController()->selectedTabViewItemIndex(),
                  int(RZSidebarViewController::EmbeddedFilesTab));
        EXPECT_FALSE(w.controller()->isSidebarCollapsed());
    }
    {
        DocumentWindow w(pdfFile(2), false);
        EXPECT_EQ(w.controller()->sidebarViewController()->selectedTabViewItemIndex(), 1);
    }
    prefs->setDefaultSidebar(-1);
    {
        DocumentWindow w(pdfFile(2), false);
        EXPECT_TRUE(w.controller()->isSidebarCollapsed());
    }
    prefs->setDefaultSidebar(7);
    {
        // 7 lies past the last tab, so the window has to apply the same clamp as the static rule
        // and select 3.
        DocumentWindow w(pdfFile(2), false);
        EXPECT_EQ(w.controller()->sidebarViewController()->selectedTabViewItemIndex(), 3);
    }
}

TEST_F(DocumentWindowTest, ThePageIsLaidOutAndRenderedWhileTheWindowIsMapped)
{
    // Built without being shown, so that the pending opening state can be seen before
    // showWindows() settles it.
    DocumentWindow w(pdfFile(), false);
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->opening().initialWindowStatePending());
    w.document()->showWindows();
    // Before any turn of the event loop: laid out at the size the window
    // keeps, with the page's sharp render asked for.
    EXPECT_FALSE(view->opening().initialWindowStatePending());
    // Taken before any event is processed and compared again at the end. If exposing the window
    // changed its size or scroll position, the two rectangles would differ.
    const QRectF laidOut = view->visibleRect();
    EXPECT_FALSE(laidOut.isEmpty());
    // The cast is also a check: the wait below needs the drawing that caches pages, and another
    // kind of drawing would give null here.
    auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
    ASSERT_TRUE(drawing);
    // The bound turns a render that never arrives into a failure instead of an endless wait.
    EXPECT_TRUE(drawing->awaitZoomedRender(*view->renderSession(), ledrintest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    ASSERT_TRUE(w.waitForLayout());
    EXPECT_EQ(view->visibleRect(), laidOut);
}

TEST_F(DocumentWindowTest, SidebarAndEditingBarToggles)
{
    DocumentWindow w(pdfFile());
    RZPDFDocumentWindowController *c = w.controller();
    ASSERT_TRUE(w.waitForLayout());
    // For toggleViews: the tag picks the part, 0 for the sidebar and 1 for the editing bar. For
    // viewSidebarAction: the tag is the index of the tab.
    auto showSidebar = item("toggleViews:", 0);
    auto showBar = item("toggleViews:", 1);
    auto hide = item("setSidebarHidden:");
    auto bookmarks = item("viewSidebarAction:", 1);

    // The titles name what a click would do, so a visible part reads "Hide". The check mark on
    // setSidebarHidden: tells the present state instead, and is therefore off while the sidebar
    // shows.
    EXPECT_EQ(validated(c, showSidebar.get()).title, QStringLiteral("Hide Sidebar"));
    EXPECT_EQ(validated(c, showBar.get()).title, QStringLiteral("Hide Editing Bar"));
    EXPECT_EQ(validated(c, hide.get()).checked, Qt::Unchecked);

    c->perform(QStringLiteral("toggleViews:"), showSidebar.get());
    EXPECT_TRUE(c->isSidebarCollapsed());
    EXPECT_EQ(validated(c, showSidebar.get()).title, QStringLiteral("Show Sidebar"));
    EXPECT_EQ(validated(c, hide.get()).checked, Qt::Checked);
    // With the sidebar collapsed, the item for tab 1 carries no check mark. It gets one below,
    // once the action has both opened the sidebar and selected that tab.
    EXPECT_EQ(validated(c, bookmarks.get()).checked, Qt::Unchecked);

    // Asking for a tab opens the sidebar on it.
    c->perform(QStringLiteral("viewSidebarAction:"), bookmarks.get());
    EXPECT_FALSE(c->isSidebarCollapsed());
    EXPECT_EQ(c->sidebarViewController()->selectedTabViewItemIndex(), 1);
    EXPECT_EQ(validated(c, bookmarks.get()).checked, Qt::Checked);

    // The editing bar leaves the window and comes back with its state.
    QAction *tools = c->toolbar()->toolsButton();
    // The toolbar button is not clicked in this test. Its check mark and tooltip have to follow a
    // change made through the menu item, or the two controls would disagree.
    EXPECT_TRUE(tools->isChecked());
    c->perform(QStringLiteral("toggleViews:"), showBar.get());
    EXPECT_TRUE(c->isEditingBarCollapsed());
    EXPECT_FALSE(c->editingBarRow()->isVisible());
    EXPECT_FALSE(tools->isChecked());
    EXPECT_EQ(tools->toolTip(), QStringLiteral("Show Editing Bar"));
    EXPECT_EQ(validated(c, showBar.get()).title, QStringLiteral("Show Editing Bar"));
    c->perform(QStringLiteral("toggleViews:"), showBar.get());
    EXPECT_TRUE(c->editingBarRow()->isVisible());
    EXPECT_TRUE(tools->isChecked());
    EXPECT_EQ(tools->toolTip(), QStringLiteral("Hide Editing Bar"));
    // The row must still hold the controller's own bar after being hidden and shown. value(0)
    // gives null for an empty row, so a lost bar fails the comparison and nothing is read past the
    // end of the list.
    EXPECT_EQ(c->editingBarRow()->widgetForAction(c->editingBarRow()->actions().value(0)),
              c->editingBarViewController());

    // Other tags leave the title alone.
    auto other = item("toggleViews:", 5);
    other->setText(QStringLiteral("As it was"));
    EXPECT_EQ(validated(c, other.get()).title, QStringLiteral("As it was"));
}

TEST_F(DocumentWindowTest, PageFieldGoesToTheTypedPage)
{
    DocumentWindow w(pdfFile(3));
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    RZTextField *field = c->pageNumberView();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("1"));

    // Typed numbers count from 1 and view indexes from 0. Input out of range is clamped and the
    // field rewritten: in three pages "99" goes to index 2 and shows "3", while "0" goes to index
    // 0 and shows "1". The empty text comes right after "99", so reaching index 0 shows that it is
    // taken as the first page and not ignored.
    struct Case {
        const char *typed;
        qint64 index;
        const char *shown;
    } cases[] = {
        {"3", 2, "3"}, {"0", 0, "1"}, {"2", 1, "2"}, {"99", 2, "3"}, {"", 0, "1"},
    };
    for (const Case &t : cases) {
        field->setText(QString::fromLatin1(t.typed));
        c->changePageNumber();
        EXPECT_EQ(w.view()->startingPageInView(), t.index) << t.typed;
        EXPECT_EQ(field->text(), QString::fromLatin1(t.shown)) << t.typed;
    }
    // Return in the field does the same.
    field->setFocus();
    // The loop leaves "1" in the field. Without the selection the typed 2 would join it as 12 or
    // 21, which clamps to the last page, index 2, and not to index 1.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(w.view()->startingPageInView(), 1);
}

TEST_F(DocumentWindowTest, PageKeysInTheFieldsPageTheView)
{
    DocumentWindow w(pdfFile(3));
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    for (RZTextField *field : {c->pageNumberView(), c->scaleFactorView()}) {
        // The first field's round ends on index 1, so the second has to start from the first page
        // again.
        w.view()->setStartingPageInView(0);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_PageDown);
        EXPECT_EQ(w.view()->startingPageInView(), 1) << field->objectName().toStdString();
        // The controller's page number counts from 1, the view's index from 0.
        EXPECT_EQ(c->pageNumber(), 2u);
        // QTest sends the key to the widget it is given, so these presses still reach the field
        // although the focus has moved to the view by now. From index 1 the first press goes to 2
        // and the second finds no further page.
        QTest::keyClick(field, Qt::Key_PageDown);
        QTest::keyClick(field, Qt::Key_PageDown);
        EXPECT_EQ(w.view()->startingPageInView(), 2);
        QTest::keyClick(field, Qt::Key_PageUp);
        EXPECT_EQ(w.view()->startingPageInView(), 1);
        // Going to another page hands the keyboard to the view.
        EXPECT_EQ(w.window()->focusWidget(), w.view());
    }
}

TEST_F(DocumentWindowTest, NavigationPageAndZoomActionsByTag)
{
    DocumentWindow w(pdfFile(3));
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    RZPDFDocDisplay *view = w.view();

    // Starting at index 0, tag 1 of pageAction: goes to 1 and tag 1 of navigateAction: goes on to
    // 2. The two actions with tag 0 together lead back to 0.
    c->perform(QStringLiteral("pageAction:"), item("pageAction:", 1).get());
    EXPECT_EQ(view->startingPageInView(), 1);
    c->perform(QStringLiteral("navigateAction:"), item("navigateAction:", 1).get());
    EXPECT_EQ(view->startingPageInView(), 2);
    c->perform(QStringLiteral("navigateAction:"), item("navigateAction:", 0).get());
    c->perform(QStringLiteral("pageAction:"), item("pageAction:", 0).get());
    EXPECT_EQ(view->startingPageInView(), 0);
    // Tags other than 0 and 1 must leave the page where it is.
    for (int tag : {-1, 2, 9}) {
        c->perform(QStringLiteral("pageAction:"), item("pageAction:", tag).get());
        c->perform(QStringLiteral("navigateAction:"), item("navigateAction:", tag).get());
    }
    EXPECT_EQ(view->startingPageInView(), 0);

    const float start = view->zooming().zoom();
    c->perform(QStringLiteral("zoomAction:"), item("zoomAction:", 1).get());
    // Tag 1 multiplies the zoom by zoomStep, hence the small tolerance for float rounding. The
    // field shows the result as a whole percentage, rounded to the nearest.
    EXPECT_NEAR(view->zooming().zoom(), start * RZPDFDocDisplay::zoomStep, 1e-4);
    EXPECT_EQ(c->scaleFactorView()->text(), QStringLiteral("%1%").arg(std::lround(view->zooming().zoom() * 100)));
    c->perform(QStringLiteral("zoomAction:"), item("zoomAction:", 0).get());
    // Tag 0 sets the zoom to 100% outright. It does not undo the step before it.
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 1.0f);
    // An unknown tag is refused twice. Validation disables the item, and perform() still has to
    // ignore it, because a command can be performed without being validated first.
    for (int tag : {-1, 5, 40}) {
        auto bad = item("zoomAction:", tag);
        EXPECT_FALSE(validated(c, bad.get()).enabled) << tag;
        c->perform(QStringLiteral("zoomAction:"), bad.get());
        EXPECT_FLOAT_EQ(view->zooming().zoom(), 1.0f) << tag;
    }

    // The zoom field takes percentages, with or without the sign.
    c->scaleFactorView()->setText(QStringLiteral("200%"));
    c->changeScaleFactor();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 2.0f);
    c->scaleFactorView()->setText(QStringLiteral("50"));
    c->changeScaleFactor();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.5f);
    // Text that is no number keeps the zoom at 0.5, and the field is rewritten to "50%" so that it
    // does not go on showing what was not applied.
    c->scaleFactorView()->setText(QStringLiteral("lots"));
    c->changeScaleFactor();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.5f);
    EXPECT_EQ(c->scaleFactorView()->text(), QStringLiteral("50%"));
}

TEST_F(DocumentWindowTest, ToolbarItemsAreFoundByIdentifierAndNeedADocumentView)
{
    const QStringList identifiers{
        RZToolbarItem::correctTextItemIdentifier(), RZToolbarItem::redactBlockItemIdentifier(),
        RZToolbarItem::redactEraseItemIdentifier(), RZToolbarItem::navigationItemIdentifier(),
        RZToolbarItem::pageNumberItemIdentifier(), RZToolbarItem::pageUpDownItemIdentifier(),
        RZToolbarItem::infoItemIdentifier(),        RZToolbarItem::insertImageItemIdentifier(),
        RZToolbarItem::cropImageItemIdentifier(),   RZToolbarItem::adjustImageItemIdentifier(),
        RZToolbarItem::libraryItemIdentifier(),     RZToolbarItem::printItemIdentifier(),
        RZToolbarItem::rotateLeftItemIdentifier(),  RZToolbarItem::rotateRightItemIdentifier(),
        RZToolbarItem::scaleFactorItemIdentifier(), RZToolbarItem::zoomItemIdentifier(),
        RZToolbarItem::shareButtonItemIdentifier()};
    // The list has 17 entries, so a set of 17 proves that no two are equal. Items are looked up by
    // these strings, and a duplicate would make one of them unreachable.
    EXPECT_EQ(QSet<QString>(identifiers.begin(), identifiers.end()).size(), 17);
    EXPECT_EQ(identifiers.first(), QStringLiteral("toolbarCorrectText"));
    EXPECT_EQ(identifiers.last(), QStringLiteral("toolbarShare"));

    DocumentWindow w(pdfFile());
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    for (const QString &id : {RZToolbarItem::pageNumberItemIdentifier(), RZToolbarItem::scaleFactorItemIdentifier(),
                              RZToolbarItem::navigationItemIdentifier(), RZToolbarItem::zoomItemIdentifier()}) {
        RZToolbarItem *toolbarItem = c->toolbarItemWithIdentifier(id);
        ASSERT_NE(toolbarItem, nullptr) << id.toStdString();
        // The identifier is also the item's object name.
        EXPECT_EQ(toolbarItem->objectName(), id);
        EXPECT_TRUE(toolbarItem->isEnabled()) << id.toStdString();
    }
    EXPECT_EQ(c->toolbarItemWithIdentifier(QStringLiteral("toolbarNothing")), nullptr);

    // The same toolbar in a window without a document view: items with views are off.
    RZPDFDocumentWindow bare;
    // The window is the toolbar's parent and deletes it, so the plain new needs no matching
    // delete.
    auto *toolbar = new RZToolbar(&bare);
    toolbar->addDefaultItems();
    bare.addToolBar(toolbar);
    // Validation has to switch off both the item and the field inside it, which is why both are
    // checked below.
    toolbar->validateItems();
    EXPECT_FALSE(toolbar->itemWithIdentifier(RZToolbarItem::pageNumberItemIdentifier())->isEnabled());
    EXPECT_FALSE(toolbar->pageNumberField()->isEnabled());
}

TEST_F(DocumentWindowTest, ArrowIconsDrawOnAClearBackground)
{
    RZPDFDocumentWindow bare;
    auto *toolbar = new RZToolbar(&bare);
    toolbar->addDefaultItems();
    for (const QString &id : {RZToolbarItem::navigationItemIdentifier(), RZToolbarItem::pageUpDownItemIdentifier()}) {
        // Each of the two items holds a pair of arrows. The search works because the actions are
        // children of the item's view.
        const QList<QAction *> arrows = toolbar->itemWithIdentifier(id)->view()->findChildren<QAction *>();
        ASSERT_EQ(arrows.size(), 2);
        for (QAction *arrow : arrows) {
            // Memory just freed full of set bits, as a busy program's is.
            for (int i = 0; i < 8; ++i)
                delete[] static_cast<char *>(std::memset(new char[32 * 32 * 4], 0xff, 32 * 32 * 4));
            // A 32 by 32 image with four bytes a pixel takes 4096 bytes, the size of the blocks
            // just freed, so its memory may well be one of them, still full of 0xff. An icon
            // painted without clearing its image first could then show corners with an alpha above
            // 0.
            const QImage icon = arrow->icon().pixmap(QSize(32, 32)).toImage();
            // The corner points use the image's own width and height because on a scaled screen
            // the pixmap can be larger than the 32 asked for.
            ASSERT_FALSE(icon.isNull());
            // The corners lie outside the chevron.
            for (const QPoint corner : {QPoint(0, 0), QPoint(icon.width() - 1, 0), QPoint(0, icon.height() - 1)})
                EXPECT_EQ(icon.pixelColor(corner).alpha(), 0) << arrow->text().toStdString();
        }
    }
}

TEST_F(DocumentWindowTest, CommandsOfTheViewReachItFromTheWindow)
{
    DocumentWindow w(pdfFile());
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    // Focus in the toolbar: the view is not in the chain, the controller passes on.
    c->pageNumberView()->setFocus();
    auto &dispatcher = platform::CommandDispatcher::instance();
    // The controller is the target although the zoom belongs to the view. The larger zoom after
    // perform() shows that the command was passed on.
    EXPECT_EQ(dispatcher.targetForSelector(QStringLiteral("zoomIn:"), w.window()), c);
    const float before = w.view()->zooming().zoom();
    EXPECT_TRUE(dispatcher.perform(QStringLiteral("zoomIn:"), item("zoomIn:").get(), w.window()));
    EXPECT_GT(w.view()->zooming().zoom(), before);
    EXPECT_TRUE(c->respondsTo(QStringLiteral("toggleRuler:")));
    // What neither answers goes on along the chain.
    EXPECT_FALSE(c->respondsTo(QStringLiteral("duplicateDocument:")));
    EXPECT_FALSE(c->respondsTo(QStringLiteral("runPageLayout:")));
    // Save meets the view before the document, whatever has the focus.
    EXPECT_EQ(dispatcher.targetForSelector(QStringLiteral("saveDocument:"), w.window()), c);
    // The view prints its document, so Print reaches it from the toolbar too.
    EXPECT_EQ(dispatcher.targetForSelector(QStringLiteral("printDocument:"), w.window()), c);
}

TEST_F(DocumentWindowTest, FindWindowIsMadeOnFirstUseAndClosesWithTheWindow)
{
    DocumentWindow w(pdfFile());
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    // This question does not create the find window, whereas findWindowController() makes it when
    // first called. It therefore has to be asked before that call.
    EXPECT_FALSE(c->didCreateFindWindowController());
    // Tag 2 stays disabled as long as there is no find window to repeat a search in.
    auto findNext = item("performAltFindPanelAction:", 2);
    EXPECT_FALSE(validated(c, findNext.get()).enabled);

    // toggleFind: reads nothing from an action, so null is enough. The first use creates and shows
    // the window, and later uses hide or show the same one.
    c->perform(QStringLiteral("toggleFind:"), nullptr);
    ASSERT_TRUE(c->didCreateFindWindowController());
    RZFindWindowController *find = c->findWindowController();
    EXPECT_FALSE(find->isWindowHidden());
    EXPECT_EQ(find->documentWindowController(), c);
    EXPECT_EQ(find->document(), w.document());
    EXPECT_EQ(find->docDisplay(), w.view());
    EXPECT_TRUE(w.window()->childWindows().contains(find));

    find->searchField()->setText(QStringLiteral("Page"));
    QTest::keyClick(find->searchField(), Qt::Key_Return);
    EXPECT_EQ(find->searchController()->search()->lastSearchText(), QStringLiteral("Page"));
    // Return in the field searches without regard to case when no option has been changed.
    EXPECT_EQ(find->searchController()->search()->lastSearchOptions(), RZPDFDocumentSearch::IgnoreCase);

    c->perform(QStringLiteral("performAltFindPanelAction:"), findNext.get());
    EXPECT_EQ(find->lastFindPanelAction(), 2);
    c->perform(QStringLiteral("toggleFind:"), nullptr);
    EXPECT_TRUE(find->isWindowHidden());
    // Hiding keeps the window object, and with it the text and results of the last search.
    EXPECT_EQ(c->findWindowController(), find);

    // Shown again first, because a find window that was already hidden could not tell whether
    // closing hides it.
    c->perform(QStringLiteral("toggleFind:"), nullptr);
    c->windowShouldClose();
    EXPECT_TRUE(find->isWindowHidden());
    // Closing also takes the content out of the window.
    EXPECT_EQ(w.window()->centralWidget(), nullptr);
}

// A script searches the document itself: no find window is made for it,
// and the find window made later lists the script's hits.
TEST_F(DocumentWindowTest, AScriptSearchesWithNoFindWindow)
{
    DocumentWindow w(pdfFile());
    ASSERT_TRUE(w.waitForLayout());
    RZPDFDocumentWindowController *c = w.controller();
    RZScriptDocumentObject script(w.document(), nullptr);
    script.search(QStringLiteral("page"));
    // The search goes on after the call returns, so the results may be read only once the script
    // object reports that it has finished.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !script.performingSearch(); }));
    const RZPDFDocumentSearch &search = RZPDFDocumentSearch::of(*w.document());
    // The lower-case text finds three hits in the three pages. The last of them, index 2, lies on
    // page index 2.
    EXPECT_EQ(search.searchResultCount(), 3);
    EXPECT_EQ(search.searchResultAtIndex(2)->page, 2);
    EXPECT_FALSE(c->didCreateFindWindowController());

    RZFindWindowController *find = c->findWindowController();
    // The addresses are compared: the find window has to use the document's one search object, not
    // a copy, or the script's hits would not appear in its table.
    EXPECT_EQ(find->searchController()->search(), &search);
    EXPECT_EQ(find->findResultsViewController()->findResultsTable()->model()->rowCount(), 3);
}

TEST_F(DocumentWindowTest, DeferredFittingSkipsAnObjectThatIsGone)
{
    DocumentWindow w(pdfFile(1), false);
    FittingObject kept;
    // Made with new so that it can be deleted while its event is still waiting in the queue.
    auto *gone = new FittingObject;
    RZFitSizeBoxEvent::post(&kept, w.window());
    RZFitSizeBoxEvent::post(gone, w.window());
    delete gone;
    // Delivers the waiting events of this one type to this window at once, with no turn of the
    // event loop. The event for the deleted object must be passed over without touching it, and
    // the other object must be fitted exactly once.
    QCoreApplication::sendPostedEvents(w.window(), RZFitSizeBoxEvent::eventType());
    EXPECT_EQ(kept.fits, 1);
}

TEST_F(DocumentWindowTest, FocusChangesAreAnnounced)
{
    DocumentWindow w(pdfFile(1));
    ASSERT_TRUE(w.waitForLayout());
    w.window()->activateWindow();
    ledrintest::waitUntil([&] { return w.window()->isActiveWindow(); });
    int changes = 0;
    QObject *from = nullptr;
    // Added only after the wait for activation, so that focus changes during activation are not
    // counted. The lambda refers to local variables. The token is declared after them and so is
    // destroyed before them.
    platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayFirstResponderChanged, nullptr, [&](const platform::Notification &note) {
            ++changes;
            from = note.object();
        });
    QWidget *field = w.controller()->pageNumberView();
    EXPECT_TRUE(w.window()->makeFirstResponder(field));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(from, w.view());
    // The field already has the focus, so asking again is no change and the count stays at 1.
    w.window()->makeFirstResponder(field);
    EXPECT_EQ(changes, 1);
    // A widget that refuses the focus still counts as a change asked for.
    auto *disabled = new QLineEdit(w.window());
    disabled->setEnabled(false);
    EXPECT_FALSE(w.window()->makeFirstResponder(disabled));
    EXPECT_EQ(changes, 2);
}

} // namespace

#include "DocumentWindowTest.moc"
