// An image the page content draws, in the running application's window:
// with Select Objects chosen from the Tools menu, a drag turns it into an
// image object of its own in its place and moves that, and undo puts it
// back.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace {

TEST(ContentImageScreen, DraggedWithTheMouseItMovesAsAnImageObject)
{
    windowtest::resetPreferences();
    // A 400 x 500 page drawing the image at (100, 300), 100 x 50 points.
    const QByteArray pdf = windowtest::pageDrawingImage(QSizeF(400, 500), QRectF(100, 300, 100, 50));
    windowtest::DocumentWindow w(windowtest::writeFile(pdf, QStringLiteral("Picture.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    RZPDFDocDisplay *view = w.view();
    view->setFocus();
    ASSERT_TRUE(windowtest::clickMenuItem(window->menuBar(), QStringLiteral("Tools"), QStringLiteral("toolEdit:"), 1000));
    QApplication::processEvents();

    const auto engine = w.document()->pageAtIndex(0)->pdfPage();
    ASSERT_EQ(engine->images().size(), 1u);
    const auto image = engine->images().front();
    ASSERT_EQ(image->bounds(), QRectF(100, 300, 100, 50));

    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 250, 250, 150), view->viewRectForPageNo(0)));
    QApplication::processEvents();
    const QRectF pageRect = view->viewRectForPageNo(0);
    const QPoint start = view->geometry().pageToWidget(QPointF(150, 325), pageRect).toPoint();
    const QPoint end = view->geometry().pageToWidget(QPointF(190, 325), pageRect).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 8; ++i) {
        QTest::mouseMove(view, start + (end - start) * i / 8);
        QTest::qWait(10);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, end);
    QApplication::processEvents();

    // An image object stands 40 points to the right.
    const RZPDFImprintList objects = w.document()->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const RZPDFImprintPtr object = objects.front();
    EXPECT_EQ(object->kind(), RZPDFImprint::Kind::Image);
    const QRectF moved = object->bounds();
    EXPECT_NEAR(moved.x(), 140, 2);
    EXPECT_NEAR(moved.y(), 300, 2);
    EXPECT_EQ(moved.size(), QSizeF(100, 50));

    platform::UndoManager *undo = w.document()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    EXPECT_NEAR(object->bounds().x(), 100, 0.01);
}

} // namespace
