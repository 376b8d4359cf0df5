// Annotations in a real window: shown where they lie, selected and moved
// with the mouse, recoloured through Show Colors, each step undone and
// redone, and saved with the geometry and colour they have on screen.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/ScreenShot.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTimer>

namespace {

using viewtest::ViewWindow;

using viewtest::widgetPoint;

// Pixels of about `colour` around a page point on the screen.
int pixelsNear(ViewWindow &w, const QPointF &pagePoint, const QColor &colour, int radius = 6)
{
    // Pixels are counted only once the renderer has caught up, otherwise the grab could show the
    // state before the last change. A failed wait is recorded and the count still runs, since
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(viewtest::waitUntilSettled(w.view()));
    const QImage shot = ledrintest::grabScreen(w.window());
    const QPoint centre = w.view()->mapTo(w.window(), widgetPoint(w.view(), pagePoint));
    int count = 0;
    // The square is 2 * radius + 1 pixels wide: radius 6 looks at 169 pixels, radius 4 at 81 and
    // radius 2 at 25, so a caller's threshold has to fit its radius.
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x) {
            // A position outside the grab becomes an invalid colour and is not counted, so a point
            // scrolled out of sight lowers the count instead of reading past the image.
            const QColor c = shot.rect().contains(x, y) ? shot.pixelColor(x, y) : QColor();
            if (c.isValid() && std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

// Answers the colour dialog the next command opens with `colour`.
void answerColorDialog(const QColor &colour)
{
    // On the heap because it must outlive this function: it fires later, inside the event loop of
    // the modal dialog. For the same reason the lambda holds the colour by value.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, colour] {
        if (auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget())) {
            // Ticks before the dialog is up do nothing. The timer is deleted later, not here,
            // because this code runs from its own signal.
            timer->stop();
            timer->deleteLater();
            dialog->setCurrentColor(colour);
            dialog->accept();
        }
    });
    timer->start(50);
}

} // namespace

// The steps build on each other: each undo is followed by a redo, so the file saved at the end
// holds both the move and the new colour.
TEST(AnnotationScreenTest, MovedRecolouredUndoneAndSaved)
{
    viewtest::resetViewPreferences();
    auto document = viewtest::openDocument(viewtest::numberedPages(1));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto square = RZPDFAnnotationShape::markupWithRect(QRectF(100, 100, 100, 80), page.get());
    ASSERT_TRUE(square);
    square->setFillColor(QColor(40, 160, 40));
    square->setStrokeWidthF(4);
    ASSERT_TRUE(page->insertImprint(square, int(page->imprints().size())));
    auto line = RZPDFAnnotationLine::markupWithRect(QRectF(), page.get());
    line->setLineControlPointsOrigin({300, 120}, {420, 200});
    line->setStrokeWidthF(3);
    ASSERT_TRUE(page->insertImprint(line, int(page->imprints().size())));
    // Drops whatever the setup registered, so the undo stack starts with the drag.
    document->undoManager()->removeAllActions();

    // The document is moved into the window and from here on is reached through w.document().
    ViewWindow w(std::move(document), 0, QSize(900, 700), false);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window(), ledrintest::hangBoundMs));
    w.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window(), ledrintest::hangBoundMs));
    RZPDFDocDisplay *view = w.view();
    view->drawing().setShowPageNumbers(false);
    // Both annotations and the end of the drag lie in this area; the clicks and the pixel counts
    // need them in sight.
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 450, 250), view->viewRectForPageNo(0)));
    QApplication::processEvents();
    ASSERT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("toolEdit:"), nullptr, w.window()));

    // Both show where they lie.
    EXPECT_GT(pixelsNear(w, {150, 140}, QColor(40, 160, 40)), 50);
    // The middle of the line from (300, 120) to (420, 200). No colour was set on it, so this
    // expects its default red.
    EXPECT_GT(pixelsNear(w, {360, 160}, QColor(230, 0, 0), 4), 4);

    // Dragging moves the square and its engine rectangle; undo and redo.
    const QRectF before = square->pdfAnnotation()->rect();
    const QPoint start = widgetPoint(view, {150, 140});
    const QPoint end = widgetPoint(view, {190, 170});
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{square});
    // The last step, i = 6, lands exactly on the end point.
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(view, start + (end - start) * i / 6);
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    const QPointF moved = square->pdfAnnotation()->rect().topLeft() - before.topLeft();
    // The mouse moves in whole pixels, so the distance in page points is only close to 40 and 30.
    EXPECT_NEAR(moved.x(), 40, 1.5);
    EXPECT_NEAR(moved.y(), 30, 1.5);
    EXPECT_GT(pixelsNear(w, {190, 170}, QColor(40, 160, 40)), 50);
    platform::UndoManager *undo = w.document()->undoManager();
    undo->undo();
    // One undo restores the exact rectangle, so the six moves must form a single undo step.
    EXPECT_EQ(square->pdfAnnotation()->rect(), before);
    undo->redo();
    const QRectF after = square->pdfAnnotation()->rect();
    EXPECT_NE(after, before);

    // Show Colors recolours the selected square; undo and redo.
    view->selection().selectNoChange({square});
    // Must come before the command, which is expected to return only after the dialog is closed.
    answerColorDialog(QColor(0, 0, 255));
    ASSERT_TRUE(platform::CommandDispatcher::instance().perform(QStringLiteral("orderFrontColorPanel:"), nullptr,
                                                                w.window()));
    EXPECT_EQ(square->pdfAnnotation()->color().rgb(), QColor(0, 0, 255).rgb());
    // Just inside the left edge and about halfway up, where the outline runs rather than the fill.
    EXPECT_GT(pixelsNear(w, {after.x() + 1, after.y() + 40}, QColor(0, 0, 255), 2), 3);
    undo->undo();
    EXPECT_NE(square->pdfAnnotation()->color().rgb(), QColor(0, 0, 255).rgb());
    undo->redo();
    EXPECT_EQ(square->pdfAnnotation()->color().rgb(), QColor(0, 0, 255).rgb());

    // Saved and opened again: the same place and colour.
    const std::optional<QByteArray> saved = w.document()->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    auto reopened = viewtest::openDocument(*saved);
    ASSERT_TRUE(reopened);
    std::shared_ptr<RZPDFAnnotationShape> again;
    // Reopening makes new objects, so the square is found by its type.
    for (const auto &o : reopened->pageAtIndex(0)->imprints())
        if (auto s = std::dynamic_pointer_cast<RZPDFAnnotationShape>(o))
            again = s;
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bounds(), square->bounds());
    EXPECT_EQ(again->pdfAnnotation()->color().rgb(), QColor(0, 0, 255).rgb());
}
