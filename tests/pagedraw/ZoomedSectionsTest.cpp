// Sharp sections of the document view: noted while drawing, rendered once
// drawing pauses, dropped when the view state moves on, pruned off screen.
#include "PageDrawTestSupport.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFZoomedSections.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace pagedrawtest;

namespace {

// A page with no entry counts as 0, just like one whose list is empty. The lookup uses find, so
// asking never adds an entry to the session's map.
size_t countOf(const RZPDFRenderSession::PageMap<RZPDFRenderSession::Section> &map, const RZPDFPagePtr &page)
{
    const auto it = map.find(page);
    return it == map.end() ? 0 : it->second.size();
}

// Counts sections that drawing has found missing but that have not yet been asked of the renderer.
// These are separate from the sections in flight and from the finished ones in pageSectionsCached.
size_t notedFor(RZPDFDocDisplay *view, const RZPDFPagePtr &page)
{
    const auto &noted = view->renderSession()->pageSectionsToCache;
    const auto it = noted.find(page);
    return it == noted.end() ? 0 : it->second.size();
}

class ZoomedSectionsTest : public ::testing::Test {
protected:
    // Puts the view preferences back before each test, so a zoom or display setting left by an
    // earlier one can't change which sections are wanted.
    void SetUp() override { viewtest::resetViewPreferences(); }
    // Gives access to the drawing object itself, so a test can start the section render without
    // waiting for the pause. The cast yields null for any other kind of page drawing, so this
    // needs a view that draws from caches.
    static RZPDFCachedPageDrawing *drawingOf(RZPDFDocDisplay *view)
    {
        return dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
    }
};

// Checks the mapping by plain numbers, with no view involved. The page sits at (100, 2000) in the
// view, so a section starting at x 150 starts at 50 on the page.
TEST_F(ZoomedSectionsTest, ProjectionMapsTheViewRectangleOntoThePage)
{
    const QRectF page(0, 0, 612, 792);
    const QRectF inView(100, 2000, 612, 792);
    struct Case {
        QRectF section;
        QRectF expected;
    };
    // In the clipped case the section spans x 50 to 150 and y 1900 to 2200, of which only x 100 to
    // 150 and y 2000 to 2200 lie on the page: 50 by 200 from its origin. The last one starts at x
    // 800, past the page's right edge at 712.
    const Case cases[] = {
        {inView, page},
        {QRectF(150, 2000, 200, 792), QRectF(50, 0, 200, 792)},
        {QRectF(50, 1900, 100, 300), QRectF(0, 0, 50, 200)},   // clipped to the page
        {QRectF(800, 2000, 100, 792), QRectF()},               // beside it
    };
    for (const Case &c : cases) {
        const QRectF projected = RZPDFZoomedSections::projectRectangle(page, inView, c.section);
        // A default QRectF marks a case with no overlap. Only emptiness is checked there, since
        // the position of an empty result does not matter.
        if (c.expected.isNull()) {
            EXPECT_TRUE(projected.isEmpty());
        } else {
            EXPECT_NEAR(projected.left(), c.expected.left(), 1e-9);
            EXPECT_NEAR(projected.top(), c.expected.top(), 1e-9);
            EXPECT_NEAR(projected.width(), c.expected.width(), 1e-9);
            EXPECT_NEAR(projected.height(), c.expected.height(), 1e-9);
        }
    }
    // A view scaled against the page scales the section alike.
    EXPECT_EQ(RZPDFZoomedSections::projectRectangle(page, QRectF(0, 0, 306, 396), QRectF(0, 0, 153, 396)),
              QRectF(0, 0, 306, 792));
}

TEST_F(ZoomedSectionsTest, SequenceNumberWrapsAfter999)
{
    RZPDFRenderSession session(nullptr, nullptr);
    EXPECT_EQ(session.renderingSeq(), 0);
    // These 999 calls take the number from 0 to 999, and the one after the loop brings it back to
    // 0. Numbers therefore repeat after 1000 clears.
    for (int i = 0; i < 999; ++i)
        session.clearZoomedRenderCache();
    EXPECT_EQ(session.renderingSeq(), 999);
    session.clearZoomedRenderCache();
    EXPECT_EQ(session.renderingSeq(), 0);
}

TEST_F(ZoomedSectionsTest, ANewZoomNotesOneSectionThenDrawsItSharp)
{
    viewtest::ViewWindow w(pagesWithContent(2), 0, QSize(800, 700));
    RZPDFDocDisplay *view = w.view();
    // Set before the first paint, so no page numbers get into the bitmaps compared below.
    view->drawing().setShowPageNumbers(false);
    viewtest::paintSettled(view);
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    // The first drawing at the new zoom has only this cache to enlarge, so the test means nothing
    // without it.
    ASSERT_FALSE(RZPDFPageExtraVars::of(*page).pageCache().isNull());

    view->zooming().setZoom(2.5f);
    // The page's title, whose edges blur when enlarged.
    w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(0).topLeft() + QPointF(180, 690));
    // grab paints at once without waiting for the pause to end, which is why the section is still
    // only noted when the counts are read.
    const QImage first = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // One section noted, the page drawn from its (blurred) cache meanwhile.
    EXPECT_EQ(notedFor(view, page), 1u);
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, page), 0u);
    // The same bound is used from both sides: the enlarged cache must differ from the engine by
    // more than 0.001, the finished section by less. This shows that the comparison can tell
    // blurred from sharp.
    EXPECT_GT(viewtest::engineMismatch(first, view, 0), 0.001);

    const QImage sharp = viewtest::paintSettled(view).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, page), 1u);
    // Exact comparison is fine here, as 2.5 has an exact float value.
    EXPECT_EQ(view->renderSession()->pageSectionsCached.find(page)->second.front().scale, 2.5f);
    EXPECT_LT(viewtest::engineMismatch(sharp, view, 0), 0.001);
    // Drawing again notes nothing.
    view->grab();
    EXPECT_EQ(notedFor(view, page), 0u);

    // Up and down within the page: the same section serves.
    view->scrollToPoint(view->visibleRect().topLeft() + QPointF(0, 100));
    view->grab();
    EXPECT_EQ(notedFor(view, page), 0u);
}

