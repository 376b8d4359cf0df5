// Selecting objects with the mouse in a real window: clicks and Shift-clicks
// through the select-objects tool chosen by its command, handles on screen,
// clicks on another page, a drag that lines up with another object's edge
// and shows the guide, and handles and the selection rectangle drawn on
// whole device pixels at zoom 1 and 2.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayMouse.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplaySelectionFeedback.h"

#include <QApplication>
#include <QColor>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QTest>

namespace {

using viewtest::ViewWindow;

struct Scene {
    std::unique_ptr<ViewWindow> window;
    RZPDFImprintPtr a, b;
    RZPDFDocDisplay *view() const { return window->view(); }
};

// Scrolls the lower left of the first page, where the objects are, into sight.
void showObjects(RZPDFDocDisplay *view)
{
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 400, 420), view->viewRectForPageNo(0)));
    QApplication::processEvents();
}

// Two pictures on the first page of a document in a shown window, with
// the select-objects tool chosen from its command.
Scene makeScene(int layout, int pages = 1, QSize size = QSize(900, 700))
{
    Scene scene;
    auto document = viewtest::openDocument(viewtest::numberedPages(pages));
    RZPDFPage *page = document->pageAtIndex(0).get();
    scene.a = viewtest::placePicture(page, QColor(200, 40, 40), QRectF(100, 100, 100, 100));
    scene.b = viewtest::placePicture(page, QColor(40, 160, 40), QRectF(300, 150, 100, 100));
    scene.window = std::make_unique<ViewWindow>(std::move(document), layout, size, false);
    scene.window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(scene.window->window(), ledrintest::hangBoundMs));
    scene.window->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(scene.window->window(), ledrintest::hangBoundMs));
    scene.view()->drawing().setShowPageNumbers(false);
    showObjects(scene.view());
    EXPECT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("toolEdit:"), nullptr,
                                                                scene.window->window()));
    EXPECT_EQ(scene.view()->toolPalette().paletteState(), RZPDFDocDisplayPalette::SelectObjects);
    return scene;
}

using viewtest::widgetPoint;

QImage screen(ViewWindow &w)
{
    EXPECT_TRUE(viewtest::waitUntilSettled(w.view()));
    return ledrintest::grabScreen(w.window());
}

bool isHandleBlue(const QColor &c)
{
    return std::abs(c.red() - 136) < 14 && std::abs(c.green() - 198) < 14 && std::abs(c.blue() - 239) < 14;
}

// Handle pixels in the square of `radius` around a page point.
int handlePixels(const QImage &shot, RZPDFDocDisplay *view, const QPointF &pagePoint, int radius)
{
    const QPoint centre = view->mapTo(view->window(), widgetPoint(view, pagePoint));
    int count = 0;
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (shot.rect().contains(x, y) && isHandleBlue(shot.pixelColor(x, y)))
                ++count;
    return count;
}

