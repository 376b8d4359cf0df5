// The background renderer: one render per page at a time, stale results
// dropped, thumbnails coalesced, cancellation by pages and by document.
#include "PageDrawTestSupport.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFPageExtraVars.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFPageDrawing.h"
#include "view/ViewTestSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace pagedrawtest;

namespace {

class BackgroundRendererTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }
    // Lets queued deliveries arrive after the renderer has gone quiet.
    static bool waitIdle(const RZPDFBackgroundPageRenderer &renderer)
    {
        const bool idle = ledrintest::waitUntil([&] { return renderer.pendingCount() == 0; });
        QTest::qWait(50);
        return idle;
    }
};

} // namespace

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
    std::vector<QImage> delivered;
    for (int i = 0; i < 2; ++i)
        renderer.computeCache(page, [&](const QImage &bitmap) { delivered.push_back(bitmap); });
    EXPECT_TRUE(renderer.isCachePending(page));
    ASSERT_TRUE(waitIdle(renderer));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(renderer.renderCount(), 1u);
    // Scale 1 in the view's backing pixels.
    const double ratio = w.view()->devicePixelRatioF();
    EXPECT_EQ(delivered[0].size(), QSize(qRound(612 * ratio), qRound(792 * ratio)));
    EXPECT_EQ(delivered[0].devicePixelRatio(), ratio);
    // The page's content, not its objects: the blue box of the fixture.
    const QColor box = delivered[0].pixelColor(QPoint(int(250 * ratio), int((792 - 300) * ratio)));
    EXPECT_GT(box.blue(), box.red() + 50);
}

TEST_F(BackgroundRendererTest, AZoomChangeDuringARenderDropsTheResult)
{
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    RZPDFBackgroundPageRenderer renderer(1);
    int delivered = 0;
    renderer.computeCache(page, [&](const QImage &) { ++delivered; });
    w.view()->setZoom(2);
    ASSERT_TRUE(waitIdle(renderer));
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(renderer.isCachePending(page));
    // The next request, under the new sequence number, delivers.
    renderer.computeCache(page, [&](const QImage &) { ++delivered; });
    ASSERT_TRUE(waitIdle(renderer));
    EXPECT_EQ(delivered, 1);
}

TEST_F(BackgroundRendererTest, APageShownInNoWindowGetsNoCache)
{
    auto document = openDocument(pagesWithContent(1));
    RZPDFBackgroundPageRenderer renderer(1);
    int delivered = 0;
    renderer.computeCache(document->pageAtIndex(0), [&](const QImage &) { ++delivered; });
    EXPECT_FALSE(renderer.isCachePending(document->pageAtIndex(0)));
    QTest::qWait(100);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(renderer.renderCount(), 0u);
}

