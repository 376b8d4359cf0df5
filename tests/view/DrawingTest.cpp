// The drawing pass: which pages it draws and how, and pages drawn sharp.
#include "ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFPageDrawing.h"
#include "render/RZPDFViewGeometry.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using viewtest::PageSpec;
using viewtest::ViewWindow;

namespace {

// Records what the pass asks of the page drawing.
class RecordingDrawing : public RZPDFPageDrawing {
public:
    struct Call {
        qint64 pageNo;
        QRectF rectInPage;
        double alpha;
    };
    std::vector<Call> calls;
    int prepared = 0;
    int cleared = 0;
    int rendered = 0;
    int awaited = 0;
    bool renderArrives = true;
    // Renders asked for when the pass drew its first page.
    int renderedBeforeDrawing = -1;

    void prepareForZoomedDraw(RZPDFRenderSession &, const PageDraw &) override { ++prepared; }
    void drawPage(QPainter &, const RZPDFViewGeometry &, const PageDraw &draw) override
    {
        if (calls.empty())
            renderedBeforeDrawing = rendered;
        calls.push_back({draw.pageNo, draw.rectInPage, draw.alpha});
    }
    void clearAllZoomedAreas(const RZPDFPagePtr &) override { ++cleared; }
    void performZoomedRender(RZPDFRenderSession &) override { ++rendered; }
    bool awaitZoomedRender(RZPDFRenderSession &, int) override
    {
        ++awaited;
        return renderArrives;
    }
};

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { viewtest::resetViewPreferences(); }

    static RecordingDrawing *record(RZPDFDocDisplay *view)
    {
        auto recording = std::make_unique<RecordingDrawing>();
        RecordingDrawing *raw = recording.get();
        view->drawing().setPageDrawing(std::move(recording));
        return raw;
    }
    static QImage paint(RZPDFDocDisplay *view) { return view->grab().toImage(); }
};

TEST_F(DrawingTest, DocumentWithoutPagesDrawsOnlyADashedFrame)
{
    ViewWindow w(std::make_unique<RZPDFDocument>(), 0, QSize(900, 900));
    RZPDFDocDisplay *view = w.view();
    RecordingDrawing *recording = record(view);
    const QImage image = paint(view);
    EXPECT_TRUE(recording->calls.empty());
    EXPECT_EQ(recording->prepared, 0);
    // Grey dashes 2 points inside the bounds, nothing inside them.
    const RZPDFViewGeometry g = view->geometry();
    const QRectF bounds = view->bounds();
    const int background = qGray(view->palette().color(QPalette::Window).rgb());
    int grey = 0;
    for (double x = bounds.left() + 10; x < bounds.right() - 10; x += 1) {
        const QPoint p = g.viewToWidget(QPointF(x, bounds.bottom() - 2)).toPoint();
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            darkest = std::min(darkest, qGray(image.pixel(p.x(), p.y() + dy)));
        if (darkest < background - 25)
            ++grey;
    }
    EXPECT_GT(grey, 100);
    EXPECT_LT(grey, int(bounds.width()) - 20); // dashed, not solid
    const QPoint centre = g.viewToWidget(bounds.center()).toPoint();
    EXPECT_EQ(image.pixelColor(centre), view->palette().color(QPalette::Window));
}

TEST_F(DrawingTest, FacingPageOneAloneIsDrawnTwice)
{
    KWPreferencesManager::sharedManager()->setFacingPagesStart(1);
    ViewWindow w(viewtest::numberedPages(3), 1, QSize(1300, 900));
    RZPDFDocDisplay *view = w.view();
    ASSERT_FALSE(view->layout().facingPageOne);
    RecordingDrawing *recording = record(view);
    paint(view);
    ASSERT_EQ(recording->calls.size(), 2u);
    EXPECT_EQ(recording->calls[0].pageNo, 0); // as the partner
    EXPECT_EQ(recording->calls[1].pageNo, 0); // as the editing page
    EXPECT_EQ(recording->prepared, 2);
    EXPECT_EQ(recording->cleared, 2);

    // Page 1 and its partner 2.
    recording->calls.clear();
    view->setStartingPageInView(1);
    paint(view);
    ASSERT_EQ(recording->calls.size(), 2u);
    EXPECT_EQ(recording->calls[0].pageNo, 2);
    EXPECT_EQ(recording->calls[1].pageNo, 1);
}

