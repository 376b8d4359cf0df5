// The command surface of a document window, used as a user does: the
// context menu opened by a right click (and a Control-click) shows the
// items that apply, hides the submenus that do not and runs the chosen
// command; the toolbar's page buttons follow the page shown; the selected
// attachment is previewed from the Edit menu.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZToolbar.h"
#include "app/RZToolbarItem.h"
#include "editing/RZPreviewPanel.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "platform/ActionInfo.h"
#include "platformwindow/CommandDispatcher.h"
#include "render/RZPDFViewGeometry.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

using windowtest::choose;

// The window, view, document and point mapping that the tests read all come from the base session;
// this only gives it a short local name.
struct Shown : windowtest::ScreenSession {};

// The base fixture supplies the controller and the delegate that the tests use alongside the
// opened windows.
struct CommandSurfaceScreenTest : windowtest::WithApplication {
    // Opens a document of numbered pages and hands back its session. The 300 by 220 size makes the
    // pages wider than high, which the rotation test relies on. A failed opening is recorded with
    // EXPECT and does not stop the caller, so each test asserts the view before using it.
    Shown openShown(int pages)
    {
        Shown s;
        EXPECT_TRUE(s.openPdf(*this, windowtest::numberedPages(pages, QSizeF(300, 220)), QStringLiteral("Commands.pdf"),
                              QRectF(20, 40, 260, 140)));
        return s;
    }
};

// The shown popup menu, once it is up.
QMenu *shownPopup()
{
    // Looked up afresh on every poll, because the popup appears some time after the click. The
    // wait's result is not checked here: if no popup comes up, or the active one is not a QMenu,
    // the cast leaves null, so callers must assert the returned menu.
    QMenu *menu = nullptr;
    ledrintest::waitUntil([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    });
    return menu;
}

// Finds an entry by selector, represented string and tag together. Several entries share
// "contextSubmenu:" and differ only in their data, so the selector alone would not tell them
// apart. With the defaults only an entry with empty data and tag 0 matches. The search covers the
// menu's own actions, not those of its submenus, and gives null when nothing fits.
QAction *itemOf(QMenu *menu, const QString &selector, const QString &represented = {}, int tag = 0)
{
    for (QAction *a : menu->actions())
        if (platform::actionSelector(a) == selector && a->data().toString() == represented
            && platform::actionTag(a) == tag)
            return a;
    return nullptr;
}

void closePopups()
{
    // Closing a submenu can leave its parent as the active popup, so this repeats until none is
    // left.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    QApplication::processEvents();
}

TEST_F(CommandSurfaceScreenTest, WithoutADocumentTheViewsCommandsAreOff)
{
    for (const char *selector : {"cut:", "rotateRight:", "zoomIn:", "toolEdit:", "previewAttachments:"}) {
        // The action sits in no menu: the selector set on it is all that ties it to a command.
        QAction item;
        platform::setActionSelector(&item, QString::fromLatin1(selector));
        EXPECT_FALSE(platform::CommandDispatcher::instance().validate(&item)) << selector;
    }
    // A portfolio's window shows no document view: they stay off there too.
    const int before = int(controller.documents().size());
    // Creates the document through the controller, not a session. The count taken before shows
    // that exactly one was added, and the cast below takes it from the end of the list.
    controller.newPortfolioDocument();
    ASSERT_EQ(int(controller.documents().size()), before + 1);
    auto *portfolio = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_TRUE(portfolio && portfolio->isPortfolio());
    QWidget *window = nullptr;
    // Activation arrives through the event loop. Mapping the active window back to its document
    // makes sure the window found is the portfolio's and not some other one.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        window = QApplication::activeWindow();
        return window && controller.documentForWindow(window) == portfolio;
    }));
    // Here the window is passed along, so the answer concerns the portfolio's window; the first
    // loop asked with none.
    for (const char *selector : {"cut:", "rotateRight:", "zoomIn:", "toolEdit:", "selectAll:"}) {
        QAction item;
        platform::setActionSelector(&item, QString::fromLatin1(selector));
        EXPECT_FALSE(platform::CommandDispatcher::instance().validate(&item, window)) << selector;
    }
    // No session holds this document, so the test closes it itself.
    portfolio->close();
    windowtest::flushDeletes();
}

