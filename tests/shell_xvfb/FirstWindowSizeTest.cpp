// The first window of a document fits on the screen with the window
// manager's title bar: its frame does not reach below the desktop's free
// area, so the scroll bar and the bottom of the page stay reachable.
#include "ShellSession.h"

#include "app/RZPDFDocumentWindow.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "window/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

using namespace shelltest;

const RegisterScenario firstWindow(QStringLiteral("first-window-size"), [] {
    auto *window = waitForWindow<RZPDFDocumentWindow>();
    if (!window)
        return;
    // The window manager frames the window a moment after it is shown.
    (void)QTest::qWaitFor([window] { return window->frameGeometry().height() > window->height(); }, ledrintest::hangBoundMs);
    QTest::qWait(500);
    const QRect free = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    report(QStringLiteral("titleBar"), QString::number(frame.height() - window->height()));
    report(QStringLiteral("overflow"), QString::number(frame.bottom() - free.bottom()));
    const RZPDFDocDisplay *view = window->docDisplay();
    const float fitted = view->zooming().zoomForFitUsingFrame(QRectF(view->enclosingScrollView()->geometry()), false);
    report(QStringLiteral("fits"), qFuzzyCompare(view->zooming().zoom(), fitted) ? QStringLiteral("1") : QStringLiteral("0"));
    QCoreApplication::exit(0);
});

} // namespace

TEST(ShellFirstWindow, ASmallPageOpensOnScreenWithTheTitleBar)
{
    const WindowManager manager;
    ASSERT_TRUE(manager.running()) << "openbox is needed to frame windows";
    const Session session;
    const QString file = windowtest::writeFile(windowtest::numberedPages(1, QSizeF(300, 200)),
                                               QStringLiteral("Small.pdf"), session.folder());
    const Outcome outcome = session.run(QStringLiteral("first-window-size"), {file});
    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_GT(outcome.value(QStringLiteral("titleBar")).toInt(), 0) << qPrintable(outcome.output);
    EXPECT_LE(outcome.value(QStringLiteral("overflow")).toInt(), 0) << qPrintable(outcome.output);
    // The page was fitted again to the window that is shown.
    EXPECT_EQ(outcome.value(QStringLiteral("fits")), QStringLiteral("1")) << qPrintable(outcome.output);
}
