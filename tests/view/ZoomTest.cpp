// Zoom bounds and steps, fitting, and switching the view state.
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayOpening.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocScrollingView.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using viewtest::Recorder;
using viewtest::ViewWindow;

namespace {

// ViewWindow sets only the layout preferences itself; the others, the opening at actual size among
// them, come from this reset and must be in place before a window is made.
class ZoomTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }
};

// A step multiplies or divides the zoom by 1.1, and the result is held between 0.15 and 16.
TEST_F(ZoomTest, StepsStayWithinBounds)
{
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view);

    view->zooming().setZoom(15);
    view->zooming().zoomIn();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 16); // not 16.5
    EXPECT_FALSE(view->zooming().isZoomInOK());
    view->zooming().setZoom(15.99f);
    EXPECT_FALSE(view->zooming().isZoomInOK()); // 15.99 x 1.001 is not below 16
    view->zooming().setZoom(15.9f);
    // 15.9 x 1.001 is about 15.916, still below 16, so one more step is offered even though it
    // will be cut short.
    EXPECT_TRUE(view->zooming().isZoomInOK());

    // 0.16 / 1.1 is about 0.145, under the lower bound, so the step stops at 0.15.
    view->zooming().setZoom(0.16f);
    view->zooming().zoomOut();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.15f);
    EXPECT_FALSE(view->zooming().isZoomOutOK());

    view->zooming().setZoom(2);
    // The amount is added to 1 and multiplies the zoom: 2 x (1 - 1) = 0, which the lower bound
    // turns into 0.15.
    view->zooming().magnifyWithEvent(-1); // asks for zoom 0
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.15f);
    view->zooming().zoomActualSize();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 1);
    view->zooming().zoomIn();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 1.1f);
}

TEST_F(ZoomTest, SetZoomClampsResizesAndAnnounces)
{
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    // Made after the window, so the notifications of opening aren't counted and the two setZoom
    // calls below account for both.
    Recorder scale(RZPDFDocDisplayScaleFactorInViewChanged, view);

    view->zooming().setZoom(0.1f);
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.15f);
    view->zooming().setZoom(20);
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 16);
    ASSERT_EQ(scale.count(), 2);
    EXPECT_FLOAT_EQ(scale.last().value(QStringLiteral("scaleFactorInView")).toFloat(), 16);
    // The frame is the bounds times the scale; the bounds stay in points.
    EXPECT_NEAR(view->frameSize().width(), view->bounds().width() * 16, 1e-3);
    EXPECT_NEAR(view->frameScale(), 16, 1e-6);
}

TEST_F(ZoomTest, ZoomKeepsTheVisibleCentre)
{
    ViewWindow w(viewtest::numberedPages(4), 2);
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(3);
    // Layout 2 puts the pages in one tall view, so y = 1200 lies beyond the 792 points of a single
    // page. At zoom 3, x = 200 is 600 pixels from the left, more than half the 800 pixel window,
    // so the point can really be centred.
    view->enclosingScrollView()->scrollToCenterOnPoint(QPointF(200, 1200));
    const QPointF before = w.scrollView()->documentVisibleRect().center();
    view->zooming().setZoom(5);
    const QPointF after = w.scrollView()->documentVisibleRect().center();
    // Within a pixel at the new zoom.
    EXPECT_NEAR(after.x(), before.x(), 1.0 / 5 + 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1.0 / 5 + 1e-6);
}

