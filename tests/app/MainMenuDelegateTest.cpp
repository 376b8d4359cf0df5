/*
 * Checks how the number shortcuts move between the Tools and View menus depending on the kind of
 * document in front. The items concerned are known by tags in a fixed range, the band, and bandOf
 * reads their shortcuts and visibility back after an update. The fixture wires a real menu,
 * controller and delegate together; bringToFront then adds a fake document with an active window,
 * and an update of one menu is expected to settle the others too.
 */
#include "app/MainMenu.h"
#include "app/RZMainMenuDelegate.h"
#include "app/RZPDFDocumentController.h"
#include "platform/ActionInfo.h"
#include "widgets/RZMenu.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "FakePDFDocument.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <vector>

using ledrin::MainMenu;

namespace {

// The tag doubles as the title. With no keys given the shortcut is an empty sequence, which reads
// back as an empty string.
QAction *item(QMenu *menu, int tag, const char *keys = "")
{
    QAction *a = menu->addAction(QStringLiteral("tag %1").arg(tag));
    platform::setActionTag(a, tag);
    a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    return a;
}

struct Band {
    QStringList shortcuts;
    QList<bool> visible;
};

// Looks at the menu's own items only and does not go into submenus. Both lists follow menu order,
// so the same index in each means the same item.
Band bandOf(QMenu *menu)
{
    Band b;
    for (QAction *a : menu->actions()) {
        const int tag = platform::actionTag(a);
        if (tag >= MainMenu::BandFirstTag && tag <= MainMenu::BandLastTag) {
            b.shortcuts << a->shortcut().toString(QKeySequence::PortableText);
            b.visible << a->isVisible();
        }
    }
    return b;
}

// The main menu with its delegate, and a document window made current.
struct MenuDelegateTest : ::testing::Test {
    // Declared before the controller, which is handed its raw pointer, so that it is destroyed
    // after the controller.
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    RZPDFDocumentController controller;
    MainMenu menu = MainMenu::build();
    // The menu struct holds plain pointers; this deletes the bar. It comes before the delegate, so
    // the delegate goes away first, while its menus still exist.
    std::unique_ptr<QMenuBar> owner{menu.menuBar};
    RZMainMenuDelegate delegate;
    // A document keeps only weak pointers to its windows: the test owns them.
    std::vector<std::unique_ptr<QWidget>> windows;

    MenuDelegateTest()
    {
        controller.setUserDefaults(defaults.get());
        delegate.setDocumentController(&controller);
        delegate.setViewMenu(menu.viewMenu);
        delegate.setToolsMenu(menu.toolsMenu);
        delegate.setGoMenu(menu.goMenu);
        delegate.setEditMenu(menu.editMenu);
        delegate.setMenuItemForCopy(menu.menuItemForCopy);
        menu.attachValidation();
    }

