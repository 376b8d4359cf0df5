// Styling, arranging, locking, merging and tab order from the menus of a
// real document window, as a user does it: click an object, choose the
// command, undo it from the Edit menu.
#include <gtest/gtest.h>

#include "annotations/AnnotationFixtures.h"
#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZImageAdjustDialog.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platformwindow/Sheet.h"
#include "platform/UndoManager.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextDocument>

namespace {

using windowtest::choose;

// A window session with shortcuts for the first page and its undo manager. The tests change the
// document through clicks and menu commands, then read the result straight from the model, so a
// failure can lie in the command's wiring as well as in the edit itself.
struct Session : windowtest::ScreenSession {
    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    platform::UndoManager *undo() const { return document->undoManager(); }
    QPoint at(const QPointF &pagePoint) const
    {
        // Page points become widget pixels through the rectangle of the page the view starts at,
        // worked out anew for each click, so scrolling between clicks does no harm. Points on
        // another page would land in the wrong place.
        return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(view->startingPageInView())).toPoint();
    }
    void click(const QPointF &p, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mouseClick(view, Qt::LeftButton, keys, at(p));
        // Lets events posted by the click run before the caller looks at the selection.
        QApplication::processEvents();
    }
};

struct AttributesScreenTest : windowtest::WithApplication {
    // Returns the session even when the file does not open, skipping the rest of the setup;
    // callers therefore assert the view before using it. The edit tool is chosen here because the
    // tests' clicks are meant to select objects.
    Session openSession(const QByteArray &pdf)
    {
        Session s;
        if (!s.openPdf(*this, pdf, QStringLiteral("Attributes.pdf"), QRectF(50, 50, 500, 500)))
            return s;
        EXPECT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
        s.view->setFocus();
        return s;
    }
};

TEST_F(AttributesScreenTest, ArrangeLockAndMergeFromTheMenus)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    // The first two overlap between 150 and 200 both ways, and the third stands apart. So (110,
    // 110) hits only the first picture and (320, 320) only the third.
    const auto a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(100, 100, 100, 100));
    const auto b = viewtest::placePicture(s.page().get(), Qt::green, QRectF(150, 150, 100, 100));
    const auto c = viewtest::placePicture(s.page().get(), Qt::blue, QRectF(300, 300, 60, 60));
    ASSERT_TRUE(a && b && c);
    const RZPDFImprintList start{a, b, c};

    // The bottom one, clicked where nothing covers it, goes to the front.
    s.click({110, 110});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{a});
    ASSERT_TRUE(choose(s.window, QStringLiteral("moveToFront:")));
    // The list runs from bottom to top: to the front turns a, b, c into b, c, a, and one step
    // backward then swaps the last two to b, a, c. Two commands need two undos.
    EXPECT_EQ(s.page()->imprints(), (RZPDFImprintList{b, c, a}));
    ASSERT_TRUE(choose(s.window, QStringLiteral("moveBackward:")));
    EXPECT_EQ(s.page()->imprints(), (RZPDFImprintList{b, a, c}));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(s.page()->imprints(), start);

    // Locked, it cannot be clicked; Unlock All gives it back selected.
    s.click({320, 320});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{c});
    ASSERT_TRUE(choose(s.window, QStringLiteral("lockSelection:")));
    EXPECT_TRUE(c->locked());
    // The same point that selected the picture a moment ago; locked, it is passed over, and the
    // click on bare page clears the selection.
    s.click({320, 320});
    EXPECT_TRUE(s.view->selection().selection().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("unlockAll:")));
    EXPECT_FALSE(c->locked());
    EXPECT_EQ(s.view->selection().selection(), RZPDFImprintList{c});
    // Unlocking and locking are separate steps, so the first undo locks the picture again and the
    // second frees it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(c->locked());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_FALSE(c->locked());

    // Merged into the page, Select All passes it by; undo takes it back.
    s.click({110, 110});
    ASSERT_TRUE(choose(s.window, QStringLiteral("mergeImprintIntoPage:")));
    // Layer -1 marks an object as part of the page, 0 as an ordinary object.
    EXPECT_EQ(a->layer(), -1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("selectAll:")));
    EXPECT_EQ(s.view->selection().selection(), (RZPDFImprintList{b, c}));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(a->layer(), 0);
}