TEST_F(ZoomTest, FitIsTheCurrentZoomTimesAWholePowerOfTheStep)
{
    ViewWindow w(viewtest::numberedPages(3), 0, QSize(900, 700));
    RZPDFDocDisplay *view = w.view();
    const QRectF frame = QRectF(w.scrollView()->geometry());
    const QSizeF content = w.scrollView()->contentSizeForFrameSize(frame.size());
    for (float start : {0.3f, 1.0f, 4.0f}) {
        for (bool fillWidth : {false, true}) {
            SCOPED_TRACE(QStringLiteral("zoom %1 fill width %2").arg(start).arg(fillWidth).toStdString());
            view->zooming().setZoom(start);
            const float z = view->zooming().zoomForFitUsingFrame(frame, fillWidth);
            // Solves z = start x 1.1^k for k, which must come out whole: from 1 to 1.21 it is 2.
            // With a content height of 700 and a start of 1, 0.909 would make the page 720 high,
            // so the fit goes on to 0.826 and 654.5.
            const double k = std::log(double(z) / start) / std::log(1.1);
            EXPECT_NEAR(k, std::round(k), 1e-3);
            // It fits, and one step more would not.
            EXPECT_LE(612 * z, content.width() + 1e-3);
            if (!fillWidth) {
                EXPECT_LE(792 * z, content.height() + 1e-3);
            }
            const double bigger = z * 1.1;
            // When filling the width, the height may overflow, so only the width can show that the
            // next step is too big.
            EXPECT_TRUE(612 * bigger > content.width() || (!fillWidth && 792 * bigger > content.height()));
            // Fitting changes nothing by itself.
            EXPECT_FLOAT_EQ(view->zooming().zoom(), start);
        }
    }
    view->zooming().zoomToWidth(nullptr);
    // The fit stops less than one step short of the full width, so the page covers more than 1 /
    // 1.1, about 91 percent, of it.
    EXPECT_NEAR(612 * view->zooming().zoom(), content.width(), content.width() * 0.1);
}

TEST_F(ZoomTest, InvalidViewStateFallsBackToSinglePages)
{
    ViewWindow w(viewtest::numberedPages(4), 1);
    RZPDFDocDisplay *view = w.view();
    ASSERT_EQ(view->layout().viewState, 1);
    // The window already opens in state 1. Calling this now uses up the one-time fit, which could
    // otherwise replace the 0.5 set next.
    view->zooming().setFacingPagesView(); // the first switch in a window fits
    view->zooming().setZoom(0.5f);
    view->zooming().setViewState(0);
    view->zooming().setZoom(1.25f);
    view->zooming().setViewState(1);
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.5f); // each state keeps its zoom

    int undone = 0;
    w.document()->undoManager()->registerUndo(w.document(), [&undone] { ++undone; });
    QApplication::processEvents();
    // The undo action and the two link stacks are filled first, so that finding them empty later
    // proves that the switch cleared them.
    ASSERT_TRUE(w.document()->undoManager()->canUndo());
    view->navigation().linkBackStack().append(3);
    view->navigation().linkForwardStack().append(1);
    Recorder scale(RZPDFDocDisplayScaleFactorInViewChanged, view);

    // 7 is no valid state and ends as 0, which brings back the 1.25 stored for single pages, not
    // the 0.5 of facing pages.
    view->zooming().setViewState(7);
    EXPECT_EQ(view->layout().viewState, 0);
    EXPECT_FALSE(w.document()->undoManager()->canUndo());
    EXPECT_TRUE(view->navigation().linkBackStack().isEmpty());
    EXPECT_TRUE(view->navigation().linkForwardStack().isEmpty());
    ASSERT_GE(scale.count(), 1);
    EXPECT_FLOAT_EQ(scale.last().value(QStringLiteral("scaleFactorInView")).toFloat(), 1.25f);
    // The action was discarded, not run.
    EXPECT_EQ(undone, 0);
}

TEST_F(ZoomTest, FirstSwitchToFacingInAWindowFitsOnce)
{
    ViewWindow w(viewtest::numberedPages(4), 0, QSize(1000, 800));
    RZPDFDocDisplay *view = w.view();
    EXPECT_FALSE(view->seenFacingPageView());
    view->zooming().setFacingPagesView();
    EXPECT_TRUE(view->seenFacingPageView());
    const float fitted = view->zooming().zoom();
    const QSizeF content = w.scrollView()->contentSizeForFrameSize(QSizeF(w.scrollView()->size()));
    // Two Letter pages side by side take 1224 points, and 6 more make 1230; a content width of
    // 1000 would allow a zoom of at most about 0.813.
    EXPECT_LE((1224 + 6) * fitted, content.width() + 1e-3);
    view->zooming().setZoom(2);
    // Leaving and coming back must restore the 2 set for facing pages, which a second fit would
    // overwrite.
    view->zooming().setPageView();
    view->zooming().setFacingPagesView();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 2); // no second fit
}

