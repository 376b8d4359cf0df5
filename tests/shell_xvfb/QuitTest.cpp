// Quit ends the application whichever window is in front: the small menu
// window shown while no document is open, after the launch Open panel was
// cancelled or the last document closed.
#include "ShellSession.h"

#include "app/MenuBarWindow.h"
#include "app/RZPDFDocumentWindow.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTest>

using ledrin::MenuBarWindow;

namespace {

using namespace shelltest;

void cancelOpenPanel()
{
    if (QWidget *panel = waitForWindow<QFileDialog>())
        press(panel, Qt::Key_Escape);
}

const RegisterScenario quitKey(QStringLiteral("quit-key"), [] {
    cancelOpenPanel();
    if (QWidget *menus = waitForWindow<MenuBarWindow>())
        press(menus, Qt::Key_Q, Qt::ControlModifier);
});

const RegisterScenario closeBox(QStringLiteral("quit-close-box"), [] {
    cancelOpenPanel();
    // What the window manager's close box asks of the window.
    if (QWidget *menus = waitForWindow<MenuBarWindow>())
        menus->close();
});

const RegisterScenario afterClosingDocument(QStringLiteral("quit-after-close"), [] {
    if (QWidget *document = waitForWindow<RZPDFDocumentWindow>())
        press(document, Qt::Key_W, Qt::ControlModifier);
    if (QWidget *menus = waitForWindow<MenuBarWindow>()) {
        press(menus, Qt::Key_Q, Qt::ControlModifier);
        // A second Quit while the first is under way changes nothing.
        press(menus, Qt::Key_Q, Qt::ControlModifier);
    }
});

} // namespace

TEST(ShellQuit, QuitEndsTheApplicationFromTheMenuWindow)
{
    const QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/Report.pdf");
    ASSERT_TRUE(ledrintest::writeFile(file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).data()));
    const struct {
        const char *scenario;
        QStringList files;
    } cases[] = {
        {"quit-key", {}},
        {"quit-close-box", {}},
        {"quit-after-close", {file}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        const Session session;
        const Outcome outcome = session.run(QString::fromLatin1(c.scenario), c.files);
        EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
        EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.errors);
    }
}