    // Returns void because the ASSERT macros leave the function with a plain return.
    void bringToFront(bool portfolio)
    {
        auto *document = new FakePDFDocument;
        document->portfolio = portfolio;
        controller.addDocument(document);
        QWidget *window = windows.emplace_back(std::make_unique<QWidget>()).get();
        document->addWindow(window);
        window->show();
        QApplication::setActiveWindow(window);
        // The window system may report activation only after some turns of the event loop, and the
        // tests count on this window being the active one.
        ASSERT_TRUE(ledrintest::waitUntil([window] { return QApplication::activeWindow() == window; }));
    }
};

TEST(RZMainMenuDelegate, UpdateMenuTouchesOnlyTheBandOfTheMenuItself)
{
    QMenu menu;
    QAction *below = item(&menu, 999, "Ctrl+9");
    item(&menu, 1000);
    item(&menu, 1001);
    item(&menu, 1002);
    item(&menu, 1003, "Ctrl+4");
    item(&menu, 1999);
    QAction *above = item(&menu, 2000, "Ctrl+8");
    QMenu *sub = menu.addMenu(QStringLiteral("sub"));
    QAction *nested = item(sub, 1000);

    // Tags 999 and 2000 sit just outside the band 1000 to 1999. The first call gives 1000, 1001
    // and 1002 the keys Ctrl+1 to Ctrl+3, while 1003 keeps its own Ctrl+4 and 1999 stays without
    // one. The second call clears those three again and hides all five.
    RZMainMenuDelegate::updateMenu(&menu, true, false);
    EXPECT_EQ(bandOf(&menu).shortcuts, (QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", ""}));
    RZMainMenuDelegate::updateMenu(&menu, false, true);
    const Band band = bandOf(&menu);
    EXPECT_EQ(band.shortcuts, (QStringList{"", "", "", "Ctrl+4", ""}));
    EXPECT_EQ(band.visible, (QList<bool>{false, false, false, false, false}));

    EXPECT_TRUE(below->isVisible());
    EXPECT_TRUE(above->isVisible());
    EXPECT_EQ(below->shortcut(), QKeySequence(QStringLiteral("Ctrl+9")));
    EXPECT_EQ(above->shortcut(), QKeySequence(QStringLiteral("Ctrl+8")));
    EXPECT_TRUE(nested->isVisible());
    EXPECT_TRUE(nested->shortcut().isEmpty());
}

TEST_F(MenuDelegateTest, PdfDocumentOrNoneKeepsTheNumberShortcutsOnTheTools)
{
    // Without a document first: the window made in the second round stays in front until the
    // fixture goes.
    for (const bool withDocument : {false, true}) {
        if (withDocument)
            bringToFront(false);
        // Opening the menu is imitated by its signal, with no direct call to the delegate. The
        // Tools and Go menus are checked as well, though only View opens.
        emit menu.viewMenu->aboutToShow();
        EXPECT_EQ(bandOf(menu.toolsMenu).shortcuts, (QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3"}));
        EXPECT_EQ(bandOf(menu.toolsMenu).visible, (QList<bool>{true, true, true}));
        EXPECT_EQ(bandOf(menu.viewMenu).shortcuts, (QStringList{"", "", ""}));
        EXPECT_EQ(bandOf(menu.viewMenu).visible, (QList<bool>{false, false, false}));
        // Quick Look previews a document's attachments too.
        QAction *quickLook = rzmenu::itemWithSelector(menu.viewMenu, QStringLiteral("togglePreviewPanel:"));
        ASSERT_TRUE(quickLook);
        EXPECT_TRUE(quickLook->isVisible());
        EXPECT_EQ(quickLook->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
        EXPECT_EQ(bandOf(menu.goMenu).visible, (QList<bool>{false, false}));
    }
}

TEST_F(MenuDelegateTest, PortfolioInFrontMovesTheNumberShortcutsToTheView)
{
    bringToFront(true);
    // Only the Go menu is updated here, yet the View and Tools bands must change with it. Qt
    // treats a key shared by two enabled actions as ambiguous and triggers neither, so one band
    // has to lose its keys when the other gains them.
    delegate.menuNeedsUpdate(menu.goMenu);
    EXPECT_EQ(bandOf(menu.viewMenu).shortcuts, (QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3"}));
    EXPECT_EQ(bandOf(menu.viewMenu).visible, (QList<bool>{true, true, true}));
    EXPECT_EQ(bandOf(menu.toolsMenu).shortcuts, (QStringList{"", "", ""}));
    // The tools lose their shortcuts but stay visible, unlike the View band, which is hidden when
    // it has no keys.
    EXPECT_EQ(bandOf(menu.toolsMenu).visible, (QList<bool>{true, true, true}));
    EXPECT_EQ(bandOf(menu.goMenu).visible, (QList<bool>{true, true}));

    // Zoom In and the like keep their own shortcuts.
    for (QAction *a : menu.viewMenu->actions()) {
        if (platform::actionSelector(a) == QLatin1String("zoomIn:")) {
            EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl++")));
        }
    }
}

TEST_F(MenuDelegateTest, EditMenuRestoresCopy)
{
    // Puts the item in a changed state by hand. Updating the View menu must leave it so; updating
    // the Edit menu brings back both title and visibility.
    menu.menuItemForCopy->setText(QStringLiteral("Copy as Text"));
    menu.menuItemForCopy->setVisible(false);
    delegate.menuNeedsUpdate(menu.viewMenu);
    EXPECT_FALSE(menu.menuItemForCopy->isVisible());
    delegate.menuNeedsUpdate(menu.editMenu);
    EXPECT_TRUE(menu.menuItemForCopy->isVisible());
    EXPECT_EQ(menu.menuItemForCopy->text(), QStringLiteral("Copy"));
}

} // namespace
