// The scroll view with its centring clip view, on a virtual document size.
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFViewGeometry.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

using viewtest::PageSpec;
using viewtest::Recorder;
using viewtest::ViewWindow;

namespace {

// Opens documents in real view windows and checks where the visible area ends up after scrolling,
// zooming and resizing. The clip view's bounds origin holds the scroll position, with y growing
// upwards: y 0 shows the end of the document, while the vertical scroll bar counts down from the
// top. The document view's widget stays as large as the viewport, and its geometry maps document
// points to widget pixels. Preferences are reset before each test, so that settings changed by one
// don't reach the next.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }
};

TEST_F(ScrollViewTest, NarrowPageIsCentredWithoutHorizontalRange)
{
    ViewWindow w(viewtest::pdfWithPages({PageSpec{QSizeF(200, 300), 0, {}, {}}}));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocScrollingView *scroll = w.scrollView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->tag(), 110);
    EXPECT_EQ(scroll->tag(), 111);
    // The horizontal scroller stays, with nothing to scroll; no vertical one.
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // A page smaller than the viewport is centred by a negative bounds origin: the clip view
    // starts left of and below the page by the width of the margin.
    const QRectF clip = scroll->clipView()->bounds();
    EXPECT_EQ(view->size(), scroll->viewport()->size());
    EXPECT_LT(clip.x(), 0);
    EXPECT_LT(clip.y(), 0);
    const QRectF page = view->geometry().viewToWidget(view->viewRectForPageNo(0));
    EXPECT_NEAR(page.center().x(), view->width() / 2.0, 3);
    EXPECT_NEAR(page.center().y(), view->height() / 2.0, 1);
    // A click in the margin beside the page reaches the document view.
    EXPECT_EQ(scroll->viewport()->childAt(QPoint(3, view->height() / 2)), view);
}

TEST_F(ScrollViewTest, LineScrollingStopsExactlyAtTheEnds)
{
    ViewWindow w(viewtest::numberedPages(3), 2);
    RZPDFDocScrollingView *scroll = w.scrollView();
    RZCenteringClipView *clip = scroll->clipView();
    // The highest origin y that still fills the view. It is the position of the document's top,
    // and 0 is that of its end.
    const double range = w.view()->frameSize().height() - clip->bounds().height();
    ASSERT_GT(range, 100);
    // The document opens at the top of its first page.
    EXPECT_EQ(clip->bounds().y(), range);

    Recorder scrolled(RZPDFClipViewScrolledNotification, w.view());
    double previous = clip->bounds().y();
    int steps = 0;
    // scrollLineUp lowers y, so it moves towards the document's end. The loop stops at the first
    // step that leaves y unchanged; the limit of 1000 only keeps a view that never stops from
    // hanging the test.
    for (; steps < 1000; ++steps) {
        scroll->scrollLineUp();
        if (clip->bounds().y() == previous)
            break;
        // An upper bound, not an exact step, because the last step is cut short where less than a
        // full line remains.
        EXPECT_LE(previous - clip->bounds().y(), 14);
        previous = clip->bounds().y();
    }
    EXPECT_EQ(clip->bounds().y(), 0);
    const int atBottom = scrolled.count();
    scroll->scrollLineUp();
    EXPECT_EQ(scrolled.count(), atBottom); // one more step does nothing
    EXPECT_EQ(clip->bounds().y(), 0);

    for (int i = 0; i < 1000 && clip->bounds().y() < range; ++i)
        scroll->scrollLineDown();
    EXPECT_EQ(clip->bounds().y(), range);
    // Bar and clip view run in opposite directions: y at its full range is bar value 0.
    EXPECT_EQ(w.scrollView()->verticalScrollBar()->value(), 0);
}

