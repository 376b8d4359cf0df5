// The document view in a real window scrolling a long document: the
// checkerboard first, then page caches, then sharp sections once scrolling
// pauses. The screenshots are kept (in LEDRIN_SCREENSHOT_DIR when set).
#include <gtest/gtest.h>

#include "pagedraw/PageDrawTestSupport.h"
#include "view/ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageExtraVars.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFViewGeometry.h"

#include <QApplication>
#include <QTest>

namespace {

// Squares of 253 and 255 side by side in a blank part of the page.
bool showsCheckerboard(const QImage &image, const QPoint &at)
{
    int edges = 0, grey = 0;
    for (int x = at.x(); x < at.x() + 48; ++x) {
        const int v = qGray(image.pixel(x, at.y())), w = qGray(image.pixel(x + 1, at.y()));
        grey += v == 253;
        edges += v != w;
    }
    return grey >= 12 && edges >= 2;
}

} // namespace

TEST(ScrollingWindowTest, CheckerboardThenCachedPagesThenSharpSections)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(pagedrawtest::pagesWithContent(100), 2, QSize(900, 800), false);
    w.window()->setWindowTitle(QStringLiteral("Scrolling"));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setShowPageNumbers(false);
    view->zooming().setZoom(1.5f);
    // A blank spot of page 20 in the middle of the window, where nothing
    // has been drawn yet.
    const auto blankSpot = [&](qint64 pageNo) {
        const QRectF page = view->viewRectForPageNo(pageNo);
        const QPointF spot(page.left() + 450, page.top() + 500);
        return view->geometry().viewToWidget(spot).toPoint();
    };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    // Straight to page 20, drawn before anything of it has been rendered.
    w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(20).center());
    const RZPDFPageExtraVars &page20 = RZPDFPageExtraVars::of(*w.document()->pageAtIndex(20));
    ASSERT_TRUE(page20.pageCache().isNull());
    const QImage first = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ledrintest::keepScreenShot(first, QStringLiteral("scroll-first.png"));
    EXPECT_TRUE(showsCheckerboard(first, blankSpot(20)));

    // The page caches arrive: no more checkerboard.
    RZPDFBackgroundPageRenderer &renderer = RZPDFBackgroundPageRenderer::shared();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !page20.pageCache().isNull(); }));
    const QImage cached = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(showsCheckerboard(cached, blankSpot(20)));

    // Scrolled in steps with short pauses, then a longer one: sharp.
    const QPoint offset = view->mapTo(w.window(), QPoint());
    for (int pageNo : {21, 23, 60, 61, 95, 40}) {
        SCOPED_TRACE(pageNo);
        for (int step = 0; step < 5; ++step) {
            view->scrollToPoint(view->visibleRect().topLeft() + QPointF(0, -120));
            QTest::qWait(30);
        }
        w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(pageNo).center());
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        const QImage shot = ledrintest::grabScreen(w.window());
        ledrintest::keepScreenShot(shot, QStringLiteral("scroll-page%1.png").arg(pageNo));
        EXPECT_LT(viewtest::engineMismatch(shot, view, pageNo, offset), 0.002);
    }
    EXPECT_TRUE(ledrintest::waitUntil([&] { return renderer.pendingCount() == 0; }));
}
