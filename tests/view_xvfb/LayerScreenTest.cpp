// A layer its file turns off in a real window: what it holds (page content,
// forms, an annotation) is drawn nowhere on screen, and what is shown beside
// it stays.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "support/HiddenLayerPage.h"
#include "support/ScreenShot.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QTest>

TEST(LayerScreenTest, WhatALayerThatIsOffHoldsIsNotDrawnAndTheRestIs)
{
    viewtest::resetViewPreferences();
    viewtest::ViewWindow w(ledrintest::HiddenLayerPage::pdf(), 0, QSize(800, 760));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    RZPDFDocDisplay *view = w.view();
    ASSERT_TRUE(view);
    view->zooming().setZoom(0.75f);
    view->setStartingPageInView(0);
    view->placePDFPageViewNoFocus();
    ASSERT_TRUE(viewtest::waitUntilSettled(view));
    const QImage shot = ledrintest::grabScreen(w.window());
    ledrintest::keepScreenShot(shot, QStringLiteral("view-hidden-layer.png"));
    // Dark pixels on screen within a page rectangle (y up).
    const auto darkIn = [&](const QRectF &area) {
        const QPoint a = view->mapTo(w.window(), viewtest::widgetPoint(view, area.topLeft()));
        const QPoint b = view->mapTo(w.window(), viewtest::widgetPoint(view, area.bottomRight()));
        const QRect box = QRect(a, b).normalized().intersected(shot.rect());
        EXPECT_GT(box.width() * box.height(), 100) << area.x() << "," << area.y();
        int dark = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128;
        return dark;
    };
    for (const QRectF &area : ledrintest::HiddenLayerPage::shownAreas())
        EXPECT_GT(darkIn(area), 0) << area.x() << "," << area.y();
    for (const QRectF &area : ledrintest::HiddenLayerPage::hiddenAreas())
        EXPECT_EQ(darkIn(area), 0) << area.x() << "," << area.y();
}
