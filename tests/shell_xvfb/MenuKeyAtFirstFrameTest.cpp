// The main menu's items are made after the first frame, or at once when a
// key comes first: a key equivalent pressed the moment the window shows
// finds its item, and every other item is there after it.
#include "ShellSession.h"

#include "app/KWAppDelegate.h"
#include "app/MainMenu.h"
#include "app/MenuBarWindow.h"
#include "app/RZPDFDocumentWindow.h"
#include "platform/ActionInfo.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "widgets/RZMenu.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QTest>

using ledrin::MainMenu;
using ledrin::MenuBarWindow;

namespace {

using namespace shelltest;

const RegisterScenario closeAtOnce(QStringLiteral("menu-key-at-first-frame"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs);
    (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    // Whether the menus were filled after the first frame already or not,
    // a key press fills every one before its shortcut is looked for: right
    // after the key every item is there.
    const MainMenu &menu = KWAppDelegate::sharedDelegate()->mainMenuOutlets();
    const bool items = menu.isFilled() && rzmenu::itemWithSelector(menu.menuBar, QStringLiteral("toolShapeItem:"));
    report(QStringLiteral("itemsAfterKey"), items ? QStringLiteral("1") : QStringLiteral("0"));
    const bool closed = ledrintest::waitUntil([window] { return !window->isVisible(); });
    report(QStringLiteral("closed"), closed ? QStringLiteral("1") : QStringLiteral("0"));
    if (QWidget *menus = waitForWindow<MenuBarWindow>())
        press(menus, Qt::Key_Q, Qt::ControlModifier);
});

} // namespace

TEST(ShellMenus, AKeyEquivalentPressedAsTheWindowShowsWorks)
{
    const QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/Report.pdf");
    ASSERT_TRUE(ledrintest::writeFile(file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).data()));
    const Session session;
    const Outcome outcome = session.run(QStringLiteral("menu-key-at-first-frame"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("closed")), QStringLiteral("1")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("itemsAfterKey")), QStringLiteral("1")) << qPrintable(outcome.output);
}
