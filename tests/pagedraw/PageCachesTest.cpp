// Object bitmaps, thumbnails, the bitmap budget and recorded pages.
#include "PageDrawTestSupport.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "render/RZPDFDisplayListCache.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageDrawer.h"
#include "render/RZPDFPageExtraVars.h"
#include "view/RZPDFDocDisplay.h"
#include "view/ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace pagedrawtest;

namespace {

// Draws an object through its page's bitmap cache at `scale`.
void drawCached(RZPDFPage &page, const RZPDFImprintPtr &imprint, float scale)
{
    drawOnScreen(page, 1, [&](RZCanvas &canvas) {
        RZPDFPageCaches(page).cacheImprint(imprint, canvas, nullptr, scale, 1.0);
    });
}

// Moves an object without changing its size.
void moveBy(RZPDFImprint &imprint, const QPointF &offset)
{
    std::vector<QPointF> points = imprint.controlPoints();
    for (QPointF &p : points)
        p += offset;
    imprint.setControlPointsNoSideEffects(points);
}

} // namespace

TEST(ObjectBitmapCache, BitmapSizeAndPlaceFollowTheBoundsAndScale)
{
    struct Case {
        QRectF bounds;
        float scale;
        QSizeF size;
        QRectF drawn;
    };
    const Case cases[] = {
        {QRectF(10.6, 20.9, 10.3, 4.2), 2, QSizeF(22, 10), QRectF(10, 20, 11, 5)},
        {QRectF(10.6, 20.9, 10.3, 4.2), 1, QSizeF(12, 6), QRectF(10, 20, 12, 6)},
        // Truncated toward zero, left of and below the page too.
        {QRectF(-3.7, -0.5, 5, 5), 1, QSizeF(7, 7), QRectF(-3, 0, 7, 7)},
    };
    for (const Case &c : cases) {
        const RZPDFPageCaches::Placement placement = RZPDFPageCaches::placementFor(c.bounds, c.scale);
        EXPECT_EQ(placement.size, c.size);
        EXPECT_EQ(placement.rect(c.scale), c.drawn);
    }
}

TEST(ObjectBitmapCache, ReusedWhileTheSizeStaysAndDroppedWhenTheObjectChanges)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto object = std::make_shared<RecordingImprint>(QStringLiteral("box"), nullptr, QRectF(10.6, 20.9, 10.3, 4.2));
    object->setCacheable(true);
    ASSERT_TRUE(page->insertImprint(object, 0));
    const quint64 start = RZPDFPageCaches::objectBitmapRenderCount();
    const auto renders = [&] { return RZPDFPageCaches::objectBitmapRenderCount() - start; };

    drawCached(*page, object, 2);
    drawCached(*page, object, 2);
    EXPECT_EQ(renders(), 1u);
    EXPECT_EQ(object->draws(), 1);
    // The bitmap itself: 22 by 10, the object filling it but the margin.
    const QImage bitmap = RZPDFPageExtraVars::of(*page).objectBitmap(object, QSizeF(22, 10));
    ASSERT_EQ(bitmap.size(), QSize(22, 10));
    EXPECT_EQ(bitmap.pixelColor(4, 6), QColor(Qt::red));
    EXPECT_EQ(bitmap.pixelColor(10, 9).alpha(), 0);

    // Moved, same size: the same bitmap at the new place.
    moveBy(*object, QPointF(5.25, 3));
    drawCached(*page, object, 2);
    EXPECT_EQ(renders(), 1u);
    // Another zoom: a new size, a new bitmap.
    drawCached(*page, object, 3);
    EXPECT_EQ(renders(), 2u);
    // A change reported by the page drops it.
    page->pageChangedRectPrevRect(object, object->bounds(), object->bounds());
    drawCached(*page, object, 3);
    EXPECT_EQ(renders(), 3u);

    // Dragged, or preferring it, the object draws itself every time.
    const int draws = object->draws();
    object->setDragType(1);
    drawCached(*page, object, 3);
    drawCached(*page, object, 3);
    object->setDragType(0);
    object->setPrefersNotToBeCached(true);
    drawCached(*page, object, 3);
    EXPECT_EQ(object->draws(), draws + 3);
    EXPECT_EQ(renders(), 3u);
}