TEST_F(AttributesScreenTest, TextAlignmentWrapAndTabOrderFromTheMenus)
{
    // The right field is listed first and the left one sits a single point higher, so neither file
    // order nor an order already right can pass for the sorted result.
    Session s = openSession(annotationtest::pdfWithAnnots({
        {"/Subtype /Widget /FT /Tx /T (Right)", QRectF(300, 600, 80, 20)},
        {"/Subtype /Widget /FT /Tx /T (Left)", QRectF(100, 601, 80, 20)},
    }));
    ASSERT_TRUE(s.view);
    QTextDocument text;
    text.setPlainText(QStringLiteral("Centre me"));
    auto box = RZPDFTextImprint::imprintWithTextStorage(&text, s.page().get());
    ASSERT_TRUE(s.page()->insertImprint(box, int(s.page()->imprints().size())));
    // Opposite corners of the box, 150 by 40 points, which put the click at (150, 320) well inside
    // it.
    box->setRectControlPointsOrigin(QPointF(100, 300), QPointF(250, 340), 0);
    const auto square = viewtest::placePicture(s.page().get(), Qt::green, QRectF(300, 300, 60, 60));

    s.click({150, 320});
    // Shift adds the picture to the selection. The text commands below must still reach the box
    // when something without text is selected beside it.
    s.click({320, 320}, Qt::ShiftModifier);
    ASSERT_EQ(s.view->selection().selection(), (RZPDFImprintList{box, square}));
    // Kept instead of assuming a default, since undo has to bring back exactly this value.
    const RZTextAlignment before = box->alignment();
    ASSERT_TRUE(choose(s.window, QStringLiteral("alignCenter:")));
    EXPECT_EQ(box->alignment(), RZTextAlignment::Center);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleTextWrap:")));
    EXPECT_EQ(box->wrap(), 1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(box->wrap(), 0);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // The box's own alignment comes back, natural included.
    EXPECT_EQ(box->alignment(), before);

    // The fields come above the other objects, left one first.
    ASSERT_TRUE(choose(s.window, QStringLiteral("resetTabOrder:")));
    const RZPDFImprintList order = s.page()->imprints();
    // Two fields and two placed objects: places 0 and 1 go to the box and the picture, 2 and 3 to
    // the fields.
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[2]->fieldName(), QStringLiteral("Left"));
    EXPECT_EQ(order[3]->fieldName(), QStringLiteral("Right"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Undo restores the file's order, with the right field at the bottom again.
    EXPECT_EQ(s.page()->imprints().front()->fieldName(), QStringLiteral("Right"));
}

TEST_F(AttributesScreenTest, ImageCommandsFromTheMenusWithALivePreview)
{
    Session s = openSession(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    const auto picture = viewtest::placePicture(s.page().get(), QColor(100, 100, 100), QRectF(100, 100, 100, 50));
    ASSERT_TRUE(picture);
    s.click({150, 125});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{picture});
    const std::vector<QPointF> points = picture->controlPoints();
    // The sheets show themselves here, for the user to answer.
    const platform::Sheet::Responder standIn = platform::Sheet::responder();
    platform::Sheet::setResponder({});
    // The fixture's responder comes back however the test ends, a failed assertion included, so
    // later tests do not wait on a sheet nobody answers.
    const auto restore = qScopeGuard([&] { platform::Sheet::setResponder(standIn); });
    // Chooses the command, then waits for a visible dialog, as a closed one from an earlier call
    // may still be a child of the window. Gives null when none shows up in time.
    const auto openSheet = [&]() -> RZImageAdjustDialog * {
        EXPECT_TRUE(choose(s.window, QStringLiteral("adjustImage:")));
        RZImageAdjustDialog *dialog = nullptr;
        ledrintest::waitUntil([&] {
            for (auto *found : s.window->findChildren<RZImageAdjustDialog *>())
                if (found->isVisible())
                    dialog = found;
            return dialog != nullptr;
        });
        return dialog;
    };
    const auto brighten = [](RZImageAdjustDialog *dialog) {
        auto *exposure = dialog->findChild<QSlider *>(QStringLiteral("exposure"));
        exposure->setFocus();
        const QImage before = dialog->previewImage();
        // End takes the slider to its maximum, the largest change it can make.
        QTest::keyClick(exposure, Qt::Key_End);
        EXPECT_NE(dialog->previewImage(), before) << "the preview follows the slider";
    };
    const auto press = [](RZImageAdjustDialog *dialog, QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(which), Qt::LeftButton);
        QApplication::processEvents();
    };

    // Cancelled after a change: the picture is as it was.
    RZImageAdjustDialog *dialog = openSheet();
    ASSERT_TRUE(dialog);
    brighten(dialog);
    press(dialog, QDialogButtonBox::Cancel);
    // Cancel must leave no undo step at all, not one that happens to change nothing.
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_EQ(picture->controlPoints(), points);

    // Accepted: one undo step, undone from the menu.
    dialog = openSheet();
    ASSERT_TRUE(dialog);
    brighten(dialog);
    press(dialog, QDialogButtonBox::Ok);
    // The step may arrive after the click has returned, so it is waited for.
    QTRY_VERIFY(s.undo()->canUndo());
    const QImage bright = picture->computeImageRep();
    // The grey starts at 100: above 150 shows a clear brightening, below 120 after undo shows it
    // gone, with room for rounding in between.
    EXPECT_GT(qRed(bright.pixel(bright.width() / 2, bright.height() / 2)), 150);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    const QImage back = picture->computeImageRep();
    EXPECT_LT(qRed(back.pixel(back.width() / 2, back.height() / 2)), 120);

    // Expand: the picture fills the page's width, and undo puts it back.
    ASSERT_TRUE(choose(s.window, QStringLiteral("expandImage:")));
    // The picture was 100 points wide and the page is 612.
    EXPECT_NEAR(picture->drawnBounds().width(), 612, 1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(picture->controlPoints(), points);
}

} // namespace
