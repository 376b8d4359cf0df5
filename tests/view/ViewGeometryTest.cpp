// The one class that maps y-up view and page geometry to Qt's pixels.
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFViewGeometry.h"

#include <gtest/gtest.h>

using viewtest::PageSpec;

namespace {

void expectNear(const QPointF &a, const QPointF &b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

void expectNear(const QRectF &a, const QRectF &b, double tolerance = 1e-6)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.width(), b.width(), tolerance);
    EXPECT_NEAR(a.height(), b.height(), tolerance);
}

TEST(ViewGeometryTest, ViewAndWidgetBothWays)
{
    // Scale 2, the visible area's lower left at frame (10, 20), 100 x 50.
    const RZPDFViewGeometry g(2, QPointF(10, 20), QSizeF(100, 50));
    // The view point at the visible area's top left is the widget origin.
    expectNear(g.viewToWidget(QPointF(5, 35)), QPointF(0, 0));
    expectNear(g.viewToWidget(QPointF(5, 10)), QPointF(0, 50));
    expectNear(g.widgetToView(QPointF(100, 50)), QPointF(55, 10));
    // A rectangle keeps its size and turns over: its top is nearer y = 0.
    expectNear(g.viewToWidget(QRectF(5, 10, 50, 25)), QRectF(0, 0, 100, 50));
    expectNear(g.widgetToView(QRectF(0, 0, 100, 50)), QRectF(5, 10, 50, 25));
    expectNear(g.visibleViewRect(), QRectF(5, 10, 50, 25));
    const QTransform t = g.viewToWidgetTransform();
    for (const QPointF &p : {QPointF(0, 0), QPointF(7.25, -3), QPointF(1e6, 4e6)}) {
        expectNear(t.map(p), g.viewToWidget(p), 1e-6);
        expectNear(g.widgetToView(g.viewToWidget(p)), p, 1e-6);
    }
}

TEST(ViewGeometryTest, PageCoordinatesStartAtThePagesLowerLeft)
{
    const RZPDFViewGeometry g(1.5, QPointF(-30, 0), QSizeF(400, 300));
    const QRectF page(100, 40, 200, 100);
    expectNear(RZPDFViewGeometry::pageToView(QPointF(0, 0), page), QPointF(100, 40));
    expectNear(RZPDFViewGeometry::viewToPage(QRectF(110, 50, 10, 10), page), QRectF(10, 10, 10, 10));
    // The page's top left corner in widget pixels.
    expectNear(g.pageToWidget(QPointF(0, 100), page), g.viewToWidget(QPointF(100, 140)));
    expectNear(g.pageToWidgetTransform(page).map(QPointF(12, 34)), g.pageToWidget(QPointF(12, 34), page));
    expectNear(g.widgetToPage(g.pageToWidget(QPointF(12, 34), page), page), QPointF(12, 34));
}

TEST(ViewGeometryTest, FrameDevicePixels)
{
    const RZPDFViewGeometry g(1, QPointF(0, 0), QSizeF(100, 100));
    EXPECT_EQ(g.viewToFrameDeviceInside(QRectF(0.3, 0.3, 10, 10), 1), QRect(1, 1, 9, 9));
    EXPECT_EQ(g.viewToFrameDeviceCovering(QRectF(0.3, 0.3, 10, 10), 1), QRect(0, 0, 11, 11));
    EXPECT_EQ(g.viewToFrameDeviceInside(QRectF(2, 3, 4, 5), 2), QRect(4, 6, 8, 10));
    EXPECT_TRUE(g.viewToFrameDeviceInside(QRectF(0.2, 0.2, 0.5, 0.5), 1).isEmpty());
    // Device pixels (y up) to widget pixels (y down): the row at frame
    // y = 99 is the widget's top row.
    expectNear(g.frameDeviceToWidget(QRect(0, 99, 10, 1), 1), QRectF(0, 0, 10, 1));
    expectNear(g.frameDeviceToWidget(QRect(4, 6, 8, 10), 2), QRectF(2, 92, 4, 5));
    expectNear(g.frameDeviceToView(QRect(4, 6, 8, 10), 2), QRectF(2, 3, 4, 5));
}

TEST(ViewGeometryTest, ScrollBarCountsFromTheTop)
{
    EXPECT_EQ(RZPDFViewGeometry::verticalScrollValueForClipY(0, 500), 500);
    EXPECT_EQ(RZPDFViewGeometry::verticalScrollValueForClipY(500, 500), 0);
    EXPECT_EQ(RZPDFViewGeometry::clipYForVerticalScrollValue(120, 500), 380);
}

TEST(ViewGeometryTest, EngineAndPageOnRotatedAndCroppedPages)
{
    viewtest::resetViewPreferences();
    const QRectF crop(100, 50, 300, 400);
    auto doc = viewtest::openDocument(viewtest::pdfWithPages({
        PageSpec{QSizeF(612, 792), 0, crop, {}},
        PageSpec{QSizeF(612, 792), 90, crop, {}},
        PageSpec{QSizeF(612, 792), 180, {}, {}},
        PageSpec{QSizeF(612, 792), 270, crop, {}},
    }));
    ASSERT_TRUE(doc);
    struct Case {
        int page;
        QSizeF shown;
        QPointF engine;   // a corner of the cropped box in engine space
        QPointF onPage;   // where it shows
    };
    const Case cases[] = {
        {0, QSizeF(300, 400), QPointF(100, 50), QPointF(0, 0)},
        {0, QSizeF(300, 400), QPointF(400, 450), QPointF(300, 400)},
        // A quarter turn clockwise: the box's lower left becomes the top left.
        {1, QSizeF(400, 300), QPointF(100, 50), QPointF(0, 300)},
        {1, QSizeF(400, 300), QPointF(400, 50), QPointF(0, 0)},
        {2, QSizeF(612, 792), QPointF(0, 0), QPointF(612, 792)},
        {3, QSizeF(400, 300), QPointF(100, 50), QPointF(400, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const RZPDFPagePtr page = doc->pageAtIndex(c.page);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->bounds().size(), c.shown);
        const QTransform toPage = RZPDFViewGeometry::engineToPageTransform(*page);
        const QTransform toEngine = RZPDFViewGeometry::pageToEngineTransform(*page);
        expectNear(toPage.map(c.engine), c.onPage, 1e-3);
        expectNear(toEngine.map(c.onPage), c.engine, 1e-3);
        // The cropped box fills the shown page exactly.
        const QRectF box = c.page == 2 ? QRectF(0, 0, 612, 792) : crop;
        expectNear(toPage.mapRect(box), QRectF(QPointF(0, 0), c.shown), 1e-3);
    }
}

} // namespace