TEST(DragLooks, WhileObjectsMoveEachIsDrawnOnceAndCarriedAlongThenForRealAgain)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto object = [&](const char *name, const QRectF &bounds) {
        auto imprint = std::make_shared<RecordingImprint>(QString::fromLatin1(name), nullptr, bounds);
        EXPECT_TRUE(page->insertImprint(imprint, int(page->imprints().size())));
        return imprint;
    };
    const auto moved = object("moved", QRectF(100, 100, 40, 30));
    const auto still = object("still", QRectF(300, 300, 40, 30));
    const auto text = object("text", QRectF(300, 100, 40, 30));
    text->setKind(RZPDFImprint::Kind::Text);
    const auto frame = [&] {
        return drawOnScreen(*page, 2, [&](RZCanvas &canvas) {
            RZPDFPageDrawer(*page).drawImprintsInView(canvas, nullptr, nullptr, nullptr, 2, nullptr, 1.0);
        });
    };
    // Page points to pixels of a frame (y down, two a point).
    const auto at = [&](const QImage &image, const QPointF &p) {
        return image.pixelColor(int(p.x() * 2), image.height() - 1 - int(p.y() * 2));
    };
    const auto draws = [&] { return std::vector<int>{moved->draws(), still->draws(), text->draws()}; };

    frame();
    EXPECT_EQ(draws(), (std::vector<int>{1, 1, 1}));
    moved->setDragType(1);
    frame();
    moveBy(*moved, QPointF(30, 20));
    const QImage dragging = frame();
    // Each drawn once for its look; text draws itself every frame.
    EXPECT_EQ(draws(), (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(at(dragging, QPointF(150, 135)), QColor(Qt::red));
    EXPECT_EQ(at(dragging, QPointF(105, 105)), QColor(Qt::magenta));
    EXPECT_EQ(at(dragging, QPointF(320, 315)), QColor(Qt::red));

    // Reshaped while moving: a new look.
    moved->setControlPointsNoSideEffects({{130, 120}, {130, 160}, {180, 160}, {180, 120}});
    const QImage reshaped = frame();
    EXPECT_EQ(draws(), (std::vector<int>{3, 2, 4}));
    EXPECT_EQ(at(reshaped, QPointF(175, 155)), QColor(Qt::red));

    // Dropped: every object draws itself again, and the frame is the one the looks showed.
    moved->setDragType(0);
    const QImage settled = frame();
    EXPECT_EQ(draws(), (std::vector<int>{4, 3, 5}));
    EXPECT_TRUE(RZPDFPageExtraVars::of(*page).dragLooks.empty());
    EXPECT_EQ(settled, reshaped);
}

TEST(ObjectBitmapCache, ProxiesShareTheirImageByNameAndWithoutOneKeepTheirOwn)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto a = std::make_shared<RecordingProxy>(QStringLiteral("Im7"), nullptr, QRectF(10, 10, 50, 50));
    auto b = std::make_shared<RecordingProxy>(QStringLiteral("Im7"), nullptr, QRectF(100, 100, 80, 30));
    auto unnamed1 = std::make_shared<RecordingProxy>(QString(), nullptr, QRectF(200, 10, 50, 50));
    auto unnamed2 = std::make_shared<RecordingProxy>(QString(), nullptr, QRectF(300, 10, 50, 50));
    const quint64 start = RZPDFPageCaches::objectBitmapRenderCount();
    for (const auto &proxy : {a, b, unnamed1, unnamed2, a, b, unnamed1, unnamed2})
        drawCached(*page, proxy, 1);
    // One for the name, one for each unnamed proxy.
    EXPECT_EQ(RZPDFPageCaches::objectBitmapRenderCount() - start, 3u);
    EXPECT_EQ(a->draws() + b->draws(), 1);
    EXPECT_EQ(unnamed1->draws(), 1);
    EXPECT_EQ(unnamed2->draws(), 1);
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).imageNamed(QStringLiteral("Im7")).isNull());
}

TEST(Thumbnails, MadeAtWidthOnWhiteAndReportedStale)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFPageCaches caches(*page);
    // Nothing to draw yet.
    QImage blank = drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
        EXPECT_FALSE(caches.drawThumbnailIfExistsInRect(canvas, QRectF(0, 0, 612, 792)));
    });
    EXPECT_EQ(blank.pixelColor(300, 300), QColor(Qt::magenta));

    const QImage bitmap = caches.imageRepForCachedThumbnailInView(nullptr, 150);
    ASSERT_EQ(bitmap.size(), QSize(150, 195));
    caches.computeCachedImage(nullptr, 150, bitmap);
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(*page).cachedThumbnail();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_DOUBLE_EQ(thumbnail.size.width(), 150);
    EXPECT_NEAR(thumbnail.size.height(), 792.0 * 150 / 612, 1e-9);
    EXPECT_EQ(thumbnail.image.pixelColor(2, 2), QColor(Qt::white));
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).needsThumbnailRefresh());

    // A stale thumbnail is still drawn, and asks for a new one.
    RZPDFPageCaches(*page).releaseCachedThumbnail();
    bool wanted = false;
    const QImage drawn = drawOnScreen(*page, 1, [&](RZCanvas &canvas) {
        wanted = caches.delayedDrawThumbInView(canvas, nullptr);
    });
    EXPECT_TRUE(wanted);
    EXPECT_EQ(drawn.pixelColor(5, 5), QColor(Qt::white));
}

