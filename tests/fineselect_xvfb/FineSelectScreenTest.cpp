// The fine-select tool in a real document window, as a user works it:
// Ctrl-hover outlines a content object, a click selects it, its corner
// handle resizes it, Delete and the Edit menu's Delete take it out, Ctrl+Z
// and the Edit menu's Undo bring it back, and the saved file reads well
// elsewhere.
#include <gtest/gtest.h>

#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayFineSelection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/ContentObjectsFixture.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFExtVarsDocDisplay.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

namespace {

using windowtest::choose;
using ledrintest::ContentObjectsFixture;

struct FineSelectScreen : windowtest::WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    QString path;

    RZPDFPage::EnginePage engine() const { return document->pageAtIndex(0)->pdfPage(); }
    RZPDFDocDisplayFineSelection &fine() const { return RZPDFDocDisplayFineSelection::of(*view); }
    QPoint at(const QPointF &pagePoint) const
    {
        return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(0)).toPoint();
    }
    void hover(const QPointF &p, Qt::KeyboardModifiers keys = {}) const
    {
        const QPointF local(at(p));
        QMouseEvent move(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton, keys);
        QApplication::sendEvent(view, &move);
        QApplication::processEvents();
    }
    void drag(const QPointF &from, const QPointF &to) const
    {
        const QPoint start = at(from), end = at(to);
        QTest::mousePress(view, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 5; ++i) {
            const QPointF p = start + QPointF(end - start) * (i / 5.0);
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, end);
        QApplication::processEvents();
    }
    void click(const QPointF &p) const
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at(p));
        QApplication::processEvents();
    }
    std::vector<QRectF> pictures() const
    {
        std::vector<QRectF> out;
        for (const auto &image : engine()->pageContent()->images)
            out.push_back(image.bounds());
        return out;
    }
    // Pixels of the shown view, around a page rectangle, in the outline
    // colours (blue well above red and green).
    int outlinePixels(const QRectF &pageRect) const
    {
        const QImage shot = view->grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const QRect around = QRectF(at(pageRect.topLeft()), at(pageRect.bottomRight())).normalized().toRect()
                                 .adjusted(-4, -4, 4, 4);
        int count = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                const QColor c = shot.pixelColor(int(x * ratio), int(y * ratio));
                count += c.blue() > c.red() + 20 && std::abs(c.red() - c.green()) < 20;
            }
        return count;
    }
};

TEST_F(FineSelectScreen, HoverSelectResizeDeleteAndUndoAsAUserDoes)
{
    path = windowtest::writeFile(ContentObjectsFixture().pdf(), QStringLiteral("Content.pdf"));
    ASSERT_TRUE(openAtActualSize(path, QRectF(60, 480, 420, 260), &document, &view, &window));
    ASSERT_TRUE(choose(window, QStringLiteral("toolEditFine:")));
    view->setFocus();

    // Ctrl over the text outlines it; letting go of Ctrl takes it away.
    const QPointF text = ContentObjectsFixture::inside(ContentObjectsFixture::Text);
    const QRectF textBox(72, 690, 150, 30);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return outlinePixels(textBox) == 0; }));
    hover(text, Qt::ControlModifier);
    ASSERT_EQ(view->extVars()->allBounds.size(), 1u);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return outlinePixels(textBox) > 10; }));
    hover(text);
    EXPECT_TRUE(view->extVars()->allBounds.empty());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return outlinePixels(textBox) == 0; }));

    // A click selects the picture; its corner shows the resize cursor.
    const QRectF picture(300, 500, 100, 50);
    click(ContentObjectsFixture::inside(ContentObjectsFixture::Picture));
    ASSERT_TRUE(fine().hasSelectedInteractable());
    EXPECT_EQ(fine().selectedInteractable()->bounds, picture);
    hover(QPointF(400, 500));
    EXPECT_EQ(view->cursor().shape(), Qt::SizeFDiagCursor);
    hover(QPointF(350, 525));
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);

    // The lower right handle drags it larger; Ctrl+Z puts it back.
    drag(QPointF(400, 500), QPointF(440, 480));
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_EQ(pictures().front(), QRectF(300, 480, 140, 70));
    EXPECT_EQ(fine().selectedInteractable()->bounds, QRectF(300, 480, 140, 70));
    // The key works once the menu item is enabled, as the menus keep it.
    QAction *undoItem = windowtest::menuItem(window, QStringLiteral("undo:"));
    ASSERT_TRUE(undoItem);
    platform::CommandDispatcher::instance().validate(undoItem, window);
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !pictures().empty() && pictures().front() == picture; }));
    EXPECT_EQ(fine().selectedInteractable()->bounds, picture);

    // Delete takes it out; Undo from the Edit menu brings it back selected;
    // Delete from the Edit menu takes it out again.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(pictures().empty());
    EXPECT_FALSE(fine().hasSelectedInteractable());
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_TRUE(fine().hasSelectedInteractable());
    ASSERT_TRUE(choose(window, QStringLiteral("delete:")));
    EXPECT_TRUE(pictures().empty());

    // Saved: sound for qpdf, drawn by mutool as the engine draws the page.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
    ContentObjectsFixture without;
    without.parts[ContentObjectsFixture::Picture].clear();
    const QImage expected = KWPDFDocument::initWithData(without.pdf(false))->pageAtIndex(0)->image(1);
    bool available = false;
    const QImage drawn = ledrintest::renderWithMutool(saved, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_LT(ledrintest::imageMismatch(drawn.convertToFormat(QImage::Format_RGB32),
                                            expected.convertToFormat(QImage::Format_RGB32), 40),
                  0.002);
}

} // namespace
