// An image the page content draws, in the running application's window:
// with Select Objects chosen from the Tools menu, a drag turns it into an
// image object of its own in its place and moves that, and undo puts it
// back.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "kwpdf/KWPDFImage.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionInfo.h"
#include "platform/UndoManager.h"
#include "platformwindow/CommandDispatcher.h"
#include "support/RawPdfBuilder.h"
#include "render/RZPDFViewGeometry.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// Works the drag out from page coordinates, sends it to the view as real mouse events, and then
// judges the result from the document's model, not from pixels. The engine's image list gives the
// starting place, the page's imprints the place after the move.
TEST(ContentImageScreen, DraggedWithTheMouseItMovesAsAnImageObject)
{
    windowtest::resetPreferences();
    // A 400 x 500 page drawing the image at (100, 300), 100 x 50 points.
    const QByteArray pdf = windowtest::pageDrawingImage(QSizeF(400, 500), QRectF(100, 300, 100, 50));
    windowtest::DocumentWindow w(windowtest::writeFile(pdf, QStringLiteral("Picture.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    // May come back empty, as the other test allows for, so the menu is reached through the
    // window's own menu bar. The pointer is kept for the whole test because any bar it owns would
    // go away with it.
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    RZPDFDocDisplay *view = w.view();
    view->setFocus();
    ASSERT_TRUE(windowtest::clickMenuItem(window->menuBar(), QStringLiteral("Tools"), QStringLiteral("toolEdit:"), 1000));
    QApplication::processEvents();

    const auto engine = w.document()->pageAtIndex(0)->pdfPage();
    // Stops here on any other count, since front() on an empty list is undefined.
    ASSERT_EQ(engine->images().size(), 1u);
    const auto image = engine->images().front();
    ASSERT_EQ(image->bounds(), QRectF(100, 300, 100, 50));

    // The rectangle spans x 50 to 300 and y 250 to 400, so the image and the whole path of the
    // drag, up to x 190, are brought into view with room around them.
    view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 250, 250, 150), view->viewRectForPageNo(0)));
    QApplication::processEvents();
    // Asked for again after the scroll has been processed, so that both mouse positions come from
    // the view as it stands when the button goes down.
    const QRectF pageRect = view->viewRectForPageNo(0);
    // The middle of the image: 100 + 100 / 2 and 300 + 50 / 2.
    const QPoint start = view->geometry().pageToWidget(QPointF(150, 325), pageRect).toPoint();
    const QPoint end = view->geometry().pageToWidget(QPointF(190, 325), pageRect).toPoint();
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    // Multiplying before dividing keeps rounding from adding up. For a drag 60 pixels wide the
    // first step is 7.5, rounded to 8, and the eighth is exactly 60, the release point.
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
    // 100 + 40, with two points of slack because both ends of the drag were rounded to whole
    // pixels. The size is compared exactly, since a move must not resize.
    EXPECT_NEAR(moved.x(), 140, 2);
    EXPECT_NEAR(moved.y(), 300, 2);
    EXPECT_EQ(moved.size(), QSizeF(100, 50));

    platform::UndoManager *undo = w.document()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    undo->undo();
    // Read from the object held since before the undo. The tolerance is tight because undoing
    // brings back a stored place and involves no mouse rounding.
    EXPECT_NEAR(object->bounds().x(), 100, 0.01);
}

// Pages turned: the image items follow each page's
// images, and judging them reads no page's content on the main thread.
TEST(ContentImageScreen, TheImageItemsFollowThePageWithoutReadingItsContent)
{
    windowtest::resetPreferences();
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(3, &pages, nullptr,
                                                                       {{}, "BT /F1 24 Tf 30 150 Td (Text) Tj ET"});
    // Two by two pixels of three bytes each need 12 bytes of data.
    const int image = b.addStream(QByteArray::fromHex("00ff00ff000000ff0000ffff"),
                                  "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                  "/ColorSpace /DeviceRGB >>");
    // The matrix draws the image 100 x 50 points at (100, 100); q and Q keep that scaling off the
    // text that follows.
    const int content = b.addStream("q 100 0 0 50 100 100 cm /Im1 Do Q BT /F1 24 Tf 30 250 Td (Picture) Tj ET\n");
    // Replaces the first and third page dictionaries whole, so the font has to be named again for
    // the text. The second page keeps its text alone.
    for (int page : {pages[0], pages[2]})
        b.set(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << /Font << /F1 3 0 R >> "
                        "/XObject << /Im1 " + ledrintest::ref(image) + " >> >> /Contents " + ledrintest::ref(content) + " >>");
    windowtest::DocumentWindow w(windowtest::writeFile(b.data(), QStringLiteral("Pictures.pdf")));
    RZPDFDocumentWindow *window = w.window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(w.waitUntilShownAndActive());
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    QAction *resample = windowtest::menuItem(window, QStringLiteral("resampleImage:"));
    QAction *straighten = windowtest::menuItem(window, QStringLiteral("deskewAndAdjustImage:"));
    ASSERT_TRUE(resample && straighten);
    RZPDFDocDisplay *view = w.view();
    view->setFocus();

    // Taken once the window is up, so only builds during the page turns count.
    const quint64 builds = KWPDFPageContent::buildCount();
    // Matches the pages given the image above.
    const bool drawsImages[] = {true, false, true};
    for (qint64 pageNo = 0; pageNo < 3; ++pageNo) {
        SCOPED_TRACE(pageNo + 1);
        view->navigation().gotoPageNo(pageNo);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->startingPageInView() == pageNo; }, ledrintest::hangBoundMs));
        QApplication::processEvents();
        // Every item, as the menus opening after a page turn judge them.
        const QList<QMenu *> all = (menus ? static_cast<QWidget *>(menus.get()) : window->menuBar())->findChildren<QMenu *>();
        // The search for menus goes through all levels, so items in submenus are judged too.
        for (QMenu *menu : all)
            for (QAction *item : menu->actions())
                platform::CommandDispatcher::instance().validate(item, window);
        for (QAction *item : {resample, straighten})
            EXPECT_EQ(item->isEnabled(), drawsImages[pageNo]) << platform::actionSelector(item).toStdString();
    }
    // An unchanged count shows that judging the items on all three pages built no page content.
    EXPECT_EQ(KWPDFPageContent::buildCount(), builds);
}

} // namespace
