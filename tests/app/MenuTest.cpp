/*
 * Checks the helpers that search, remove from and rename menus by walking their items. The walk is
 * depth first: a submenu is handled where it stands, before the items after it, and the expected
 * results depend on that order. Small menus are built with item, which sets title, command and
 * tag, and titles reads one level back for comparison.
 */
#include "widgets/RZMenu.h"
#include "platform/ActionInfo.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *item(QMenu *menu, const char *title, const char *selector, int tag = 0)
{
    QAction *a = menu->addAction(QString::fromUtf8(title));
    platform::setActionSelector(a, QString::fromUtf8(selector));
    platform::setActionTag(a, tag);
    return a;
}

// Takes any widget with actions and does not descend; a submenu appears under its own title.
QStringList titles(QWidget *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST(RZMenu, RemoveTakesTheFirstMatchPerLevelAndInEarlierSubmenus)
{
    QMenu menu;
    item(&menu, "Open", "open:");
    QMenu *sub = menu.addMenu(QStringLiteral("Recent"));
    item(sub, "One", "close:");
    item(sub, "Two", "close:");
    item(&menu, "Close", "close:");
    item(&menu, "Close All", "close:");
    QMenu *later = menu.addMenu(QStringLiteral("Later"));
    item(later, "Three", "close:");

    // The walk enters Recent and takes One, the first match there, then goes on in the outer menu
    // and takes Close. It stops at that point, so Close All and the submenu Later keep their
    // items.
    rzmenu::removeItemWithSelector(&menu, QStringLiteral("close:"));
    EXPECT_EQ(titles(&menu), (QStringList{"Open", "Recent", "Close All", "Later"}));
    EXPECT_EQ(titles(sub), QStringList{"Two"});
    EXPECT_EQ(titles(later), QStringList{"Three"}); // after the match: untouched

    rzmenu::removeItemWithSelector(&menu, QStringLiteral("nothing:"));
    EXPECT_EQ(titles(&menu).size(), 4);
}

TEST(RZMenu, RemoveWithTagNeedsBothToMatch)
{
    QMenu menu;
    item(&menu, "Zoom 50", "zoom:", 50);
    item(&menu, "Zoom 100", "zoom:", 100);
    item(&menu, "Other 100", "other:", 100);
    // Zoom 50 shares only the command and Other 100 only the tag, so both stay.
    rzmenu::removeItemWithSelector(&menu, QStringLiteral("zoom:"), 100);
    EXPECT_EQ(titles(&menu), (QStringList{"Zoom 50", "Other 100"}));
    // The command matches but the tag does not: nothing is removed.
    rzmenu::removeItemWithSelector(&menu, QStringLiteral("other:"), 7);
    EXPECT_EQ(titles(&menu).size(), 2);
}

TEST(RZMenu, FindReplaceAndLeavesWalkDepthFirst)
{
    QMenuBar bar;
    QMenu *file = bar.addMenu(QStringLiteral("Ledrin"));
    QMenu *sub = file->addMenu(QStringLiteral("Ledrin Tools"));
    QAction *deep = item(sub, "About Ledrin", "find:");
    QMenu *subsub = sub->addMenu(QStringLiteral("More"));
    // Two occurrences in one title, to show that the replacement does not stop at the first.
    QAction *deeper = item(subsub, "Ledrin and Ledrin", "other:");
    file->addSeparator();
    QAction *top = item(file, "Find", "find:");

    EXPECT_EQ(rzmenu::itemWithSelector(&bar, QStringLiteral("find:")), deep); // submenu before later items
    EXPECT_EQ(rzmenu::itemWithSelector(file, QStringLiteral("none:")), nullptr);

    QList<QAction *> leaves;
    rzmenu::leafMenuItems(&bar, leaves);
    EXPECT_EQ(leaves, (QList<QAction *>{deep, deeper, top})); // no separators, no submenu items

    // Renames submenu titles as well as items, at every depth below the bar.
    rzmenu::replaceString(&bar, QStringLiteral("Ledrin"), QStringLiteral("Leaf"));
    EXPECT_EQ(file->title(), QStringLiteral("Leaf"));
    EXPECT_EQ(sub->title(), QStringLiteral("Leaf Tools"));
    EXPECT_EQ(deep->text(), QStringLiteral("About Leaf"));
    EXPECT_EQ(deeper->text(), QStringLiteral("Leaf and Leaf"));
    EXPECT_EQ(top->text(), QStringLiteral("Find"));
}