TEST_F(ZoomTest, LiveResizeOnlyZoomsIn)
{
    ViewWindow w(viewtest::numberedPages(2), 0, QSize(900, 1000));
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(3);
    // Called directly, as if a resize had just ended. At zoom 3 the page is 1836 pixels wide in a
    // 900 pixel window, so a fit would shrink it and is not applied.
    view->zooming().viewDidEndLiveResize();
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 3);
    view->zooming().setZoom(0.3f);
    view->zooming().viewDidEndLiveResize();
    EXPECT_GT(view->zooming().zoom(), 0.3f);
    // Asking again from the fitted zoom gives the same value: fits are whole steps from the
    // current zoom, and here no step is needed.
    EXPECT_FLOAT_EQ(view->zooming().zoom(), view->zooming().zoomForFitUsingFrame(QRectF(w.scrollView()->geometry()), false));
}

TEST_F(ZoomTest, OnlyTheWindowsOwnResizeRefitsThePage)
{
    ViewWindow w(viewtest::numberedPages(2), 0, QSize(900, 1000));
    RZPDFDocDisplay *view = w.view();
    w.window()->activateWindow();
    // The opening work must be over first, since it could still change the zoom or the window
    // under the checks below.
    ASSERT_TRUE(ledrintest::waitUntil(
        [&] { return w.window()->isActiveWindow() && !view->opening().initialWindowStatePending(); }));
    // Zooming in shows the scrollers, zooming out takes them away: the
    // visible area changes size each time, the window does not.
    const QWidget *viewport = w.scrollView()->viewport();
    // At 3 the page is 1836 x 2376 pixels and needs scrollers; at 0.3 it is about 184 x 238 and
    // needs none.
    view->zooming().setZoom(3);
    QApplication::processEvents();
    const QSize scrolling = viewport->size();
    view->zooming().setZoom(0.3f);
    QApplication::processEvents();
    // Without a real change of the viewport's size, the two checks that follow would prove
    // nothing.
    ASSERT_NE(viewport->size(), scrolling);
    EXPECT_FALSE(view->opening().liveResizePending());
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 0.3f);
    // The user's resize of the window fits the page once it ends.
    w.window()->resize(1000, 1100);
    // The fit comes later through the event loop, so it is waited for; any fit to this window is
    // well above 0.3.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return view->zooming().zoom() > 0.3f; }));
}

TEST_F(ZoomTest, FittingForTheWindowItselfUsesTheScreen)
{
    ViewWindow w(viewtest::numberedPages(2), 0, QSize(500, 400));
    RZPDFDocDisplay *view = w.view();
    const QRectF screen = view->zooming().visibleRect(w.window());
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_NE(screen, QRectF(w.scrollView()->geometry()));
    // Taken before zoomToFit(), because the fit counts its steps from the current zoom. The clamp
    // below matches the bounds applied when a zoom is set.
    const float expected = view->zooming().zoomForFitUsingFrame(screen, false);
    view->zooming().zoomToFit(w.window());
    EXPECT_FLOAT_EQ(view->zooming().zoom(), std::clamp(expected, 0.15f, 16.0f));
    // With no sender the area is the scroll view's, not the screen's.
    EXPECT_EQ(view->zooming().visibleRect(static_cast<QObject *>(nullptr)), QRectF(w.scrollView()->geometry()));
}

TEST_F(ZoomTest, CommandsReachTheViewThroughItsTable)
{
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view->respondsTo(QStringLiteral("zoomIn:")));
    // At the upper bound the command still exists in the table, but validation must disable it.
    view->zooming().setZoom(16);
    platform::ActionState state;
    view->validate(QStringLiteral("zoomIn:"), state);
    EXPECT_FALSE(state.enabled);
    view->perform(QStringLiteral("zoomOut:"), nullptr);
    // One step down from 16 is about 14.55, which shows that the command ran through its name
    // alone.
    EXPECT_FLOAT_EQ(view->zooming().zoom(), 16 / 1.1f);
    view->perform(QStringLiteral("setFacingPagesView:"), nullptr);
    EXPECT_EQ(view->layout().viewState, 1);
}

} // namespace