TEST_F(DrawingTest, ContinuousDrawsOnlyPagesMeetingTheDirtyArea)
{
    ViewWindow w(viewtest::numberedPages(20), 2, QSize(700, 500));
    RZPDFDocDisplay *view = w.view();
    RecordingDrawing *recording = record(view);
    paint(view);
    const RZPDFPageList visible = view->reallyVisiblePages();
    ASSERT_FALSE(visible.empty());
    ASSERT_EQ(recording->calls.size(), visible.size());
    for (size_t i = 0; i < visible.size(); ++i)
        EXPECT_EQ(recording->calls[i].pageNo, w.document()->indexOfPage(visible[i]));
    // Each page is asked only for its part inside the view.
    for (const RecordingDrawing::Call &call : recording->calls) {
        EXPECT_LE(call.rectInPage.height(), view->visibleRect().height() + 1e-6);
        EXPECT_EQ(call.alpha, 1.0);
    }
    // The renderer is asked once drawing pauses, once for several passes.
    paint(view);
    EXPECT_EQ(recording->rendered, 0);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return recording->rendered > 0; }));
    EXPECT_EQ(recording->rendered, 1);
}

TEST_F(DrawingTest, JumpsAndZoomStepsAskForTheSharpRenderWithoutThePause)
{
    ViewWindow w(viewtest::numberedPages(20), 0, QSize(700, 500));
    RZPDFDocDisplay *view = w.view();
    RecordingDrawing *recording = record(view);
    QApplication::processEvents();
    const std::vector<std::function<void()>> moves = {[&] { view->navigation().gotoPageNo(12); },
                                                      [&] { view->zooming().zoomIn(nullptr); },
                                                      [&] { view->zooming().zoomToFit(nullptr); }};
    // Even pages that never arrive hold no frame.
    recording->renderArrives = false;
    for (size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(i);
        recording->rendered = recording->awaited = 0;
        recording->calls.clear();
        moves[i]();
        paint(view);
        // The pass asks for the sharp render before it draws and draws what
        // is ready without waiting for it.
        EXPECT_EQ(recording->renderedBeforeDrawing, 1);
        EXPECT_EQ(recording->awaited, 0);
    }
    // Scrolling on is no discrete move: the render waits for the pause.
    recording->rendered = 0;
    w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(13).center());
    paint(view);
    EXPECT_EQ(recording->rendered, 0);
    EXPECT_EQ(recording->awaited, 0);
}

TEST_F(DrawingTest, AJumpShowsTheSharpPageOnceItArrives)
{
    // Thin lines that blur visibly when a bitmap is scaled on screen.
    QByteArray content = "0 0 0 RG 0.5 w\n";
    for (int x = 100; x < 500; x += 7)
        content += QByteArray::number(x) + " 100 m " + QByteArray::number(x) + " 700 l S\n";
    const PageSpec page{QSizeF(612, 792), 0, QRectF(20, 30, 560, 740), content};
    ViewWindow w(viewtest::pdfWithPages({page, page, page, page, page, page}), 0, QSize(800, 700));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setShowPageNumbers(false);
    view->zooming().setZoom(1.7f);
    viewtest::paintSettled(view);
    view->navigation().gotoPageNo(5);
    view->grab();
    // The sections the jump asked for repaint the page as they arrive.
    auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view->drawing().pageDrawing());
    ASSERT_TRUE(drawing);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return drawing->isSharp(*view->renderSession()); }));
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LT(viewtest::engineMismatch(shown, view, 5), 0.001);
}

TEST_F(DrawingTest, GridStepFallsBackToEighteen)
{
    KWPreferencesManager::sharedManager()->setGridlineEvery(0);
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setViewGrid(true);
    paint(view);
    EXPECT_EQ(view->drawing().lastGridValue(), 18);
    KWPreferencesManager::sharedManager()->setGridlineEvery(36);
    paint(view);
    EXPECT_EQ(view->drawing().lastGridValue(), 36);
}

TEST_F(DrawingTest, PagesAreDrawnSharpAtEveryZoom)
{
    // Thin lines that blur visibly when a bitmap is scaled on screen.
    QByteArray content = "0 0 0 RG 0.5 w\n";
    for (int x = 100; x < 500; x += 7)
        content += QByteArray::number(x) + " 100 m " + QByteArray::number(x) + " 700 l S\n";
    content += ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Sharp text"), 120, 720, 9);
    ViewWindow w(viewtest::pdfWithPages({PageSpec{QSizeF(612, 792), 0, QRectF(20, 30, 560, 740), content}}), 0,
                 QSize(800, 700));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setShowPageNumbers(false);
    for (float zoom : {0.5f, 1.0f, 1.7f, 3.0f, 12.0f}) {
        SCOPED_TRACE(zoom);
        view->zooming().setZoom(zoom);
        w.scrollView()->scrollToCenterOnPoint(view->viewRectForPageNo(0).center());
        // Once the renderer has caught up.
        const QImage shown = viewtest::paintSettled(view).convertToFormat(QImage::Format_RGB32);
        // The screen holds exactly the engine's own pixels of the area.
        EXPECT_LT(viewtest::engineMismatch(shown, view, 0), 0.001);
    }
}

} // namespace
