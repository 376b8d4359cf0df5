// The background renderer: one render per page at a time, stale results
// dropped, thumbnails coalesced, cancellation by pages and by document.
#include "PageDrawTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFDisplayListCache.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFRenderSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace pagedrawtest;

namespace {

// Each test hands pages to a renderer, lets it go quiet with waitIdle, and then reads three kinds
// of evidence: the renderer's own counters, the notifications gathered by a ChangedPages listener,
// and the pictures and refresh flags kept in RZPDFPageExtraVars. Page caches need a ViewWindow,
// because a page shown in no window is refused one, while thumbnails need just an open document.
// Listeners are created before the request they watch. Requests and whatever makes them stale
// follow each other without returning to the event loop, so no result can be delivered between the
// two.
class BackgroundRendererTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }
    // Lets queued deliveries arrive after the renderer has gone quiet.
    static bool waitIdle(const RZPDFBackgroundPageRenderer &renderer)
    {
        // The answer is taken before the extra wait, so it tells whether the pending count reached
        // zero and not what happened afterwards.
        const bool idle = ledrintest::waitUntil([&] { return renderer.pendingCount() == 0; });
        // Processing events for 50 ms also gives an unwanted second delivery time to show up,
        // which the tests expecting exactly one notification or none depend on.
        QTest::qWait(50);
        return idle;
    }
};

TEST_F(BackgroundRendererTest, WidthIsBoundedAndNeverZero)
{
    EXPECT_GE(RZPDFBackgroundPageRenderer::defaultWidth(), 1);
    EXPECT_LE(RZPDFBackgroundPageRenderer::defaultWidth(), RZPDFBackgroundPageRenderer::maximumWidth);
    EXPECT_EQ(RZPDFBackgroundPageRenderer(1).width(), 1);
    EXPECT_EQ(RZPDFBackgroundPageRenderer().width(), RZPDFBackgroundPageRenderer::defaultWidth());
}

TEST_F(BackgroundRendererTest, TwoCacheRequestsForAPageGiveOneRenderAndOneCallback)
{
    // Single pages: the window draws page 0 alone, page 2 is ours.
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    RZPDFBackgroundPageRenderer renderer(2);
    ChangedPages delivered(w.view()->renderSession());
    // Both requests are made without running the event loop, so the second one always meets the
    // first still undelivered.
    for (int i = 0; i < 2; ++i)
        renderer.computeCache(page);
    EXPECT_TRUE(renderer.isCachePending(page));
    ASSERT_TRUE(waitIdle(renderer));
    // An assertion and not an expectation, since the size and pixel checks below make no sense
    // without an installed cache.
    ASSERT_EQ(delivered.countOf(2), 1);
    EXPECT_EQ(renderer.renderCount(), 1u);
    // Scale 1 in the view's backing pixels.
    const QImage cache = RZPDFPageExtraVars::of(*page).pageCache();
    const double ratio = w.view()->devicePixelRatioF();
    // At a device pixel ratio of 2 the cache is 1224 by 1584 pixels; at 1 it is 612 by 792.
    EXPECT_EQ(cache.size(), QSize(qRound(612 * ratio), qRound(792 * ratio)));
    EXPECT_EQ(cache.devicePixelRatio(), ratio);
    // The page's content, not its objects: the blue box of the fixture.
    const QColor box = cache.pixelColor(QPoint(int(250 * ratio), int((792 - 300) * ratio)));
    // The sample is page point (250, 300). Image rows run downward, so at ratio 1 it sits in row
    // 792 - 300 = 492. White or grey has equal blue and red and would fail the margin of 50.
    EXPECT_GT(box.blue(), box.red() + 50);
}

TEST_F(BackgroundRendererTest, AZoomChangeDuringARenderDropsTheResult)
{
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    RZPDFBackgroundPageRenderer renderer(1);
    ChangedPages delivered(w.view()->renderSession());
    renderer.computeCache(page);
    // The zoom changes before control gets back to the event loop. However fast the render was,
    // its result is still undelivered and belongs to the earlier sequence number.
    w.view()->zooming().setZoom(2);
    ASSERT_TRUE(waitIdle(renderer));
    EXPECT_EQ(delivered.countOf(2), 0);
    EXPECT_TRUE(RZPDFPageExtraVars::of(*page).pageCache().isNull());
    // Dropping a result has to clear the pending mark as well, or the request below would count as
    // a duplicate and bring nothing.
    EXPECT_FALSE(renderer.isCachePending(page));
    // The next request, under the new sequence number, delivers.
    renderer.computeCache(page);
    ASSERT_TRUE(waitIdle(renderer));
    EXPECT_EQ(delivered.countOf(2), 1);
}

