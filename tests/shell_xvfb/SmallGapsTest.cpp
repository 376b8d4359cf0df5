// Smaller things a new user meets: alerts and windows carry the product's
// name, and Ctrl+= (the unshifted key of +) zooms in like Ctrl++.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWAppName.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>

namespace {

using namespace shelltest;

const RegisterScenario zoomKeys(QStringLiteral("zoom-keys"), [] {
    report(QStringLiteral("displayName"), QGuiApplication::applicationDisplayName());
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    (void)QTest::qWaitFor([window] { return window->windowTitle().contains(QLatin1String("Page")); }, 10000);
    RZPDFDocDisplay *view = window->docDisplay();
    // The window settles (activation, first layout) before the keys.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 5000);
    QTest::qWait(500);
    // Each zoom-in key, measured against the zoom just before it.
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"equal", Qt::Key_Equal, Qt::ControlModifier},
                {"plus", Qt::Key_Plus, Qt::ControlModifier},
                {"minus", Qt::Key_Minus, Qt::ControlModifier}};
    for (const auto &k : keys) {
        const float before = view->zoom();
        press(window, k.key, k.modifiers);
        report(QString::fromLatin1(k.name), QString::number(double(view->zoom() / before), 'f', 2));
    }
    press(window, Qt::Key_Q, Qt::ControlModifier);
});

} // namespace

TEST(ShellSmallGaps, ProductNameAndZoomKeys)
{
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("One.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("zoom-keys"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.value(QStringLiteral("displayName")), KWAppNameAppName);
    EXPECT_EQ(outcome.value(QStringLiteral("equal")), QStringLiteral("1.10")) << qPrintable(outcome.output);
    EXPECT_EQ(outcome.value(QStringLiteral("plus")), QStringLiteral("1.10"));
    EXPECT_EQ(outcome.value(QStringLiteral("minus")), QStringLiteral("0.91"));
}
