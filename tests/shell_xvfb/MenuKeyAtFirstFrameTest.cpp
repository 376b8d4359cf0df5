// The main menu's items are made after the first frame; a key equivalent
// pressed the moment the window shows still finds its item, and the menus
// then hold every item.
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

namespace {

using namespace shelltest;

const RegisterScenario closeAtOnce(QStringLiteral("menu-key-at-first-frame"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    window->activateWindow();
    (void)QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs);
    (void)QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs);
    // Which way the items came (on demand or after the frame) depends on the
    // machine's speed; told for the log only.
    report(QStringLiteral("filledFirst"),
           KWAppDelegate::sharedDelegate()->mainMenuOutlets().isFilled() ? QStringLiteral("1") : QStringLiteral("0"));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    const bool closed = ledrintest::waitUntil([window] { return !window->isVisible(); });
    report(QStringLiteral("closed"), closed ? QStringLiteral("1") : QStringLiteral("0"));
    // Every item is there in the end, whichever way it came.
    const bool items = ledrintest::waitUntil([] {
        const MainMenu &menu = KWAppDelegate::sharedDelegate()->mainMenuOutlets();
        return menu.isFilled() && rzmenu::itemWithSelector(menu.menuBar, QStringLiteral("toolShapeItem:"));
    });
    report(QStringLiteral("items"), items ? QStringLiteral("1") : QStringLiteral("0"));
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
    EXPECT_EQ(outcome.value(QStringLiteral("items")), QStringLiteral("1")) << qPrintable(outcome.output);
}