TEST(Thumbnails, SmallPagesOutsideTheDocumentViewDrawFromTheirThumbnail)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const float scale = 0.2f; // 122 points wide: below 150
    drawOnScreen(*page, scale, [&](RZCanvas &canvas) {
        RZPDFPageDrawer(*page).drawWithoutFrameIn(canvas, nullptr, scale, nullptr, nullptr, nullptr, 1.0);
    });
    const RZPDFPageExtraVars::Thumbnail thumbnail = RZPDFPageExtraVars::of(*page).cachedThumbnail();
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_NEAR(thumbnail.size.width(), 612 * scale, 1e-3);
    // A stale one is made again at the next draw.
    const qint64 key = thumbnail.image.cacheKey();
    RZPDFPageCaches(*page).releaseCachedThumbnail();
    drawOnScreen(*page, scale, [&](RZCanvas &canvas) {
        RZPDFPageDrawer(*page).drawWithoutFrameIn(canvas, nullptr, scale, nullptr, nullptr, nullptr, 1.0);
    });
    EXPECT_NE(RZPDFPageExtraVars::of(*page).cachedThumbnail().image.cacheKey(), key);
    EXPECT_FALSE(RZPDFPageExtraVars::of(*page).needsThumbnailRefresh());
}

TEST(BitmapBudget, OldestBitmapsGoFirstButPagesOnScreenKeepTheirs)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(pagesWithContent(8));
    RZPDFPageBitmapBudget &budget = RZPDFPageBitmapBudget::shared();
    const qint64 limit = budget.limit(RZPDFPageBitmapBudget::Kind::PageCache);
    const QImage cache = solid(QSize(100, 100), Qt::green);
    // Room for three.
    budget.setLimit(RZPDFPageBitmapBudget::Kind::PageCache, 3 * cache.sizeInBytes());
    const RZPDFPageList pages = w.document()->pages();
    for (const RZPDFPagePtr &page : pages) {
        RZPDFPageExtraVars::of(*page).setPageCache(solid(QSize(100, 100), Qt::green));
        budget.noteUse(*page, RZPDFPageBitmapBudget::Kind::PageCache);
    }
    EXPECT_LE(budget.bytes(RZPDFPageBitmapBudget::Kind::PageCache), 3 * cache.sizeInBytes());
    // The page in the window (the first) and the two used last.
    EXPECT_FALSE(RZPDFPageExtraVars::of(*pages[0]).pageCache().isNull());
    EXPECT_FALSE(RZPDFPageExtraVars::of(*pages[7]).pageCache().isNull());
    EXPECT_FALSE(RZPDFPageExtraVars::of(*pages[6]).pageCache().isNull());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(RZPDFPageExtraVars::of(*pages[size_t(i)]).pageCache().isNull()) << i;
    // Over the limit with pages on screen only: they stay.
    budget.setLimit(RZPDFPageBitmapBudget::Kind::PageCache, 0);
    EXPECT_FALSE(RZPDFPageExtraVars::of(*pages[0]).pageCache().isNull());
    EXPECT_TRUE(RZPDFPageExtraVars::of(*pages[7]).pageCache().isNull());
    budget.setLimit(RZPDFPageBitmapBudget::Kind::PageCache, limit);
}

