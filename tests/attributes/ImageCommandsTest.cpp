// The image commands of a selected picture: the adjust sheet's pixel work,
// Expand Image, and that a cancelled sheet changes nothing while an accepted
// one is a single undo step.
#include "view/ViewTestSupport.h"

#include "edits/EditsTestSupport.h"
#include "editing/RZImageAdjustDialog.h"
#include "editing/RZPDFDocDisplayPlacement.h"
#include "editing/RZPDFDocDisplayImages.h"
#include "editing/RZTransparencyWindowController.h"
#include "imageoverlays/ImageOverlayFixtures.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <gtest/gtest.h>

namespace {

using Settings = RZImageAdjustDialog::Settings;

// Compares the four edges, so a rectangle of the right size in the wrong place fails too. The
// tolerance holds for each edge on its own.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 0.6)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

TEST(ImageAdjust, PixelsFollowTheSettingsAndKeepTheirForm)
{
    QImage colour(40, 20, QImage::Format_RGB32);
    colour.fill(QColor(100, 150, 50));
    QImage grey(40, 20, QImage::Format_Grayscale8);
    grey.fill(100);
    QImage mono(40, 20, QImage::Format_Mono);
    // All pixels get index 0 and one corner index 1, so the picture uses both values that a
    // one-bit image can hold.
    mono.fill(0);
    mono.setPixel(0, 0, 1);

    // One input with its settings and what must come out. The images are filled with a single
    // colour, so the pixel in the centre is enough to tell how the colours were changed.
    struct Case {
        const char *name;
        QImage image;
        Settings settings;
        QSize size;
        QImage::Format format;
        QRgb centre;
    };
    Settings brighter;
    // One stop doubles each channel and stops at 255: 100, 150, 50 become 200, 255, 100, since 300
    // does not fit.
    brighter.exposure = 1;
    Settings greyed;
    greyed.saturation = 0;
    Settings turned;
    turned.quarterTurns = 1;
    Settings cropped;
    cropped.crop = QRect(10, 5, 20, 10);
    // The grey expected without saturation is a weighted sum of the channels: 29.9 + 88.05 + 5.7 =
    // 123.65, rounded to 124.
    const int lum = int(std::lround(0.299 * 100 + 0.587 * 150 + 0.114 * 50));
    const Case cases[] = {
        {"identity", colour, Settings(), QSize(40, 20), QImage::Format_RGB32, qRgb(100, 150, 50)},
        {"one stop brighter", colour, brighter, QSize(40, 20), QImage::Format_RGB32, qRgb(200, 255, 100)},
        {"no saturation", colour, greyed, QSize(40, 20), QImage::Format_RGB32, qRgb(lum, lum, lum)},
        {"quarter turn", colour, turned, QSize(20, 40), QImage::Format_RGB32, qRgb(100, 150, 50)},
        {"crop", colour, cropped, QSize(20, 10), QImage::Format_RGB32, qRgb(100, 150, 50)},
        {"grey stays grey", grey, brighter, QSize(40, 20), QImage::Format_Grayscale8, qRgb(200, 200, 200)},
        {"one bit stays one bit", mono, brighter, QSize(40, 20), QImage::Format_Mono, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = RZImageAdjustDialog::apply(c.image, c.settings);
        EXPECT_EQ(out.size(), c.size);
        EXPECT_EQ(out.format(), c.format);
        // For the one-bit image only size and format are checked, and the 0 in its row is not
        // used. Elsewhere the mask drops the alpha byte, so only red, green and blue are compared.
        if (c.format != QImage::Format_Mono) {
            EXPECT_EQ(out.pixel(out.width() / 2, out.height() / 2) & 0xffffff, c.centre & 0xffffff);
        }
    }
    // The crop is given in pixels and comes back as parts of the image: 10/40, 5/20, 20/40 and
    // 10/20.
    EXPECT_EQ(RZImageAdjustDialog::cropFraction(colour, cropped.crop), QRectF(0.25, 0.25, 0.5, 0.5));

    // The preview follows the sliders at once.
    RZImageAdjustDialog dialog(colour);
    const QImage before = dialog.previewImage();
    dialog.setSettings(brighter);
    // No event is processed between setting the values and reading the preview, so the image must
    // be renewed within setSettings() or when it is asked for.
    EXPECT_NE(dialog.previewImage(), before);
    EXPECT_EQ(dialog.previewImage().pixel(5, 5) & 0xffffff, qRgb(200, 255, 100) & 0xffffff);
}

struct ImageCommandsTest : ::testing::Test {
    void SetUp() override { viewtest::resetViewPreferences(); }
    // The responder is shared by all sheets and outlives a test. One of them captures a local
    // image by reference, so left in place it would be called with a dangling reference by the
    // next sheet.
    void TearDown() override { platform::Sheet::setResponder({}); }
};

TEST_F(ImageCommandsTest, AdjustingIsOneStepAndCancellingChangesNothing)
{
    viewtest::ViewWindow window(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    const RZPDFPagePtr page = window.document()->pageAtIndex(0);
    const auto picture = viewtest::placePicture(page.get(), QColor(100, 150, 50), QRectF(100, 100, 80, 40));
    ASSERT_TRUE(picture);
    platform::UndoManager *undo = window.document()->undoManager();
    undo->setGroupsByEvent(false);
    // Done after the picture is placed, so that canUndo() speaks only of the image commands.
    undo->removeAllActions();
    view->selection().select({picture});
    const std::vector<QPointF> points = picture->controlPoints();
    const QImage image = picture->computeImageRep();

    // Cancelled, whatever was set: nothing changes, nothing to undo.
    platform::Sheet::setResponder([](QDialog *dialog) {
        Settings s;
        s.exposure = 1;
        static_cast<RZImageAdjustDialog *>(dialog)->setSettings(s);
        return int(QDialog::Rejected);
    });
    RZPDFDocDisplayImages::of(*view).adjustImage();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(picture->controlPoints(), points);

    // Make Transparent cancelled: the same.
    platform::Sheet::setResponder([](QDialog *) { return int(QDialog::Rejected); });
    RZPDFDocDisplayImages::of(*view).makeTransparent();
    EXPECT_FALSE(undo->canUndo());

    // Accepted with a crop and a quarter turn: a new picture in the kept
    // part of the rectangle, turned about its centre; one undo restores both.
    platform::Sheet::setResponder([&](QDialog *dialog) {
        Settings s;
        s.exposure = 1;
        // The left half of the pixels at full height. On the page the picture of 80 by 40 keeps
        // its left 40 by 40, and a quarter turn of a square about its centre covers the same
        // rectangle. This is why the bounds expected below are 100, 100, 40, 40.
        s.crop = QRect(0, 0, image.width() / 2, image.height());
        s.quarterTurns = 1;
        static_cast<RZImageAdjustDialog *>(dialog)->setSettings(s);
        return int(QDialog::Accepted);
    });
    undo->beginUndoGrouping();
    RZPDFDocDisplayImages::of(*view).adjustImage();
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_TRUE(nearRect(picture->bounds(), QRectF(100, 100, 40, 40)))
        << picture->bounds().x() << " " << picture->bounds().y() << " " << picture->bounds().width();
    const QImage adjusted = picture->computeImageRep();
    // The red of 100 doubles to 200 at one stop. The lower limit of 180 leaves room for small
    // losses when the picture is stored and drawn again.
    EXPECT_GT(qRed(adjusted.pixel(adjusted.width() / 2, adjusted.height() / 2)), 180);
    undo->undo();
    EXPECT_EQ(picture->controlPoints(), points);
    const QImage back = picture->computeImageRep();
    EXPECT_NEAR(qRed(back.pixel(back.width() / 2, back.height() / 2)), 100, 3);
}

// A content image stays in the page content while the sheet is open and
// when it is cancelled; applied, it becomes an image object with the new
// picture, and one undo puts the content back byte for byte. Moving it with
// the keys makes it an object in the same step as the move.
TEST_F(ImageCommandsTest, AContentImageBecomesAnObjectInTheStepOfTheEdit)
{
    viewtest::ViewWindow window(overlaytest::pageWithContentImage(40, 20, QRectF(100, 100, 200, 100)), 0,
                                QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    RZPDFDocument &document = *window.document();
    const RZPDFPagePtr page = document.pageAtIndex(0);
    const RZPDFImprintPtr proxy = overlaytest::firstContentImage(*page);
    ASSERT_TRUE(proxy);
    // The position in the page's list is kept because the object that replaces the content image
    // must take the same place, and the undo must return the proxy to it.
    const int index = page->indexOfImprint(proxy.get());
    const QByteArray before = editstest::contentFingerprint(document, 0);
    platform::UndoManager *undo = document.undoManager();
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    // Builds a responder that ends the sheet with the given result, so it serves for cancelling as
    // well as for accepting. The cast is checked at run time: a sheet other than the adjust dialog
    // is only closed, without settings.
    const auto accept = [](int result) {
        return [result](QDialog *dialog) {
            if (auto *adjust = dynamic_cast<RZImageAdjustDialog *>(dialog)) {
                Settings s;
                s.exposure = 1;
                adjust->setSettings(s);
            }
            return result;
        };
    };

    struct Case {
        const char *name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"adjust", [&] { RZPDFDocDisplayImages::of(*view).adjustImage(); }},
        {"nudge", [&] { RZPDFDocDisplayPlacement::of(*view).nudge(1, 0, QStringLiteral("LedrinMenuMove")); }},
    };
    view->toolPalette().setPaletteItemSelects();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->selection().select({proxy});
        // Each case begins with a cancelled adjustment. It proves that merely opening the sheet
        // does not turn the content image into an object, and that the edit after it starts from
        // an empty undo stack.
        platform::Sheet::setResponder(accept(int(QDialog::Rejected)));
        RZPDFDocDisplayImages::of(*view).adjustImage();
        EXPECT_FALSE(undo->canUndo());
        EXPECT_EQ(page->indexOfImprint(proxy.get()), index) << "still in the content";

        platform::Sheet::setResponder(accept(int(QDialog::Accepted)));
        undo->beginUndoGrouping();
        c.edit();
        undo->endUndoGrouping();
        // An assertion that ends the test: if the proxy were still in the list, the object read at
        // its index next would be the proxy itself.
        ASSERT_EQ(page->indexOfImprint(proxy.get()), -1);
        const RZPDFImprintPtr placed = page->imprints().at(size_t(index));
        EXPECT_EQ(placed->kind(), RZPDFImprint::Kind::Image);
        // The selection has to move to the new object, otherwise a further command would work on a
        // proxy that is no longer on the page.
        EXPECT_EQ(view->selection().selection(), RZPDFImprintList{placed});
        EXPECT_NE(editstest::contentFingerprint(document, 0), before);

        undo->undo();
        // Turning the image into an object and editing it must share one group. A second step left
        // on the stack would let the user stop halfway, with the object made but not edited.
        EXPECT_FALSE(undo->canUndo()) << "one step";
        EXPECT_EQ(page->indexOfImprint(proxy.get()), index);
        EXPECT_EQ(page->indexOfImprint(placed.get()), -1);
        EXPECT_EQ(editstest::contentFingerprint(document, 0), before);
        undo->redo();
        // Redo brings back the very object that the edit made, not another copy, so handles held
        // to it stay good.
        EXPECT_EQ(page->indexOfImprint(placed.get()), index);
        // Puts the proxy back on the page for the next case, which selects the same one. Clearing
        // the actions then drops the redo step as well.
        undo->undo();
        undo->removeAllActions();
    }
}

TEST_F(ImageCommandsTest, ExpandFitsThePageBothWaysAndUndoes)
{
    viewtest::ViewWindow window(viewtest::numberedPages(1), 0, QSize(800, 600), false);
    RZPDFDocDisplay *view = window.view();
    const RZPDFPagePtr page = window.document()->pageAtIndex(0);
    platform::UndoManager *undo = window.document()->undoManager();
    undo->setGroupsByEvent(false);
    // The page's size set at the origin, so the expected rectangles do not depend on where the
    // page's own bounds begin.
    const QRectF frame(QPointF(0, 0), page->bounds().size());

    struct Case {
        const char *name;
        QRectF start;
        QRectF expected;
    };
    const double w = frame.width(), h = frame.height();
    // In the first case the scale is w/60, which turns 60 by 30 into w by w/2. In the second a
    // square of side 2h shrinks to side w, and since h - w + w = h it ends flush with the far edge
    // of the page.
    const Case cases[] = {
        // Twice as wide as high: grows to the page's width, then moved onto the page.
        {"small grows", QRectF(100, 100, 60, 30), QRectF(0, 0, w, w / 2)},
        // Larger than the page: shrinks to its width, then moved onto it.
        {"large shrinks", QRectF(-100, -100, 2 * h, 2 * h), QRectF(0, h - w, w, w)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new picture for each case. Undoing the expansion does not remove it, so the first one
        // is still on the page during the second case, and the selection decides which one is
        // expanded.
        const auto picture = viewtest::placePicture(page.get(), Qt::red, c.start);
        ASSERT_TRUE(picture);
        view->selection().select({picture});
        const std::vector<QPointF> points = picture->controlPoints();
        undo->beginUndoGrouping();
        RZPDFDocDisplayImages::of(*view).expandImage(QStringLiteral("Expand Image"));
        undo->endUndoGrouping();
        const QRectF b = picture->drawnBounds();
        EXPECT_TRUE(frame.adjusted(-0.6, -0.6, 0.6, 0.6).contains(b));
        EXPECT_TRUE(nearRect(b, c.expected, 1.0)) << b.x() << " " << b.y() << " " << b.width() << " " << b.height();
        // The caller's string becomes the name of the undo step unchanged, without a lookup among
        // the localized strings.
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Expand Image"));
        undo->undo();
        EXPECT_EQ(picture->controlPoints(), points);
    }
}

} // namespace