TEST(SelectionScreenTest, ClickAndShiftClickSelectObjects)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(0);
    RZPDFDocDisplay *view = s.view();
    viewtest::Recorder changed(RZPDFDocDisplaySelectionChangedNotification, view);
    const RZPDFDocDisplaySelection &selection = view->selection();

    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {150, 150}));
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.a});
    ASSERT_GE(changed.count(), 1);
    const QVariantList announced = changed.last().value(QStringLiteral("selection")).toList();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front().value<RZPDFImprintPtr>(), s.a);
    // A's handles show at its corners, B's do not.
    QImage shot = screen(*s.window);
    ledrintest::keepScreenShot(shot, QStringLiteral("selection-click.png"));
    for (const QPointF corner : {QPointF(100, 100), QPointF(200, 200), QPointF(100, 200), QPointF(200, 100)})
        EXPECT_GT(handlePixels(shot, view, corner, 6), 8) << corner.x() << "," << corner.y();
    EXPECT_EQ(handlePixels(shot, view, QPointF(300, 150), 6), 0);

    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, widgetPoint(view, {350, 200}));
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{s.a, s.b}));
    shot = screen(*s.window);
    EXPECT_GT(handlePixels(shot, view, QPointF(300, 150), 6), 8);

    // Ctrl is the other toggle.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, widgetPoint(view, {150, 150}));
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.b});
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, widgetPoint(view, {150, 150}));
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{s.b, s.a}));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, widgetPoint(view, {350, 200}));
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.a});

    // Shift-click on empty page space keeps it; a plain click empties it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, widgetPoint(view, {500, 400}));
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.a});
    const int before = changed.count();
    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {500, 400}));
    EXPECT_TRUE(selection.selection().empty());
    EXPECT_EQ(changed.count(), before + 1);
    EXPECT_TRUE(changed.last().value(QStringLiteral("selection")).toList().isEmpty());
    shot = screen(*s.window);
    EXPECT_EQ(handlePixels(shot, view, QPointF(100, 100), 6), 0);
}

TEST(SelectionScreenTest, AClickOnAnotherPageMakesItTheEditingPageAndDeselects)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(2, 2, QSize(900, 800));
    RZPDFDocDisplay *view = s.view();
    view->zooming().setZoom(0.45f);
    QApplication::processEvents();
    ASSERT_EQ(view->startingPageInView(), 0);
    const RZPDFDocDisplaySelection &selection = view->selection();
    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {150, 150}, 0));
    ASSERT_EQ(selection.selection(), RZPDFImprintList{s.a});

    viewtest::Recorder pageChanged(RZPDFDocDisplayStartingPageInViewChanged, view);
    const QPoint onPage1 = widgetPoint(view, {300, 400}, 1);
    ASSERT_TRUE(view->rect().contains(onPage1));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, onPage1);
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_TRUE(selection.selection().empty());
    ASSERT_GE(pageChanged.count(), 1);
    EXPECT_EQ(pageChanged.last().value(QStringLiteral("startingPageInView")).toLongLong(), 1);
    // Back on page 0 its object can be selected again.
    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {350, 200}, 0));
    EXPECT_EQ(view->startingPageInView(), 0);
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.b});
}

// Red pixels of a guide in the column at page x, between two page ys.
int guidePixelsInColumn(const QImage &shot, RZPDFDocDisplay *view, double pageX, double fromY, double toY)
{
    const QPoint top = view->mapTo(view->window(), widgetPoint(view, {pageX, toY}));
    const QPoint bottom = view->mapTo(view->window(), widgetPoint(view, {pageX, fromY}));
    int count = 0;
    for (int y = top.y(); y <= bottom.y(); ++y)
        for (int x = top.x() - 1; x <= top.x() + 1; ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 170 && c.blue() < 170)
                ++count;
        }
    return count;
}

TEST(SelectionScreenTest, DraggingLinesUpWithAnotherObjectAndShowsTheGuide)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(0);
    RZPDFDocDisplay *view = s.view();
    ASSERT_TRUE(view->guides().snapToGuides());
    // Drag B (left edge 300, bottom 150) by (-197, +200): its left edge
    // comes 3 points right of A's left edge (100) and snaps onto it.
    const QPoint start = widgetPoint(view, {350, 200});
    const QPoint end = widgetPoint(view, {153, 400});
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{s.b});
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(view, start + (end - start) * i / steps);
    ASSERT_TRUE(view->mouse().dragging());
    EXPECT_DOUBLE_EQ(s.b->bounds().left(), 100);
    // The guide runs along x = 100 from A's bottom (100) to B's top (450).
    const QImage during = screen(*s.window);
    ledrintest::keepScreenShot(during, QStringLiteral("selection-drag-guide.png"));
    EXPECT_GT(guidePixelsInColumn(during, view, 100, 260, 340), 60);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    EXPECT_FALSE(view->mouse().dragging());
    EXPECT_EQ(s.b->bounds(), QRectF(100, 350, 100, 100));
    // The guide is gone; the move undoes as one step.
    const QImage after = screen(*s.window);
    EXPECT_LT(guidePixelsInColumn(after, view, 100, 260, 340), 5);
    platform::UndoManager *undo = s.window->document()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    EXPECT_EQ(s.b->bounds(), QRectF(300, 150, 100, 100));
    ASSERT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(s.b->bounds(), QRectF(100, 350, 100, 100));
}

