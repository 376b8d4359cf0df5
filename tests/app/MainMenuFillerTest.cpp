/*
 * Checks that a menu bar built with titles only and filled later ends up the same as one built in
 * one go. The describe functions turn a whole menu into lines of text, so two menus can be
 * compared as lists. The filler tests then cover what sets off the filling: input or an opening
 * menu fills everything at once, while the first exposed window starts it on later turns of the
 * event loop. Either way the filled signal comes once.
 */
#include "app/MainMenu.h"
#include "app/MainMenuFiller.h"
#include "platform/ActionInfo.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QWindow>

#include <memory>

using ledrin::MainMenu;
using ledrin::MainMenuFiller;

namespace {

// Every item of `menu` and its submenus, one line each, with its nesting,
// title, command, tag and keys.
void describe(const QMenu *menu, const QString &indent, QStringList &out)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("-");
            continue;
        }
        QStringList keys;
        // Lists all shortcuts of the action, not just the primary one, so a lost alternative key
        // shows up as a difference.
        for (const QKeySequence &k : a->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        // One line reads title|command|tag|keys. The indent grows by two spaces per level, so an
        // item that ends up in the wrong submenu also makes the lists differ.
        out << indent + a->text() + QLatin1Char('|') + platform::actionSelector(a) + QLatin1Char('|')
                   + QString::number(platform::actionTag(a)) + QLatin1Char('|') + keys.join(QLatin1Char(','));
        if (a->menu())
            describe(a->menu(), indent + QStringLiteral("  "), out);
    }
}

// Each bar title stands unindented above its items. Every action on the bar must have a menu, as
// it is used without a check.
QStringList describe(const MainMenu &m)
{
    QStringList out;
    for (QAction *top : m.menuBar->actions()) {
        out << top->text();
        describe(top->menu(), QStringLiteral("  "), out);
    }
    return out;
}

// Counts the direct items of the bar's menus, separators included; a submenu counts as one and its
// contents are not added.
int itemCount(const MainMenu &m)
{
    int count = 0;
    for (QAction *top : m.menuBar->actions())
        count += int(top->menu()->actions().size());
    return count;
}

} // namespace

TEST(MainMenuFilling, TitlesFirstThenItemsGiveTheWholeMenu)
{
    MainMenu whole = MainMenu::build();
    std::unique_ptr<QMenuBar> wholeOwner(whole.menuBar);
    MainMenu later = MainMenu::buildTitles();
    std::unique_ptr<QMenuBar> laterOwner(later.menuBar);

    // The bar shows the same titles before any item exists.
    ASSERT_EQ(later.menuBar->actions().size(), whole.menuBar->actions().size());
    EXPECT_EQ(later.menuCount(), int(whole.menuBar->actions().size()));
    EXPECT_EQ(itemCount(later), 0);
    EXPECT_FALSE(later.isFilled());
    EXPECT_TRUE(later.viewMenu && later.editMenu && later.toolsMenu && later.goMenu);
    EXPECT_EQ(later.menuItemForCopy, nullptr);

    // Filled out of order, and twice, the menus come out as built at once.
    for (int i = later.menuCount() - 1; i >= 0; --i)
        later.fillMenu(i);
    // A second fill of the same menu must add nothing; doubled items would show up when the
    // descriptions are compared.
    later.fillMenu(0);
    later.fillMenu(later.menuCount()); // past the end: nothing
    EXPECT_TRUE(later.isFilled());
    EXPECT_EQ(describe(later), describe(whole));
    // The two menus hold different action objects, so the pairs are compared by title. The list
    // copies the pointers, which is why it is built only after filling, when the later menu's are
    // set.
    for (const auto &[a, b] : {std::pair{later.menuItemForCopy, whole.menuItemForCopy},
                               {later.deleteMenuItem, whole.deleteMenuItem},
                               {later.bookmarksMenuItem, whole.bookmarksMenuItem},
                               {later.resetFormMenuItem, whole.resetFormMenuItem}}) {
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->text(), b->text());
    }
    ASSERT_TRUE(later.highlightMenu);
    EXPECT_FALSE(later.highlightMenu->actions().isEmpty());
}

// What comes first (a key, a click, a menu opening) fills every menu.
TEST(MainMenuFiller, InputFillsEveryMenuAtOnce)
{
    // The filler is never told about this widget, so the events sent to it show that input
    // anywhere in the application counts.
    QWidget target;
    const struct {
        const char *what;
        std::function<void(MainMenu &)> send;
    } cases[] = {
        {"shortcut", [&](MainMenu &) {
             QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier);
             QCoreApplication::sendEvent(&target, &key);
         }},
        {"key", [&](MainMenu &) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
             QCoreApplication::sendEvent(&target, &key);
         }},
        {"click", [&](MainMenu &) {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                               Qt::RightButton, Qt::NoModifier);
             QCoreApplication::sendEvent(&target, &press);
         }},
        {"menu opening", [](MainMenu &m) { emit m.fileMenu->aboutToShow(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MainMenu menu = MainMenu::buildTitles();
        std::unique_ptr<QMenuBar> owner(menu.menuBar);
        // Created after the bar's owner and therefore destroyed before the bar.
        MainMenuFiller filler(menu);
        // Connected before start, so that no early signal is missed.
        QSignalSpy filled(&filler, &MainMenuFiller::filled);
        filler.start();
        // Both sendEvent and a direct signal run their receivers before returning, so the checks
        // below need no event loop.
        c.send(menu);
        EXPECT_TRUE(menu.isFilled());
        EXPECT_TRUE(menu.menuItemForCopy);
        EXPECT_EQ(filled.size(), 1);
        // Once only.
        c.send(menu);
        EXPECT_EQ(filled.size(), 1);
    }
}

TEST(MainMenuFiller, FirstFrameFillsAMenuPerTurn)
{
    MainMenu menu = MainMenu::buildTitles();
    std::unique_ptr<QMenuBar> owner(menu.menuBar);
    MainMenuFiller filler(menu);
    QSignalSpy filled(&filler, &MainMenuFiller::filled);
    filler.start();
    // The window is never shown; the expose event made by hand stands for its first frame.
    QWindow window;
    QExposeEvent expose{QRegion(0, 0, 10, 10)};
    QCoreApplication::sendEvent(&window, &expose);
    // Nothing on the turn of the frame itself.
    EXPECT_EQ(itemCount(menu), 0);
    // Runs the event loop until the filler reports that it is done.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return filled.size() == 1; }));
    EXPECT_TRUE(menu.isFilled());
    EXPECT_TRUE(menu.deleteMenuItem);
    // A later frame starts nothing again.
    QCoreApplication::sendEvent(&window, &expose);
    // Gives any filling queued by the second frame a chance to run before the signals are counted
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(filled.size(), 1);
}