TEST_F(BackgroundRendererTest, APageShownInNoWindowGetsNoCache)
{
    auto document = openDocument(pagesWithContent(1));
    RZPDFBackgroundPageRenderer renderer(1);
    renderer.computeCache(document->pageAtIndex(0));
    // The request is turned down at once, not queued and discarded later.
    EXPECT_FALSE(renderer.isCachePending(document->pageAtIndex(0)));
    // With nothing pending there is no end to wait for, so a fixed time is left in which a wrongly
    // started render would show.
    QTest::qWait(100);
    EXPECT_TRUE(RZPDFPageExtraVars::of(*document->pageAtIndex(0)).pageCache().isNull());
    EXPECT_EQ(renderer.renderCount(), 0u);
}

TEST_F(BackgroundRendererTest, ThreeScheduledThumbnailRequestsRenderOnce)
{
    auto document = openDocument(pagesWithContent(2));
    const RZPDFPagePtr page = document->pageAtIndex(1);
    RZPDFBackgroundPageRenderer renderer(2);
    QWidget thumbnails;
    // Declared after the document and the widget whose pointers it takes, so it is destroyed
    // before both.
    const auto session = std::make_shared<RZPDFRenderSession>(&thumbnails, document.get());
    ChangedPages calls(session.get());
    // The longest time between two requests: one longer than the delay lets
    // the earlier request start, which a busy machine may do.
    qint64 longestGap = 0;
    QElapsedTimer gap;
    for (int i = 0; i < 3; ++i) {
        // The timer is invalid until its first start, so the first pass has no gap to measure.
        if (gap.isValid())
            longestGap = std::max(longestGap, gap.elapsed());
        renderer.computeThumbnails({page}, session.get(), RZPDFBackgroundPageRenderer::thumbnailWidth,
                                   RZPDFBackgroundPageRenderer::thumbnailDelay);
        gap.start();
        QTest::qWait(100);
    }
    ASSERT_TRUE(waitIdle(renderer));
    // Leaves time for a second notification to arrive, in case an earlier request had survived the
    // later ones.
    QTest::qWait(600);
    EXPECT_EQ(calls.countOf(1), 1);
    // The delay is in seconds and the gap in milliseconds. After a longer gap an earlier request
    // may rightly have rendered, so the render count is checked only when every gap stayed below
    // the delay.
    if (longestGap < RZPDFBackgroundPageRenderer::thumbnailDelay * 1000) {
        EXPECT_EQ(renderer.renderCount(), 1u);
    }
    // Installed: 150 points wide, the page's proportions, on white.
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(*page).cachedThumbnail();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_DOUBLE_EQ(thumbnail.size.width(), 150);
    // The height follows from the page's shape: 150 * 792 / 612 = 194.12.
    EXPECT_NEAR(thumbnail.size.height(), 194.12, 0.01);
    EXPECT_EQ(thumbnail.image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).needsThumbnailRefresh());
}

TEST_F(BackgroundRendererTest, IdleWorkersCloseTheFileCopiesAndDrawTheSameOnNewOnes)
{
    auto document = openDocument(pagesWithContent(3));
    RZPDFBackgroundPageRenderer renderer(2);
    // With no idle delay the copies close as soon as the workers have nothing to do, and the test
    // need not sit out the normal delay.
    renderer.setCopiesIdleDelay(0);
    QWidget thumbnails;
    const auto session = std::make_shared<RZPDFRenderSession>(&thumbnails, document.get());
    const auto drawn = [&] {
        std::vector<QImage> images;
        for (const RZPDFPagePtr &page : document->pages())
            images.push_back(RZPDFPageExtraVars::of(*page).cachedThumbnail().image);
        return images;
    };
    renderer.computeThumbnails(document->pages(), session.get(), RZPDFBackgroundPageRenderer::thumbnailWidth,
                               std::nullopt);
    ASSERT_TRUE(waitIdle(renderer));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return renderer.idleClosedCopies() > 0; }));
    const std::vector<QImage> first = drawn();
    for (const QImage &image : first)
        ASSERT_FALSE(image.isNull());
    // Nothing was left open.
    const std::function<int()> close = document->pdfDocument()->idleCopiesCloser();
    ASSERT_TRUE(close);
    // The closer returns how many copies it closed, so zero means the idle workers had already
    // closed them.
    EXPECT_EQ(close(), 0);

    // Recorded again, so on copies opened anew.
    RZPDFDisplayListCache::shared().clear();
    // The counter keeps growing over the renderer's life, so the second round is measured against
    // this value; a test against zero would pass at once.
    const quint64 closed = renderer.idleClosedCopies();
    renderer.computeThumbnails(document->pages(), session.get(), RZPDFBackgroundPageRenderer::thumbnailWidth,
                               std::nullopt);
    ASSERT_TRUE(waitIdle(renderer));
    // The growth proves that the second round opened copies again. Without it the comparison below
    // could pass on the thumbnails left from the first round.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return renderer.idleClosedCopies() > closed; }));
    // QImage equality compares the pixels, so separately rendered images count as the same when
    // they look the same.
    EXPECT_EQ(drawn(), first);
}