TEST_F(CommandSurfaceScreenTest, TheContextMenuOffersWhatAppliesAndRunsIt)
{
    Shown s = openShown(2);
    ASSERT_TRUE(s.view);

    // Nothing selected, no text: no Highlight or Image submenu; rotating is offered.
    QTest::mouseClick(s.view, Qt::RightButton, {}, s.at({200, 60}));
    QMenu *menu = shownPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("contextMenu"));
    // Entries that do not apply stay in the menu with visibility off, so they can still be found
    // and asked for their state.
    ASSERT_TRUE(itemOf(menu, "contextSubmenu:", "highlight"));
    EXPECT_FALSE(itemOf(menu, "contextSubmenu:", "highlight")->isVisible());
    EXPECT_FALSE(itemOf(menu, "contextSubmenu:", "image")->isVisible());
    EXPECT_TRUE(itemOf(menu, "contextSubmenu:", "arrange")->isVisible());
    EXPECT_FALSE(itemOf(menu, "cut:")->isEnabled());
    QAction *rotate = itemOf(menu, "rotateRight:");
    ASSERT_TRUE(rotate && rotate->isEnabled());
    // Reads the bounds anew at each call. The page starts at 300 by 220, so this is true; a
    // quarter turn makes it 220 by 300 and it turns false, and undo brings it back.
    const auto landscape = [&] { return s.document->pageAtIndex(0)->bounds().width() > s.document->pageAtIndex(0)->bounds().height(); };
    ASSERT_TRUE(landscape());
    QTest::mouseMove(menu, menu->actionGeometry(rotate).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rotate).center());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !landscape(); }));
    closePopups();
    // Undoing also puts the page back upright, so the points clicked later mean the same places as
    // before.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return landscape(); }));

    // A Control-click (the Meta key here) opens the same menu and selects nothing.
    QTest::mouseClick(s.view, Qt::LeftButton, Qt::MetaModifier, s.at({200, 60}));
    // The earlier popup was closed above, so one found now comes from this click.
    menu = shownPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("contextMenu"));
    closePopups();

    // A word of the page text selected: the Highlight submenu shows and marks it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectText:"), 1001));
    windowtest::doubleClick(s.view, s.at({60, 120}));
    // The right click below must find the selection in place, since the menu's contents depend on
    // it.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->selection().hasTextSelection(); }));
    QTest::mouseClick(s.view, Qt::RightButton, {}, s.at({60, 120}));
    menu = shownPopup();
    ASSERT_TRUE(menu);
    QAction *highlightSubmenu = itemOf(menu, "contextSubmenu:", "highlight");
    ASSERT_TRUE(highlightSubmenu && highlightSubmenu->isVisible());
    EXPECT_TRUE(itemOf(menu, "copy:")->isEnabled());
    // Open the submenu as a user does, by pointing at it.
    QTest::mouseMove(menu, menu->actionGeometry(highlightSubmenu).center());
    QMenu *submenu = highlightSubmenu->menu();
    // A hovered submenu opens after a delay, so its visibility has to be waited for.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return submenu->isVisible(); }));
    // The first colour of the highlight menu (tag 1; the colour rides in its data).
    QAction *highlight = nullptr;
    // Goes by selector and tag only, keeping the first match. The helper above would also compare
    // the data, which holds the colour here, and so would not find the entry with its default
    // arguments.
    for (QAction *a : submenu->actions())
        if (!highlight && platform::actionSelector(a) == QLatin1String("setHighlightColor:") && platform::actionTag(a) == 1)
            highlight = a;
    ASSERT_TRUE(highlight && highlight->isEnabled());
    // Taken before the click, so the check holds whatever number of objects the page already has.
    const size_t objects = s.document->pageAtIndex(0)->imprints().size();
    QTest::mouseMove(submenu, submenu->actionGeometry(highlight).center());
    QTest::mouseClick(submenu, Qt::LeftButton, {}, submenu->actionGeometry(highlight).center());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.document->pageAtIndex(0)->imprints().size() == objects + 1; }));
    EXPECT_EQ(s.document->pageAtIndex(0)->imprints().back()->kind(), RZPDFImprint::Kind::AnnotationMarkup);
    closePopups();
}