TEST_F(BackgroundRendererTest, ThreeScheduledThumbnailRequestsRenderOnce)
{
    auto document = openDocument(pagesWithContent(2));
    const RZPDFPagePtr page = document->pageAtIndex(1);
    RZPDFBackgroundPageRenderer renderer(2);
    int calls = 0;
    QWidget thumbnails;
    for (int i = 0; i < 3; ++i) {
        renderer.computeThumbnails({page}, &thumbnails, RZPDFBackgroundPageRenderer::thumbnailWidth,
                                   RZPDFBackgroundPageRenderer::thumbnailDelay,
                                   [&](const RZPDFPagePtr &p) { calls += p == page; });
        QTest::qWait(100);
    }
    ASSERT_TRUE(waitIdle(renderer));
    QTest::qWait(600);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(renderer.renderCount(), 1u);
    // Installed: 150 points wide, the page's proportions, on white.
    const RZPDFPageExtraVars::Thumbnail thumbnail = page->extraVars().cachedThumbnail();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_DOUBLE_EQ(thumbnail.size.width(), 150);
    EXPECT_NEAR(thumbnail.size.height(), 194.12, 0.01);
    EXPECT_EQ(thumbnail.image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_FALSE(page->needsThumbnailRefresh());
}

TEST_F(BackgroundRendererTest, CancellingByPagesOrDocumentStopsWaitingWork)
{
    auto document = openDocument(pagesWithContent(4));
    RZPDFBackgroundPageRenderer renderer(1);
    int calls = 0;
    const RZPDFPageList pages = document->pages();
    renderer.computeThumbnails(pages, nullptr, 150, 0.3, [&](const RZPDFPagePtr &) { ++calls; });
    EXPECT_EQ(renderer.pendingCount(), 4);
    renderer.cancelThumbnailGeneration({pages[0]});
    EXPECT_FALSE(renderer.isThumbnailPending(pages[0]));
    EXPECT_TRUE(renderer.isThumbnailPending(pages[1]));
    renderer.cancelRenderingJobs(document.get());
    EXPECT_EQ(renderer.pendingCount(), 0);
    QTest::qWait(500);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(renderer.renderCount(), 0u);

    // A document released with work waiting: the work goes with it.
    renderer.computeThumbnails(pages, nullptr, 150, 0.3, [&](const RZPDFPagePtr &) { ++calls; });
    EXPECT_EQ(renderer.pendingCount(), 4);
    document.reset();
    EXPECT_EQ(renderer.pendingCount(), 0);
}

TEST_F(BackgroundRendererTest, APageChangedWhileItsThumbnailRendersStaysStale)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFBackgroundPageRenderer renderer(1);
    renderer.computeThumbnails({page}, nullptr, 150, std::nullopt, {});
    page->releaseCachedThumbnail();
    ASSERT_TRUE(waitIdle(renderer));
    // The picture is shown meanwhile, and a new one is still wanted.
    EXPECT_FALSE(page->extraVars().cachedThumbnail().isNull());
    EXPECT_TRUE(page->needsThumbnailRefresh());
}

TEST_F(BackgroundRendererTest, APageCacheAskedForBeforeTheCacheWasClearedIsNotInstalled)
{
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    RZPDFBackgroundPageRenderer &shared = RZPDFBackgroundPageRenderer::shared();
    // The shown page's own cache arrives first, so only page 2's are heard.
    viewtest::paintSettled(w.view());
    viewtest::Recorder available(RZPDFPageSectionCacheAvailableNotification, w.document());

    RZPDFPageDrawer(*page).startBackgroundCacheRender();
    page->markCacheToBeCleared();
    ASSERT_TRUE(waitIdle(shared));
    EXPECT_TRUE(page->pageCache().isNull());
    EXPECT_EQ(available.count(), 0);

    // Asked again, it arrives and the view hears of it.
    RZPDFPageDrawer(*page).startBackgroundCacheRender();
    ASSERT_TRUE(waitIdle(shared));
    EXPECT_FALSE(page->pageCache().isNull());
    EXPECT_FALSE(page->needsCacheRefresh());
    ASSERT_EQ(available.count(), 1);
    EXPECT_EQ(available.last().value(RZPDFPageKey).value<RZPDFPagePtr>(), page);
}

TEST_F(BackgroundRendererTest, AStalePageCacheIsDrawnWhileOneRenderReplacesIt)
{
    viewtest::ViewWindow w(pagesWithContent(1));
    RZPDFDocDisplay *view = w.view();
    view->setShowPageNumbers(false);
    viewtest::paintSettled(view);
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    const QImage old = page->pageCache();
    ASSERT_FALSE(old.isNull());
    RZPDFBackgroundPageRenderer &shared = RZPDFBackgroundPageRenderer::shared();
    const quint64 before = shared.renderCount();

    page->setNeedsCacheRefresh(true);
    for (int i = 0; i < 4; ++i)
        view->grab();
    EXPECT_TRUE(shared.isCachePending(page));
    // Meanwhile the old picture is what the page shows.
    EXPECT_EQ(page->pageCache().cacheKey(), old.cacheKey());
    ASSERT_TRUE(waitIdle(shared));
    EXPECT_NE(page->pageCache().cacheKey(), old.cacheKey());
    EXPECT_FALSE(page->needsCacheRefresh());
    // One page cache for all those frames (and sections for the view).
    EXPECT_GE(shared.renderCount() - before, 1u);
    EXPECT_LE(shared.renderCount() - before, 2u);
}