// Drags from one page point to another in steps, with `modifiers` held.
void dragOnPage(RZPDFDocDisplay *view, const QPointF &from, const QPointF &to, Qt::KeyboardModifiers modifiers = {})
{
    const QPoint start = widgetPoint(view, from);
    const QPoint end = widgetPoint(view, to);
    QTest::mousePress(view, Qt::LeftButton, modifiers, start);
    // The keys stay held while the mouse moves (QTest's moves carry none).
    for (int i = 1; i <= 6; ++i) {
        const QPointF at = start + (end - start) * i / 6;
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, modifiers, end);
}

TEST(SelectionScreenTest, SelectionRectangleByDragging)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(0);
    RZPDFDocDisplay *view = s.view();
    RZPDFDocDisplaySelection &selection = view->selection();

    // A marquee over both objects selects them and goes away.
    dragOnPage(view, {60, 60}, {420, 270});
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{s.a, s.b}));
    EXPECT_FALSE(selection.hasSelectionRect());
    // With Shift it takes the objects it meets out again.
    dragOnPage(view, {60, 60}, {220, 220}, Qt::ShiftModifier);
    EXPECT_EQ(selection.selection(), RZPDFImprintList{s.b});

    // The select-rectangle tool keeps its rectangle, labelled, on the page.
    ASSERT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("toolSelectRect:"), nullptr,
                                                                s.window->window()));
    EXPECT_TRUE(selection.selection().empty());
    dragOnPage(view, {250, 300}, {450, 400});
    ASSERT_TRUE(selection.hasSelectionRect());
    // Within the rounding of page points to whole pixels.
    const auto near = [](const QRectF &a, const QRectF &b) {
        return std::abs(a.x() - b.x()) < 1 && std::abs(a.y() - b.y()) < 1 && std::abs(a.width() - b.width()) < 1
               && std::abs(a.height() - b.height()) < 1;
    };
    EXPECT_TRUE(near(selection.selectionRect(), QRectF(250, 300, 200, 100)));
    const QImage shot = screen(*s.window);
    ledrintest::keepScreenShot(shot, QStringLiteral("selection-rect-dragged.png"));
    // Dimmed outside, clear inside.
    EXPECT_LT(qGray(shot.pixel(view->mapTo(view->window(), widgetPoint(view, {200, 350})))), 200);
    EXPECT_GT(qGray(shot.pixel(view->mapTo(view->window(), widgetPoint(view, {350, 330})))), 230);
    // Pressing inside moves it; pressing beside it drops it.
    dragOnPage(view, {300, 350}, {320, 330});
    EXPECT_TRUE(near(selection.selectionRect(), QRectF(270, 280, 200, 100)));
    QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {100, 500}));
    EXPECT_FALSE(selection.hasSelectionRect());
}