TEST_F(ScrollViewTest, ResizeKeepsTheVisibleCentre)
{
    ViewWindow w(viewtest::numberedPages(3), 2, QSize(700, 500));
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(4);
    w.scrollView()->scrollToCenterOnPoint(QPointF(300, 1000));
    const QPointF before = w.scrollView()->documentVisibleRect().center();
    EXPECT_NEAR(before.x(), 300, 0.5);
    EXPECT_NEAR(before.y(), 1000, 0.5);
    for (const QSize size : {QSize(900, 760), QSize(640, 480)}) {
        w.window()->resize(size);
        QApplication::processEvents();
        const QPointF after = w.scrollView()->documentVisibleRect().center();
        // Half a pixel at zoom 4 is 0.5 / 4 = 0.125 points. Both sizes are compared with the
        // centre before the first resize, so an error that grew from one resize to the next would
        // show.
        EXPECT_NEAR(after.x(), before.x(), 0.5 / 4 + 1e-6);
        EXPECT_NEAR(after.y(), before.y(), 0.5 / 4 + 1e-6);
    }
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 4);
}

TEST_F(ScrollViewTest, EveryScrollIsAnnounced)
{
    ViewWindow w(viewtest::numberedPages(3), 2);
    RZPDFDocDisplay *view = w.view();
    RZCenteringClipView *clip = w.scrollView()->clipView();
    Recorder scrolled(RZPDFClipViewScrolledNotification, view);
    Recorder centrePage(RZPDFDocDisplayStartingPageInViewChanged, view);

    // The user's path: the scroll bar.
    QScrollBar *bar = w.scrollView()->verticalScrollBar();
    const double y = clip->bounds().y();
    // Moving the bar down by 50 lowers y by 50. The count is read without running the event loop,
    // so the notification has to arrive during setValue.
    bar->setValue(bar->value() + 50);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_EQ(clip->bounds().y(), y - 50);

    // The program's path.
    view->scrollToPoint(QPointF(0, 10));
    EXPECT_EQ(scrolled.count(), 2);
    EXPECT_EQ(clip->bounds().y(), 10);

    // The page nearest the centre follows on a later turn.
    EXPECT_EQ(centrePage.count(), 0);
    // Both scrolls happened before this turn of the event loop, yet they lead to one page
    // announcement, which carries the final page.
    QApplication::processEvents();
    EXPECT_EQ(view->pageClosestToCenter(), 2);
    ASSERT_EQ(centrePage.count(), 1);
    EXPECT_EQ(centrePage.last().value(QStringLiteral("startingPageInView")).toLongLong(), 2);
    // The notification's key has the same name as this accessor but another meaning: the key gives
    // page 2, nearest the centre, while the accessor still gives page 0.
    EXPECT_EQ(view->startingPageInView(), 0); // the editing page stays
}