TEST_F(CommandSurfaceScreenTest, ToolbarPageButtonsFollowThePageShown)
{
    Shown s = openShown(2);
    ASSERT_TRUE(s.view);
    auto *toolbar = s.window->findChild<RZToolbar *>();
    ASSERT_TRUE(toolbar);
    RZToolbarItem *item = toolbar->itemWithIdentifier(RZToolbarItem::pageUpDownItemIdentifier());
    ASSERT_TRUE(item && item->view());
    // The test relies on the child order: the first button goes up, the second down.
    const QList<QToolButton *> buttons = item->view()->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 2);
    QToolButton *up = buttons.at(0), *down = buttons.at(1);
    // With two pages each button is off at one end. Index 0 has up off and down on; index 1 has
    // the reverse. The states are polled because they may change only after the page does.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !up->isEnabled() && down->isEnabled(); }));
    QTest::mouseClick(down, Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->startingPageInView() == 1; }));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return up->isEnabled() && !down->isEnabled(); }));
    QTest::mouseClick(up, Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->startingPageInView() == 0; }));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !up->isEnabled() && down->isEnabled(); }));
}

// Each window's toolbar follows that window: the sidebar button keeps its
// name and shows its own sidebar's state while another window is in front.
TEST_F(CommandSurfaceScreenTest, ToolbarSidebarButtonsFollowTheirOwnWindow)
{
    Shown first = openShown(1);
    ASSERT_TRUE(first.view);
    QAction *firstButton = first.window->findChild<RZToolbar *>()->sidebarButton();
    const QString name = firstButton->text();
    // The button is an action, so the click goes to the widget the toolbar made for it. The
    // sidebar starts open, and this one click collapses it.
    QTest::mouseClick(first.window->findChild<RZToolbar *>()->widgetForAction(firstButton), Qt::LeftButton);
    const auto *firstController = first.window->findChild<RZPDFDocumentWindowController *>();
    ASSERT_TRUE(firstController && firstController->isSidebarCollapsed());

    Shown second;
    ASSERT_TRUE(second.openPdf(*this, windowtest::numberedPages(1, QSizeF(300, 220)), QStringLiteral("Second.pdf"),
                               QRectF(20, 40, 260, 140)));
    QAction *secondButton = second.window->findChild<RZToolbar *>()->sidebarButton();
    ASSERT_TRUE(QApplication::activeWindow() == second.window);
    // Validation runs while the second window is in front. A toolbar that took its state from the
    // active window would show the wrong one for the first button.
    platform::CommandDispatcher::instance().scheduleValidation();
    QApplication::processEvents();
    for (QAction *button : {firstButton, secondButton})
        EXPECT_EQ(button->text(), name);
    // The two sidebars are in opposite states, so one shared state could not satisfy both checks.
    EXPECT_FALSE(firstButton->isChecked());
    EXPECT_TRUE(secondButton->isChecked());
}

