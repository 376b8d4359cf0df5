// A view's bitmaps that the view no longer wants, because its zoom changed
// after the request: a result rendered meanwhile is never handed over, and
// work that has not started yet is never rendered. And the sections a view
// waits for come before thumbnails asked for meanwhile.
#include "PageDrawTestSupport.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFViewGeometry.h"
#include "render/RZPDFZoomedSections.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/ViewTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace pagedrawtest;

namespace {

class StaleRenderTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }

    // Waits for the workers alone, without running the event loop, so
    // nothing they finished is handed over yet.
    static bool waitForRenders(const RZPDFBackgroundPageRenderer &renderer, quint64 count)
    {
        QDeadlineTimer deadline(ledrintest::hangBoundMs);
        while (renderer.renderCount() < count) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(1);
        }
        return true;
    }
    // Until every request has been delivered (a request stops being pending
    // only in its delivery), then whatever those deliveries posted runs.
    static bool waitIdle(const RZPDFBackgroundPageRenderer &renderer)
    {
        const bool idle = ledrintest::waitUntil([&] { return renderer.pendingCount() == 0; });
        QCoreApplication::sendPostedEvents();
        return idle;
    }
};

// A section of the whole page as the view's zoomed sections ask for it.
RZPDFRenderSession::SectionInFlight wholePageSection(RZPDFRenderSession &session, const RZPDFPagePtr &page)
{
    const RZPDFRenderSession::Client *client = session.client();
    const QRectF view = client->viewRectForPageNo(session.document()->indexOfPage(page));
    RZPDFRenderSession::SectionRequest entry;
    entry.key = view;
    entry.rect = RZPDFZoomedSections::projectRectangle(page->bounds(), view, view);
    entry.scale = float(client->currentViewingScale());
    entry.visibleRect = view;
    const RZPDFRenderSession::SectionInFlight section{page, entry,
                                                      client->geometry().viewToFrameDeviceCovering(view, session.backingScale()),
                                                      session.renderingSeq(), RZPDFPageExtraVars::of(*page).cacheEpoch()};
    session.sectionsInFlight.push_back(section);
    return section;
}

// The two kinds of bitmap a view asks for: its page cache and a section.
struct Request {
    const char *name;
    std::function<void(RZPDFBackgroundPageRenderer &, const RZPDFPagePtr &, RZPDFRenderSession &)> ask;
};

const Request requests[] = {
    {"page cache",
     [](RZPDFBackgroundPageRenderer &r, const RZPDFPagePtr &page, RZPDFRenderSession &) { r.computeCache(page); }},
    {"section",
     [](RZPDFBackgroundPageRenderer &r, const RZPDFPagePtr &page, RZPDFRenderSession &session) {
         r.computeZoomedRender(page, session, wholePageSection(session, page));
     }},
};

// A page slow to draw large: many fills of the whole page.
QByteArray slowPage()
{
    ledrintest::PdfFixtureBuilder::Page page;
    for (int i = 0; i < 200; ++i)
        page.content += QByteArray::number((i % 10) / 10.0) + " 0.5 0.5 rg 0 0 612 792 re f\n";
    return ledrintest::PdfFixtureBuilder().addPage(page).data();
}

TEST_F(StaleRenderTest, ABitmapRenderedBeforeTheZoomChangedIsDropped)
{
    for (const Request &request : requests) {
        SCOPED_TRACE(request.name);
        viewtest::ViewWindow w(pagesWithContent(3));
        const RZPDFPagePtr page = w.document()->pageAtIndex(2);
        viewtest::paintSettled(w.view());
        RZPDFRenderSession &session = *w.view()->renderSession();
        RZPDFBackgroundPageRenderer renderer(1);
        ChangedPages delivered(&session);
        request.ask(renderer, page, session);
        // Rendered under the old zoom; only then does the zoom change.
        ASSERT_TRUE(waitForRenders(renderer, 1));
        w.view()->zooming().setZoom(2);
        ASSERT_TRUE(waitIdle(renderer));
        EXPECT_EQ(delivered.countOf(2), 0);
        EXPECT_EQ(renderer.renderCount(), 1u);

        // Asked again under the new zoom, it arrives.
        request.ask(renderer, page, session);
        ASSERT_TRUE(waitIdle(renderer));
        EXPECT_EQ(delivered.countOf(2), 1);
    }
}

TEST_F(StaleRenderTest, WorkWhoseZoomHasGoneBeforeItStartsIsNotRendered)
{
    for (const Request &request : requests) {
        SCOPED_TRACE(request.name);
        viewtest::ViewWindow w(pagesWithContent(3));
        const RZPDFPagePtr page = w.document()->pageAtIndex(2);
        auto slow = openDocument(slowPage());
        ASSERT_TRUE(slow);
        // One worker, busy with a large thumbnail (which no zoom concerns)
        // while the view's request waits behind it.
        viewtest::paintSettled(w.view());
        RZPDFRenderSession &session = *w.view()->renderSession();
        RZPDFBackgroundPageRenderer renderer(1);
        renderer.computeThumbnails({slow->pageAtIndex(0)}, nullptr, 1600, std::nullopt);
        ChangedPages delivered(&session);
        request.ask(renderer, page, session);
        w.view()->zooming().setZoom(2);
        ASSERT_EQ(renderer.renderCount(), 0u) << "the thumbnail was done before the zoom changed";
        ASSERT_TRUE(waitIdle(renderer));
        EXPECT_EQ(delivered.countOf(2), 0);
        EXPECT_EQ(renderer.renderCount(), 1u); // the thumbnail alone
    }
}

TEST_F(StaleRenderTest, ThumbnailsAskedForWhileASectionRendersStartOnceItIsDelivered)
{
    viewtest::ViewWindow w(pagesWithContent(3));
    const RZPDFPagePtr page = w.document()->pageAtIndex(2);
    viewtest::paintSettled(w.view());
    RZPDFRenderSession &session = *w.view()->renderSession();
    QWidget sidebar;
    const auto thumbnails = std::make_shared<RZPDFRenderSession>(&sidebar, w.document());
    QStringList order;
    QObject context;
    QObject::connect(&session, &RZPDFRenderSession::pageChanged, &context,
                     [&](qint64 pageNo) { order << QStringLiteral("section %1").arg(pageNo); });
    QObject::connect(thumbnails.get(), &RZPDFRenderSession::pageChanged, &context,
                     [&](qint64 pageNo) { order << QStringLiteral("thumbnail %1").arg(pageNo); });
    // Two workers: room for the thumbnails beside the section.
    RZPDFBackgroundPageRenderer renderer(2);
    renderer.computeZoomedRender(page, session, wholePageSection(session, page));
    renderer.computeThumbnails({w.document()->pageAtIndex(0), w.document()->pageAtIndex(1)}, thumbnails.get(),
                               RZPDFBackgroundPageRenderer::thumbnailWidth, std::nullopt);
    EXPECT_TRUE(renderer.isThumbnailPending(w.document()->pageAtIndex(0)));
    // Rendered but not handed over (the event loop has not run): the
    // thumbnails have not started.
    ASSERT_TRUE(waitForRenders(renderer, 1));
    EXPECT_EQ(renderer.renderCount(), 1u);
    ASSERT_TRUE(waitIdle(renderer));
    // The two thumbnails in either order, after the section.
    QStringList thumbnailsAfter = order.mid(1);
    thumbnailsAfter.sort();
    EXPECT_EQ((order.mid(0, 1) + thumbnailsAfter).join(QStringLiteral(", ")).toStdString(),
              "section 2, thumbnail 0, thumbnail 1");
}

} // namespace