TEST_F(ScrollViewTest, VirtualSizeAtZoomSixteenOnAThousandPages)
{
    ViewWindow w(viewtest::numberedPages(1000), 2, QSize(800, 600));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocScrollingView *scroll = w.scrollView();
    RZCenteringClipView *clip = scroll->clipView();
    view->zooming().setZoom(16);

    // Pages of 792 points with gaps of 6 between them: 792000 + 5994 = 797994 points, or 12767904
    // at zoom 16.
    const double height = 1000 * 792 + 999 * 6;
    EXPECT_EQ(view->bounds().height(), height);
    EXPECT_EQ(view->frameSize().height(), height * 16); // far beyond any widget's size
    EXPECT_LT(view->height(), 1000);
    QScrollBar *bar = scroll->verticalScrollBar();
    const double range = height * 16 - clip->bounds().height();
    // The bar holds whole numbers, so the fractional range is truncated before comparing.
    EXPECT_EQ(bar->maximum(), qint64(range));

    // The end: the bottom of the last page meets the bottom of the view.
    bar->setValue(bar->maximum());
    EXPECT_EQ(clip->bounds().y(), 0);
    const QRectF last = view->viewRectForPageNo(999);
    EXPECT_EQ(last.y(), 0);
    // In a QRectF topLeft has the smallest y. With y growing upwards that is the page's lower
    // edge, which therefore lands on the widget's last row.
    EXPECT_NEAR(view->geometry().viewToWidget(last.topLeft()).y(), view->height(), 1e-6);
    EXPECT_EQ(view->pageNoCurrentlyClosestToCenter(), 999);

    // Deep in the document the page is drawn where it belongs: the frame
    // line 36 points from the page's edges, white inside.
    scroll->scrollToCenterOnPoint(QPointF(300, 40));
    QApplication::processEvents();
    const QImage image = viewtest::paintSettled(view);
    const RZPDFViewGeometry g = view->geometry();
    // At zoom 16, y 36 lies 4 points or 64 pixels below the centre at y 40, and y 48 lies 128
    // pixels above it, so both fall inside the image.
    const QPoint onLine = g.viewToWidget(QPointF(300, 36)).toPoint();
    const QPoint inside = g.viewToWidget(QPointF(300, 48)).toPoint();
    ASSERT_TRUE(image.rect().contains(onLine));
    ASSERT_TRUE(image.rect().contains(inside));
    EXPECT_LT(qGray(image.pixel(onLine)), 60);
    // The mask drops the alpha byte, so only the colour has to be white.
    EXPECT_EQ(image.pixel(inside) & 0xffffff, 0xffffffu);

    // The top, and a page in the middle brought into view.
    bar->setValue(0);
    EXPECT_EQ(clip->bounds().y(), range);
    EXPECT_EQ(view->pageNoCurrentlyClosestToCenter(), 0);
    view->setStartingPageInView(500);
    view->placePDFPageViewNoFocus();
    EXPECT_EQ(view->pageNoCurrentlyClosestToCenter(), 500);
    const QRectF page = view->viewRectForPageNo(500);
    // Here bottom() is the larger y and so the page's upper edge, expected at the top of the
    // widget.
    EXPECT_NEAR(view->geometry().viewToWidget(QPointF(page.x(), page.bottom())).y(), 0, 1);
    EXPECT_EQ(bar->value(), qint64(range - clip->bounds().y()));
}

TEST_F(ScrollViewTest, ScrollToCentreAndLimits)
{
    ViewWindow w(viewtest::numberedPages(2), 2, QSize(600, 400));
    RZPDFDocScrollingView *scroll = w.scrollView();
    w.view()->zooming().setZoom(2);
    // The middle of the document's height: (2 * 792 + 6) / 2 = 795, in the gap between the two
    // pages.
    scroll->scrollToCenterOnPoint(QPointF(306, 795));
    EXPECT_NEAR(scroll->documentVisibleRect().center().x(), 306, 0.5);
    EXPECT_NEAR(scroll->documentVisibleRect().center().y(), 795, 0.5);
    const QRectF document = scroll->clipView()->documentRect();
    const QRectF bounds = scroll->clipView()->bounds();
    // Each coordinate is limited on its own: x -50 rises to 0, and y 1e9 drops to the highest
    // origin that still fills the view.
    EXPECT_EQ(scroll->limitPoint(QPointF(-50, 1e9)),
              QPointF(0, document.height() - bounds.height()));
    scroll->scrollBy(-1e6, -1e6);
    EXPECT_EQ(scroll->clipView()->bounds().topLeft(), QPointF(0, 0));
}

TEST_F(ScrollViewTest, RulerToggleAndSignatureBadge)
{
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocScrollingView *scroll = w.scrollView();
    EXPECT_FALSE(scroll->rulersVisible());
    const int height = scroll->viewport()->height();
    scroll->perform(QStringLiteral("toggleRuler:"), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(scroll->rulersVisible());
    EXPECT_LT(scroll->viewport()->height(), height);
    // The named action and the direct call switch the same state, so this second toggle must bring
    // back the height stored before the first.
    scroll->toggleRuler();
    QApplication::processEvents();
    EXPECT_EQ(scroll->viewport()->height(), height);

    auto *badge = new QWidget;
    badge->resize(30, 20);
    scroll->setDigitalSignatureIndicator(badge);
    const QRect area = scroll->viewport()->geometry();
    EXPECT_EQ(badge->geometry().topRight(), area.topRight());
    // Removing the badge clears its parent and doesn't delete it, so the test has to delete it
    // itself.
    scroll->setDigitalSignatureIndicator(nullptr);
    EXPECT_EQ(badge->parent(), nullptr);
    delete badge;
}

} // namespace