TEST_F(BackgroundRendererTest, CancellingByPagesOrDocumentStopsWaitingWork)
{
    auto document = openDocument(pagesWithContent(4));
    RZPDFBackgroundPageRenderer renderer(1);
    const auto session = std::make_shared<RZPDFRenderSession>(nullptr, document.get());
    ChangedPages calls(session.get());
    const RZPDFPageList pages = document->pages();
    // The 0.3 second delay keeps all four requests waiting while they are counted and cancelled.
    renderer.computeThumbnails(pages, session.get(), 150, 0.3);
    EXPECT_EQ(renderer.pendingCount(), 4);
    renderer.cancelThumbnailGeneration({pages[0]});
    EXPECT_FALSE(renderer.isThumbnailPending(pages[0]));
    EXPECT_TRUE(renderer.isThumbnailPending(pages[1]));
    renderer.cancelRenderingJobs(document.get());
    EXPECT_EQ(renderer.pendingCount(), 0);
    // Runs past the 0.3 second delay, so a request that had survived the cancelling would have
    // started by now.
    QTest::qWait(500);
    EXPECT_EQ(calls.count(), 0);
    EXPECT_EQ(renderer.renderCount(), 0u);

    // A document released with work waiting: the work goes with it.
    renderer.computeThumbnails(pages, session.get(), 150, 0.3);
    EXPECT_EQ(renderer.pendingCount(), 4);
    // The list still refers to the four pages, so it is the end of the document, not of its pages,
    // that removes the work.
    document.reset();
    EXPECT_EQ(renderer.pendingCount(), 0);
}

TEST_F(BackgroundRendererTest, APageChangedWhileItsThumbnailRendersStaysStale)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFBackgroundPageRenderer renderer(1);
    renderer.computeThumbnails({page}, nullptr, 150, std::nullopt);
    // Despite its name this keeps the picture and marks it stale. It comes after the request and
    // before any delivery, so the arriving result is installed but must not clear the refresh
    // flag.
    RZPDFPageCaches(*page).releaseCachedThumbnail();
    ASSERT_TRUE(waitIdle(renderer));
    // The picture is shown meanwhile, and a new one is still wanted.
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).cachedThumbnail().isNull());
    EXPECT_TRUE(RZPDFPageExtraVars::of(*page).needsThumbnailRefresh());
}

TEST_F(BackgroundRendererTest, APageCacheAskedForBeforeTheCacheWasClearedIsNotInstalled)
{
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    // The page drawer sends its cache renders to the shared renderer, so this is the one to wait
    // for.
    RZPDFBackgroundPageRenderer &shared = RZPDFBackgroundPageRenderer::shared();
    ChangedPages available(w.view()->renderSession());

    RZPDFPageDrawer(*page).startBackgroundCacheRender();
    // Makes the request just issued out of date before its result can be delivered.
    RZPDFPageCaches(*page).markCacheToBeCleared();
    ASSERT_TRUE(waitIdle(shared));
    EXPECT_TRUE(RZPDFPageExtraVars::of(*page).pageCache().isNull());
    EXPECT_EQ(available.countOf(2), 0);

    // Asked again, it arrives and the view hears of it.
    RZPDFPageDrawer(*page).startBackgroundCacheRender();
    ASSERT_TRUE(waitIdle(shared));
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).pageCache().isNull());
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).needsCacheRefresh());
    EXPECT_EQ(available.countOf(2), 1);
}

TEST_F(BackgroundRendererTest, AStalePageCacheIsDrawnWhileOneRenderReplacesIt)
{
    viewtest::ViewWindow w(pagesWithContent(1));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setShowPageNumbers(false);
    viewtest::paintSettled(view);
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    const QImage old = RZPDFPageExtraVars::of(*page).pageCache();
    ASSERT_FALSE(old.isNull());
    RZPDFBackgroundPageRenderer &shared = RZPDFBackgroundPageRenderer::shared();
    // The shared renderer's count includes work done before this point, so only the difference is
    // meaningful.
    const quint64 before = shared.renderCount();

    RZPDFPageExtraVars::of(*page).setNeedsCacheRefresh(true);
    // Grabbing paints at once without running the event loop, so all four frames find the cache
    // stale and the replacement undelivered.
    for (int i = 0; i < 4; ++i)
        view->grab();
    EXPECT_TRUE(shared.isCachePending(page));
    // Meanwhile the old picture is what the page shows.
    EXPECT_EQ(RZPDFPageExtraVars::of(*page).pageCache().cacheKey(), old.cacheKey());
    ASSERT_TRUE(waitIdle(shared));
    // The cache key identifies the image data, not its look, so it changes even if the new render
    // has the same pixels.
    EXPECT_NE(RZPDFPageExtraVars::of(*page).pageCache().cacheKey(), old.cacheKey());
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).needsCacheRefresh());
    // One page cache for all those frames (and sections for the view).
    EXPECT_GE(shared.renderCount() - before, 1u);
    EXPECT_LE(shared.renderCount() - before, 2u);
}

} // namespace