TEST_F(CommandSurfaceScreenTest, TheSelectedAttachmentIsPreviewed)
{
    Shown s = openShown(1);
    ASSERT_TRUE(s.view);
    const QString folder = ledrintest::makeTempDir(QStringLiteral("attached"));
    QFile file(folder + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Minutes of the meeting");
    file.close();
    RZPDFPage *page = s.document->pageAtIndex(0).get();
    auto attachment = RZPDFAnnotationFileAttachment::markupWithURL(file.fileName(), Qt::blue, page);
    // Inserting at an index equal to the current count puts the attachment last.
    ASSERT_TRUE(attachment && page->insertImprint(attachment, int(page->imprints().size())));
    // The corners (200, 50) and (224, 74) make a 24 by 24 square with its centre at (212, 62),
    // which is where the click below lands.
    attachment->setRectControlPointsOrigin(QPointF(200, 50), QPointF(224, 74), 0);
    s.view->update();

    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({212, 62}));
    // The preview command works on the selection, so it has to hold the attachment before the
    // command is chosen.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.view->selection().selection().size() == 1; }));
    ASSERT_TRUE(choose(s.window, QStringLiteral("previewAttachments:")));
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel(false);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    EXPECT_EQ(panel->currentKind(), RZPreviewPanel::Kind::Text);
    EXPECT_EQ(panel->findChild<QTextBrowser *>(QStringLiteral("previewText"))->toPlainText(),
              QStringLiteral("Minutes of the meeting"));
    // The same command hides it again.
    s.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
    ASSERT_TRUE(choose(s.window, QStringLiteral("previewAttachments:")));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !panel->isVisible(); }));
    // View ▸ Quick Look's key shows them too.
    QTest::keyClick(s.window, Qt::Key_Y, Qt::ControlModifier);
    // The panel was hidden just before, so seeing it now shows that the key worked.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return panel->isVisible(); }));
    EXPECT_EQ(panel->currentKind(), RZPreviewPanel::Kind::Text);
}

// Every item of the main menus, submenus included, with its path of titles.
void collectItems(const QList<QAction *> &actions, const QString &path, QList<QPair<QString, QAction *>> &out)
{
    // Walks the menus depth first. An entry with a submenu adds its title to the path but is not
    // listed itself, and one without a selector is left out.
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        QString title = path.isEmpty() ? a->text() : path + QStringLiteral(" > ") + a->text();
        // Drops the mnemonic marks, so "&File" holding "&Open" gives "File > Open".
        title.remove(QLatin1Char('&'));
        if (a->menu())
            collectItems(a->menu()->actions(), title, out);
        else if (!platform::actionSelector(a).isEmpty())
            out.append({title, a});
    }
}

TEST_F(CommandSurfaceScreenTest, EveryMainMenuItemHasAResponderOrBelongsToAnUnbuiltPart)
{
    delegate.applyLaunchMenuChanges();
    Shown s = openShown(3);
    ASSERT_TRUE(s.view);
    s.view->setFocus();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QApplication::focusWidget() == s.view; }));
    QMenuBar *bar = s.window->findChild<QMenuBar *>();
    ASSERT_TRUE(bar);
    QList<QPair<QString, QAction *>> items;
    collectItems(bar->actions(), {}, items);
    // Guards against a menu going missing: if all its items had responders, the comparison at the
    // end would not notice.
    ASSERT_GT(items.size(), 150);
    QStringList unanswered, titles;
    for (const auto &[title, action] : items) {
        const QString selector = platform::actionSelector(action);
        // Asks only whether something answers the selector, not whether the command is enabled at
        // present.
        if (platform::CommandDispatcher::instance().targetForSelector(selector, s.window))
            continue;
        // Titles keep each unanswered entry, while the selector is noted once. Two entries with
        // one selector give two titles and a single name to compare.
        titles << title + QStringLiteral(" (") + selector + QLatin1Char(')');
        if (!unanswered.contains(selector))
            unanswered << selector;
    }
    // The lists are compared in order, so the expected one below must stay sorted too.
    unanswered.sort();
    // Only the commands of what is not built yet stay disabled: the shown
    // layer of recognised text; and the portfolio window's own commands,
    // which a document window never answers.
    const QStringList unbuilt = {
        QStringLiteral("changeViewModeAsColumns:"), QStringLiteral("changeViewModeAsIcons:"),
        QStringLiteral("changeViewModeAsList:"),
        QStringLiteral("navigateToParentFolder:"),
        QStringLiteral("navigateToSelectedFolder:"),
        QStringLiteral("toggleOCRLayer:"),
    };
    // Equality works both ways: a new selector without a responder fails, and so does a listed one
    // that gains a responder, until it is taken off the list.
    EXPECT_EQ(unanswered, unbuilt) << titles.join(QLatin1Char('\n')).toStdString();
}

} // namespace
