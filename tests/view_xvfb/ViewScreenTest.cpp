// A long document in a real window: facing pages, continuous, zoom 2,
// scrolled deep into the document. The screen must show the right pages
// with exactly the engine's pixels (sharp). The screenshot is kept as a PNG
// (in LEDRIN_SCREENSHOT_DIR when set) for a person to look at.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "model/RZPDFDocument.h"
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

// Sharp once the renderer has caught up with what the view shows.
QImage grabScreen(QWidget *window)
{
    for (auto *view : window->findChildren<RZPDFDocDisplay *>())
        EXPECT_TRUE(viewtest::waitUntilSettled(view));
    return ledrintest::grabScreen(window);
}

TEST(ViewScreenTest, FacingContinuousDocumentScrolledToPage150AtZoom2)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(viewtest::numberedPages(200), 3, QSize(1280, 960), false);
    w.window()->setWindowTitle(QStringLiteral("Document view"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view);
    view->drawing().setShowPageNumbers(false);
    ASSERT_EQ(view->layout().viewState, 1);
    ASSERT_TRUE(view->layout().continuous);

    // Several zooms on the way, each drawn sharp.
    for (float zoom : {0.5f, 1.3f, 2.0f}) {
        SCOPED_TRACE(zoom);
        view->zooming().setZoom(zoom);
        view->setStartingPageInView(150);
        view->placePDFPageViewNoFocus();
        const QImage shot = grabScreen(w.window());
        ASSERT_EQ(shot.size(), w.window()->size() * w.window()->devicePixelRatio());
        ledrintest::keepScreenShot(shot, QStringLiteral("view-page150-zoom%1.png").arg(zoom));
        EXPECT_LT(viewtest::engineMismatch(shot, view, 150, view->mapTo(view->window(), QPoint())), 0.002);
    }

    // Zoom 2: pages 150 and 151 side by side at the top of the view, the
    // centre on them; the screen holds exactly the engine's pixels of page
    // 150 (whose text differs from every other page's).
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 2);
    QApplication::processEvents();
    const qint64 centre = view->pageNoCurrentlyClosestToCenter();
    EXPECT_TRUE(centre == 150 || centre == 151) << centre;
    const RZPDFPageList shown = view->reallyVisiblePages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(w.document()->indexOfPage(shown.front()), 150);
    const QRectF page150 = view->viewRectForPageNo(150);
    EXPECT_EQ(page150.top(), view->viewRectForPageNo(151).top());
    EXPECT_NEAR(view->geometry().viewToWidget(QPointF(page150.left(), page150.bottom())).y(), 0, 1);

    const QImage shot = grabScreen(w.window());
    ledrintest::keepScreenShot(shot, QStringLiteral("view-page150-zoom2-final.png"));
    EXPECT_LT(viewtest::engineMismatch(shot, view, 150, view->mapTo(view->window(), QPoint())), 0.002);
    // Another page's pixels do not match: the comparison tells pages apart.
    const qint64 other = 148;
    view->setStartingPageInView(other);
    view->placePDFPageViewNoFocus();
    const QImage otherShot = grabScreen(w.window());
    view->setStartingPageInView(150);
    view->placePDFPageViewNoFocus();
    EXPECT_GT(viewtest::engineMismatch(otherShot, view, 150, view->mapTo(view->window(), QPoint())), 0.001);
}

TEST(ViewScreenTest, RulerAlongTheTop)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(viewtest::numberedPages(3), 0, QSize(900, 700), false);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    w.view()->drawing().setShowPageNumbers(false);
    w.scrollView()->toggleRuler();
    const QImage shot = grabScreen(w.window());
    ledrintest::keepScreenShot(shot, QStringLiteral("view-ruler.png"));
    // Tick marks in the band above the view, none below it.
    const QRect viewport = w.scrollView()->viewport()->geometry();
    const int band = viewport.top() - 6;
    ASSERT_GT(band, 0);
    int ticks = 0;
    for (int x = viewport.left(); x < viewport.right(); ++x)
        if (qGray(shot.pixel(x, band)) < 120)
            ++ticks;
    EXPECT_GT(ticks, 10);
    // The page keeps its place in the smaller view: still drawn exactly.
    EXPECT_LT(viewtest::engineMismatch(shot, w.view(), 0, w.view()->mapTo(w.window(), QPoint())), 0.002);
}

} // namespace