TEST_F(ZoomedSectionsTest, DrawsInABurstGiveOneRenderAfterThePause)
{
    viewtest::ViewWindow w(pagesWithContent(2), 0, QSize(800, 700));
    RZPDFDocDisplay *view = w.view();
    viewtest::paintSettled(view);
    // The renderer is shared by the whole process and its count keeps growing, so the test
    // compares differences from a starting value, never totals.
    RZPDFBackgroundPageRenderer &renderer = RZPDFBackgroundPageRenderer::shared();
    view->zooming().setZoom(3);
    const quint64 before = renderer.renderCount();
    QElapsedTimer burst;
    burst.start();
    view->grab();
    // qWait runs the event loop, so a render timer that came due too early would fire here and
    // show in the count.
    QTest::qWait(100);
    // A machine too busy to draw again within the pause says nothing here.
    const bool withinThePause = burst.elapsed() < RZPDFDocDisplayDrawing::zoomedRenderDelayMs;
    view->grab();
    // The checks inside hold only if the second drawing came before the delay ran out. The final
    // count of one render is expected on slow machines too.
    if (withinThePause) {
        EXPECT_EQ(renderer.renderCount(), before);
        EXPECT_EQ(view->renderSession()->inFlightCount(), 0);
    }
    viewtest::paintSettled(view);
    // One page in view, one section.
    EXPECT_EQ(renderer.renderCount() - before, 1u);
}