// The size labels of the select-rectangle tool stand on a pale backing:
// those beside the rectangle, over the dimmed page, read as well as those
// inside it.
TEST(SelectionScreenTest, SizeLabelsOfTheSelectionRectangleStandOnAPaleBacking)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(0);
    RZPDFDocDisplay *view = s.view();
    ASSERT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("toolSelectRect:"), nullptr,
                                                                s.window->window()));
    dragOnPage(view, {250, 300}, {450, 400});
    ASSERT_TRUE(view->selection().hasSelectionRect());
    const QImage shot = screen(*s.window);
    ledrintest::keepScreenShot(shot, QStringLiteral("selection-rect-labels.png"));

    QFont font = QApplication::font();
    font.setPixelSize(9);
    const QFontMetricsF metrics(font);
    const auto labels = RZPDFDocDisplaySelectionFeedback::dimensionLabels(
        view->selection().selectionRect(), view->document()->boundsOfPage(0).size(), false,
        KWPreferencesManager::sharedManager()->measurementUnits(),
        [&metrics](const QString &text) { return QSizeF(metrics.horizontalAdvance(text), metrics.height()); });
    ASSERT_GE(labels.size(), 4u);
    for (const auto &label : labels) {
        SCOPED_TRACE(label.text.toStdString());
        // The label's box on the screen, less a pixel of rounding each way.
        const QRect box = QRect(view->mapTo(view->window(), widgetPoint(view, label.box.topLeft())),
                                view->mapTo(view->window(), widgetPoint(view, label.box.bottomRight())))
                              .normalized()
                              .adjusted(1, 1, -1, -1);
        int pale = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                pale += qGray(shot.pixel(x, y)) > 225;
        // Most of the box is backing; the rest is the label's own text.
        EXPECT_GT(pale, box.width() * box.height() / 2) << box.width() << " x " << box.height();
    }
}

// The handle of a selected object's corner: its frame covers exactly the
// pixels of a square (no pixel shared with its surroundings), at each zoom.
TEST(SelectionScreenTest, HandlesAndSelectionRectangleOnWholePixels)
{
    viewtest::resetViewPreferences();
    Scene s = makeScene(0, 1, QSize(1000, 800));
    RZPDFDocDisplay *view = s.view();
    for (const float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        view->zooming().setZoom(zoom);
        view->selection().selectNone();
        view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
        showObjects(view);
        QTest::mouseClick(view, Qt::LeftButton, {}, widgetPoint(view, {150, 150}));
        ASSERT_EQ(view->selection().selection(), RZPDFImprintList{s.a});
        QImage shot = screen(*s.window);
        ledrintest::keepScreenShot(shot, QStringLiteral("selection-handles-zoom%1.png").arg(zoom));
        // The handle is 5 pixels at any zoom: its frame is the outline of a
        // 5-pixel square, every pixel of it wholly in the frame colour.
        EXPECT_EQ(handlePixels(shot, view, QPointF(200, 200), 6), 16);

        // The selection rectangle of the select-rectangle tool: its top
        // edge (away from the labels) is one dark row between lighter ones.
        view->toolPalette().setPaletteItemSelectsRect(true);
        view->selection().setSelectionRect(QRectF(250, 300, 200, 100));
        view->selection().setHasSelectionRect(true);
        view->update();
        shot = screen(*s.window);
        ledrintest::keepScreenShot(shot, QStringLiteral("selection-rect-zoom%1.png").arg(zoom));
        const QPoint edge = view->mapTo(view->window(), widgetPoint(view, {420, 400}));
        int darkRow = -1;
        for (int y = edge.y() - 2; y <= edge.y() + 2; ++y)
            if (qGray(shot.pixel(edge.x(), y)) < 60) {
                EXPECT_EQ(darkRow, -1) << "two dark rows";
                darkRow = y;
            }
        ASSERT_NE(darkRow, -1);
        EXPECT_GT(qGray(shot.pixel(edge.x(), darkRow - 1)), 120);
        EXPECT_GT(qGray(shot.pixel(edge.x(), darkRow + 1)), 120);
        // The page outside the rectangle is dimmed, inside it is not.
        EXPECT_LT(qGray(shot.pixel(view->mapTo(view->window(), widgetPoint(view, {200, 365})))), 200);
        EXPECT_GT(qGray(shot.pixel(view->mapTo(view->window(), widgetPoint(view, {350, 330})))), 230);
        view->selection().setHasSelectionRect(false);
    }
}

} // namespace
