// Fitting to the screen leaves room for the window's own bars: the page
// fits on the screen below the toolbar and above the editing bar, so the
// whole window, scroll bars included, stays on the screen.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "app/RZToolbar.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

TEST(FitToScreen, TheWindowsBarsTakeTheirShareOfTheScreen)
{
    windowtest::resetPreferences();
    // A small landscape page and a tall one: each fits the screen's height.
    for (const QSizeF page : {QSizeF(300, 200), QSizeF(400, 900)}) {
        SCOPED_TRACE(page.height());
        windowtest::DocumentWindow w(windowtest::writeFile(windowtest::numberedPages(2, page), QStringLiteral("Small.pdf")));
        RZPDFDocumentWindow *window = w.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        ASSERT_TRUE(w.waitForLayout());
        RZPDFDocDisplay *view = w.view();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int bars = window->height() - view->enclosingScrollView()->height();
        ASSERT_GT(bars, 0);

        const QRectF frame = view->zooming().visibleRect(window);
        EXPECT_EQ(frame.width(), screen.width());
        EXPECT_LE(frame.height(), screen.height() - bars + 1);
        view->zooming().zoomToFit(window);
        // The page at that zoom, with the bars, is no taller than the screen.
        EXPECT_LE(page.height() * double(view->zooming().zoom()) * double(view->zooming().viewingScale()) + bars, screen.height() + 1);
        // And the fit is no smaller than it need be.
        EXPECT_GT(page.height() * double(view->zooming().zoom()) * 1.1 * double(view->zooming().viewingScale()) + bars,
                  screen.height() - 2 * bars);
    }
}