TEST_F(ZoomedSectionsTest, AZoomChangeDuringASectionRenderDropsIt)
{
    viewtest::ViewWindow w(pagesWithContent(1), 0, QSize(800, 700));
    RZPDFDocDisplay *view = w.view();
    viewtest::paintSettled(view);
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    view->zooming().setZoom(2);
    view->grab();
    ASSERT_EQ(notedFor(view, page), 1u);
    // Asked for now, and the zoom changes before it is back.
    drawingOf(view)->performZoomedRender(*view->renderSession());
    EXPECT_EQ(view->renderSession()->inFlightCount(), 1);
    view->zooming().setZoom(3);
    // Read before any event loop runs: the zoom change itself must empty the list, not the later
    // arrival of the result.
    EXPECT_EQ(view->renderSession()->inFlightCount(), 0);
    // Lets the outdated render finish and be delivered. Checking the cache sooner would pass even
    // if the late result were stored afterwards.
    ASSERT_TRUE(ledrintest::waitUntil([] { return RZPDFBackgroundPageRenderer::shared().pendingCount() == 0; }));
    QTest::qWait(50);
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, page), 0u);
    // The next drawing asks for the new zoom's section.
    viewtest::paintSettled(view);
    ASSERT_EQ(countOf(view->renderSession()->pageSectionsCached, page), 1u);
    EXPECT_EQ(view->renderSession()->pageSectionsCached.find(page)->second.front().scale, 3.0f);
}

TEST_F(ZoomedSectionsTest, ScrollingSidewaysAddsASectionAndChangingAPageDropsOnlyItsOwn)
{
    // Continuous: two pages in view.
    viewtest::ViewWindow w(pagesWithContent(3), 2, QSize(700, 1000));
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(1.5f);
    viewtest::paintSettled(view);
    const RZPDFPagePtr first = w.document()->pageAtIndex(0);
    const RZPDFPagePtr second = w.document()->pageAtIndex(1);
    // Centring on an edge of the first page brings its neighbour into the window as well, so both
    // pages get sections.
    w.scrollView()->scrollToCenterOnPoint(QPointF(view->viewRectForPageNo(0).center().x(),
                                                  view->viewRectForPageNo(0).top()));
    viewtest::paintSettled(view);
    ASSERT_GE(countOf(view->renderSession()->pageSectionsCached, first), 1u);
    ASSERT_GE(countOf(view->renderSession()->pageSectionsCached, second), 1u);
    // How many sections the first page has by now is left open; only the growth by exactly one
    // after the sideways scroll counts.
    const size_t before = countOf(view->renderSession()->pageSectionsCached, first);

    // Sideways: the newly visible extent gets its own section; the old one
    // stays while it is near.
    view->scrollToPoint(view->visibleRect().topLeft() + QPointF(150, 0));
    viewtest::paintSettled(view);
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, first), before + 1);

    // No painting happens between this call and the checks, so the first page's sections must go
    // at once, while the second page's stay.
    RZPDFPageCaches(*first).markCacheToBeCleared();
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, first), 0u);
    EXPECT_GE(countOf(view->renderSession()->pageSectionsCached, second), 1u);
}

TEST_F(ZoomedSectionsTest, PruningKeepsOnlySectionsNearTheVisibleArea)
{
    viewtest::ViewWindow w(pagesWithContent(12), 2, QSize(700, 600));
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(1.0f);
    viewtest::paintSettled(view);
    const RZPDFPagePtr top = w.document()->pageAtIndex(0);
    // Makes sure there is something to prune; otherwise the 0 at the end could just mean that the
    // page never had a section.
    ASSERT_GE(countOf(view->renderSession()->pageSectionsCached, top), 1u);
    // Far down the document, the first page's sections go at the next render.
    w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(10).center());
    viewtest::paintSettled(view);
    EXPECT_EQ(countOf(view->renderSession()->pageSectionsCached, top), 0u);
    // Pruning must spare what is in view, so the page scrolled to has to keep its own section.
    EXPECT_GE(countOf(view->renderSession()->pageSectionsCached, w.document()->pageAtIndex(10)), 1u);
}

} // namespace