// The budget keeps a running total: a bitmap dropped elsewhere and a page
// that goes away leave it, and the order of use decides what goes.
TEST(BitmapBudget, RunningTotalForgetsBitmapsDroppedElsewhereAndPagesThatGo)
{
    RZPDFPageBitmapBudget budget;
    const auto kind = RZPDFPageBitmapBudget::Kind::Thumbnail;
    const QImage image = solid(QSize(50, 50), Qt::blue);
    const qint64 one = image.sizeInBytes();
    budget.setLimit(kind, 3 * one);
    auto document = openDocument(pagesWithContent(5));
    RZPDFPageList pages = document->pages();
    const auto give = [&](int i) {
        RZPDFPageExtraVars::of(*pages[size_t(i)]).setCachedThumbnail({solid(QSize(50, 50), Qt::blue), QSizeF(50, 50)});
        budget.noteUse(*pages[size_t(i)], kind);
    };
    const auto held = [&](int i) { return !RZPDFPageExtraVars::of(*pages[size_t(i)]).cachedThumbnail().image.isNull(); };
    for (int i = 0; i < 3; ++i)
        give(i);
    EXPECT_EQ(budget.trackedBytes(kind), 3 * one);
    // Used again, page 0 is the most recent: page 1 goes for page 3.
    budget.noteUse(*pages[0], kind);
    give(3);
    EXPECT_TRUE(held(0));
    EXPECT_FALSE(held(1));
    EXPECT_TRUE(held(2));
    EXPECT_TRUE(held(3));
    EXPECT_EQ(budget.trackedBytes(kind), 3 * one);
    // Page 2's thumbnail dropped elsewhere: a fourth fits without losing one.
    RZPDFPageExtraVars::of(*pages[2]).setCachedThumbnail({});
    give(4);
    EXPECT_TRUE(held(0));
    EXPECT_TRUE(held(3));
    EXPECT_TRUE(held(4));
    EXPECT_EQ(budget.trackedBytes(kind), 3 * one);
    EXPECT_EQ(budget.bytes(kind), 3 * one);
    // The pages gone, nothing is counted.
    pages.clear();
    document.reset();
    EXPECT_EQ(budget.bytes(kind), 0);
    EXPECT_EQ(budget.trackedBytes(kind), 0);
}

TEST(PageRenderState, FollowsThePagesChangesAndGoesWithThePage)
{
    auto document = openDocument(pagesWithContent(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(*page);
    auto object = std::make_shared<RecordingImprint>(QStringLiteral("box"), nullptr, QRectF(10, 10, 20, 20));
    ASSERT_TRUE(page->insertImprint(object, 0));
    const auto fill = [&] {
        vars.setPageCache(solid(QSize(10, 10), Qt::green));
        vars.setNeedsCacheRefresh(false);
        vars.setNeedsThumbnailRefresh(false);
        vars.setObjectBitmap(object, solid(QSize(4, 4), Qt::red), QSizeF(4, 4));
    };

    // Turned: the page cache goes at once, renders asked for before are
    // stale, and so is the thumbnail.
    fill();
    quint64 epoch = vars.cacheEpoch();
    page->rotatePage(90);
    EXPECT_TRUE(vars.pageCache().isNull());
    EXPECT_GT(vars.cacheEpoch(), epoch);
    EXPECT_TRUE(vars.needsThumbnailRefresh());

    // A new engine page: the old picture shows until its replacement
    // arrives; the object bitmaps go.
    fill();
    epoch = vars.cacheEpoch();
    page->resetFromKWPDFpage(page->pdfPage());
    EXPECT_FALSE(vars.pageCache().isNull());
    EXPECT_TRUE(vars.needsCacheRefresh());
    EXPECT_GT(vars.cacheEpoch(), epoch);
    EXPECT_TRUE(vars.needsThumbnailRefresh());
    EXPECT_EQ(vars.objectBitmapCount(), 0);

    // A page that goes takes its pictures along: a page made after it
    // (often at the same address) starts with none.
    for (int i = 0; i < 3; ++i) {
        RZPDFPagePtr gone = RZPDFPage::pageWith(page->pdfPage(), nullptr);
        RZPDFPageExtraVars::of(*gone).setPageCache(solid(QSize(10, 10), Qt::green));
        gone.reset();
        const RZPDFPagePtr fresh = RZPDFPage::pageWith(page->pdfPage(), nullptr);
        EXPECT_EQ(RZPDFPageExtraVars::find(*fresh), nullptr);
    }
}

TEST(DisplayListCache, KeepsTheCurrentGenerationOfAFewPages)
{
    auto document = openDocument(pagesWithContent(4));
    RZPDFDisplayListCache cache(2);
    const auto engine = [&](int i) { return document->pageAtIndex(i)->pdfPage(); };
    const KWPDFDisplayList first = cache.listFor(engine(0));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(cache.listFor(engine(0)).generation(), first.generation());
    cache.listFor(engine(1));
    cache.listFor(engine(2));
    EXPECT_EQ(cache.size(), 2u);
    // A changed page is recorded anew.
    engine(2)->bumpGeneration();
    const KWPDFDisplayList changed = cache.listFor(engine(2));
    EXPECT_EQ(changed.generation(), engine(2)->generation());
    EXPECT_EQ(cache.size(), 2u);
}
