// Arranging page objects in a real document window as a user does: drags
// move the selection (Shift along one axis, Alt leaving copies, onto
// another page), handles scale it, arrow keys nudge it, the Arrange menu
// aligns and distributes it, and each of these is one step of Undo.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayPlacement.h"
#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "kwpdf/KWPDFAnnotationShape.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/KWPDFPageContent.h"
#include "platform/UserDefaults.h"
#include "textview/RZTextView.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "platform/UndoManager.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PopupFixture.h"
#include "support/ScreenSession.h"
#include "support/TestSupport.h"
#include "editing/RZPDFMeasurement.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayGuides.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "editing/RZPDFDocDisplayMeasuring.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

namespace {

using windowtest::choose;

// Compares the four edges one by one, so an error in position and one in size both count. The
// default of 0.6 leaves room for the rounding of page points to whole pixels. A rectangle with a
// negative width has left and right swapped and would not match, so callers whose rectangles may
// be turned over normalize them first.
bool near(const QRectF &a, const QRectF &b, double tolerance = 0.6)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// Gives x, y, width and height for failure messages, since a failed near() alone would say nothing
// about the rectangle it was given.
std::string text(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// A document of Letter pages in its window at actual size, the select-objects
// tool chosen, pictures placed on its first page.
struct Session : windowtest::ScreenSession {
    // Asks the document anew at each call, so the list of objects read from it is the current one,
    // also after an undo.
    RZPDFPagePtr page(int i = 0) const { return document->pageAtIndex(i); }
    platform::UndoManager *undo() const { return document->undoManager(); }
    QPoint at(const QPointF &pagePoint, qint64 pageNo = -1) const
    {
        // Without a page number the point counts from the page the view starts with at that
        // moment. Once a drop has made page two the starting page, the same point means another
        // place on the screen.
        const qint64 n = pageNo < 0 ? view->startingPageInView() : pageNo;
        // Rounding to a whole pixel moves a point by up to half a pixel: half a point at actual
        // size, a whole point at half size. The tolerances of the tests follow from this.
        return view->geometry().pageToWidget(pagePoint, view->viewRectForPageNo(n)).toPoint();
    }
    // A press, moves that carry the keys, and a release.
    // With `keysAtPress` false the keys go down once the drag has begun
    // (Shift at the press would take the object out of the selection).
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers keys = {}, bool keysAtPress = true) const
    {
        // Both ends are turned into pixels before the press, so a page change or a scroll during
        // the gesture does not shift its target.
        const QPoint start = at(from), end = at(to);
        QTest::mousePress(view, Qt::LeftButton, keysAtPress ? keys : Qt::KeyboardModifiers(), start);
        // Six steps, the last at 6 / 6, so the pointer has reached the end before the release. The
        // steps between let the view see a movement grow, as it would under a real hand.
        for (int i = 1; i <= 6; ++i) {
            const QPointF p = start + QPointF(end - start) * (i / 6.0);
            // Built by hand because QTest::mouseMove takes no modifier keys. A move event carries
            // NoButton as the button that changed and LeftButton among those held down; without
            // the latter the view would see a pointer passing over, not a drag.
            QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, keys);
            QApplication::sendEvent(view, &move);
        }
        // The keys are still down at the release, so code that looks at them on the drop finds
        // them as it did during the moves.
        QTest::mouseRelease(view, Qt::LeftButton, keys, end);
        QApplication::processEvents();
    }
    void click(const QPointF &p, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::mouseClick(view, Qt::LeftButton, keys, at(p));
        QApplication::processEvents();
    }
    // The pointer comes to rest over a page point with the keys held.
    void hover(const QPointF &p, Qt::KeyboardModifiers keys = {}) const
    {
        // No button is held here, unlike in drag(), so the move can change the cursor but drags
        // nothing. The event is delivered before sendEvent returns, and the cursor can be checked
        // at once.
        const QPointF local(at(p));
        QMouseEvent move(QEvent::MouseMove, local, view->mapToGlobal(local), Qt::NoButton, Qt::NoButton, keys);
        QApplication::sendEvent(view, &move);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers keys = {}) const
    {
        QTest::keyClick(view, k, keys);
        QApplication::processEvents();
    }
};

// A text box of `words` in the test font, placed from `corner` to `opposite`
// of the page (null when it could not be).
std::shared_ptr<RZPDFTextImprint> placeTextBox(const RZPDFPagePtr &page, const QString &words, const QPointF &corner,
                                               const QPointF &opposite, int wrap = 0)
{
    // The box is filled from a text document with a font fixed by name and size, so the width of
    // the words, and with it their wrapping, does not hang on the default font of the machine.
    QTextDocument text;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    text.setDefaultFont(font);
    text.setPlainText(words);
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    if (!box)
        return nullptr;
    box->setWrap(wrap);
    // The box gets its wrapping and its rectangle before it joins the page, so the page never
    // holds it half set up.
    box->setRectControlPointsOrigin(corner, opposite, 0);
    // The index is the current number of objects, which puts the box at the end of the list, on
    // top of the others.
    return page->insertImprint(box, int(page->imprints().size())) ? box : nullptr;
}

// Opens the windows for the tests and keeps the path of the last one opened, which saveAndRead
// needs to find the written file. Each test holds its Session itself.
struct MoveScreenTest : windowtest::WithApplication {
    QString path;
    Session openSession(int pages = 1, const QByteArray &pdf = {})
    {
        Session s;
        // Empty bytes mean that the caller wants plain numbered Letter pages; otherwise the bytes
        // given are opened and the page count is not used.
        const bool opened = s.openPdf(*this, pdf.isEmpty() ? windowtest::numberedPages(pages, QSizeF(612, 792)) : pdf,
                                      QStringLiteral("Arrange.pdf"), QRectF(50, 50, 500, 500));
        path = s.path;
        // A failed opening hands back the session as it is. This function returns a value, so it
        // cannot use the ASSERT macros; the callers check s.view before they go on.
        if (!opened)
            return s;
        // The number is the tag that goes with the menu action: 1000 with toolEdit: chooses the
        // select-objects tool, which the drags and clicks of most tests here count on.
        EXPECT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
        s.view->setFocus();
        return s;
    }
    // A Letter page whose content draws one image at (100, 600), 100 x 50.
    static QByteArray contentImagePage()
    {
        return windowtest::pageDrawingImage(QSizeF(612, 792), QRectF(100, 600, 100, 50));
    }
    // The page's one object, its content image, with the guides off (null
    // when the page is not so).
    static RZPDFImprintPtr contentImage(const Session &s)
    {
        // The callers pass a session without checking it first, so a window that did not open ends
        // here as null, and their assertion on the result stops the test.
        if (!s.view)
            return nullptr;
        s.view->guides().setSnapToGuides(false);
        // Called before the objects are listed, so that the image drawn by the page's content can
        // stand among them as a ProxyImage.
        s.page()->processEmbeddedImages();
        const RZPDFImprintList objects = s.page()->imprints();
        // The size is tested first: front() on an empty list would be undefined.
        const bool one = objects.size() == 1 && objects.front()->kind() == RZPDFImprint::Kind::ProxyImage;
        EXPECT_TRUE(one) << objects.size() << " objects";
        return one ? objects.front() : nullptr;
    }
    // Saves through the menu; the file as written (empty when it was not).
    QByteArray saveAndRead(const Session &s) const
    {
        // The time has to be read before the menu item is chosen. Read afterwards, it could
        // already be the time of the new file, and the wait below would see no change.
        const QDateTime written = QFileInfo(path).lastModified();
        // A refused menu item returns at once without waiting. Otherwise the changed modification
        // time is the sign that the save has reached the disk.
        if (!choose(s.window, QStringLiteral("saveDocument:"))
            || !ledrintest::waitUntil([&] { return QFileInfo(path).lastModified() != written; }))
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(MoveScreenTest, DragsMoveLockAndDuplicateEachAsOneUndoStep)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    // Guides would pull the objects onto each other's edges: away for these sums.
    s.view->guides().setSnapToGuides(false);
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(100, 100, 100, 100));
    const RZPDFImprintPtr b = viewtest::placePicture(s.page().get(), Qt::green, QRectF(300, 300, 80, 60));
    ASSERT_TRUE(a && b);

    // Pressed in the middle of the red picture and moved by (40, 20), so its origin goes from
    // (100, 100) to (140, 120) and its size stays.
    s.drag({150, 150}, {190, 170});
    EXPECT_TRUE(near(a->bounds(), QRectF(140, 120, 100, 100))) << text(a->bounds());
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Move"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_TRUE(near(a->bounds(), QRectF(100, 100, 100, 100))) << text(a->bounds());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_TRUE(near(a->bounds(), QRectF(140, 120, 100, 100))) << text(a->bounds());

    // Shift: only along the larger movement.
    s.drag({190, 170}, {250, 180}, Qt::ShiftModifier, false);
    // The pointer went by (60, 10). The 10 is dropped, so x goes from 140 to 200 and y stays 120.
    EXPECT_TRUE(near(a->bounds(), QRectF(200, 120, 100, 100))) << text(a->bounds());
    // Now the vertical movement is the larger, (-5, -70): x stays 200 and y goes from 120 to 50.
    // The two drags together show that the axis is chosen by size, not fixed.
    s.drag({250, 170}, {245, 100}, Qt::ShiftModifier, false);
    EXPECT_TRUE(near(a->bounds(), QRectF(200, 50, 100, 100))) << text(a->bounds());

    // Alt leaves the original and drops a copy, selected, on top.
    const size_t count = s.page()->imprints().size();
    s.drag({340, 330}, {440, 480}, Qt::AltModifier);
    EXPECT_TRUE(near(b->bounds(), QRectF(300, 300, 80, 60))) << text(b->bounds());
    ASSERT_EQ(s.page()->imprints().size(), count + 1);
    // The end of the list is the top of the stack, so back() is the copy if it was dropped above
    // everything else. It stands at (300 + 100, 300 + 150).
    const RZPDFImprintPtr copy = s.page()->imprints().back();
    EXPECT_TRUE(near(copy->bounds(), QRectF(400, 450, 80, 60))) << text(copy->bounds());
    EXPECT_EQ(s.view->selection().selection(), RZPDFImprintList{copy});
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Duplicate"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // One undo removes the copy altogether. Had the copying and the moving been two steps, the
    // copy would still be on the page.
    EXPECT_EQ(s.page()->imprints().size(), count);
}

TEST_F(MoveScreenTest, DroppedBesideItsPageTheSelectionMovesToThePageUnderThePointer)
{
    // Set before the window opens, so that the view starts out without continuous scrolling and
    // facing pages are what brings page two beside page one.
    KWPreferencesManager::sharedManager()->setContinuousScrolling(false);
    Session s = openSession(2);
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("setFacingPagesView:")));
    // Half size lets two Letter pages, 1224 points wide together, fit beside each other in the
    // window.
    s.view->zooming().setZoom(0.5f);
    QApplication::processEvents();
    const RZPDFPagePtr first = s.page(0), second = s.page(1);
    const RZPDFImprintPtr a = viewtest::placePicture(first.get(), Qt::red, QRectF(400, 300, 100, 100));
    ASSERT_TRUE(a);
    // Both rectangles are in view coordinates. The target is a place on page two written in the
    // coordinates of page one, because at() measures from the starting page, which is still page
    // one when the drag begins.
    const QRectF pageOne = s.view->viewRectForPageNo(0), pageTwo = s.view->viewRectForPageNo(1);
    ASSERT_NE(pageOne, pageTwo);
    // Dropped wholly beside page one, over page two at (150, 350).
    const QPointF target = RZPDFViewGeometry::viewToPage(pageTwo.topLeft() + QPointF(150, 350), pageOne);
    ASSERT_TRUE(s.view->rect().contains(s.at(target))) << "both pages in sight";
    // The picture is held 50 points in from its corner on both axes. Let go over (150, 350) of
    // page two, its origin lands at (100, 300) there.
    s.drag({450, 350}, target);
    EXPECT_EQ(s.view->startingPageInView(), 1);
    EXPECT_EQ(first->indexOfImprint(a.get()), -1);
    ASSERT_EQ(second->imprints().size(), 1u);
    const RZPDFImprintPtr moved = second->imprints().front();
    // A pixel covers two points at this zoom, so rounding costs twice as much as at actual size
    // and the tolerance is wider.
    EXPECT_TRUE(near(moved->bounds(), QRectF(100, 300, 100, 100), 1.5)) << text(moved->bounds());
    // One undo puts it back on page one alone.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // The search is for the very object placed at the start, so a newly made picture in the same
    // place on page one would not do.
    EXPECT_GE(first->indexOfImprint(a.get()), 0);
    EXPECT_TRUE(second->imprints().empty());
    EXPECT_TRUE(near(a->bounds(), QRectF(400, 300, 100, 100))) << text(a->bounds());
}

TEST_F(MoveScreenTest, HandlesScaleByTheirRulesAndUndoExactly)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    s.view->guides().setSnapToGuides(false);
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(200, 200, 100, 100));
    ASSERT_TRUE(a);
    // One drag of a handle from `handle` to `to`, with y counted upwards as on the page, and the
    // rectangle it should leave, normalized.
    struct Case {
        const char *name;
        QPointF handle, to;
        Qt::KeyboardModifiers keys;
        QRectF expected;
    };
    // The picture spans 200 to 300 on both axes. With Shift, a pull to 150 x 145 becomes 150 x
    // 150, the larger of the two; a pull to 200 x 50 keeps the height of 100. With Alt the
    // opposite side moves as well: 20 and 10 outwards make 100 + 2 * 20 by 100 + 2 * 10, from
    // (180, 190). A corner pulled to zero width keeps 1 point.
    const Case cases[] = {
        {"top right corner", {300, 300}, {350, 320}, {}, {200, 200, 150, 120}},
        {"right side keeps the height", {300, 250}, {350, 290}, {}, {200, 200, 150, 100}},
        {"Shift, nearly square: uniform", {300, 300}, {350, 345}, Qt::ShiftModifier, {200, 200, 150, 150}},
        {"Shift, lopsided: the weaker axis stays", {300, 300}, {400, 250}, Qt::ShiftModifier, {200, 200, 200, 100}},
        {"Alt: about the centre", {300, 300}, {320, 310}, Qt::AltModifier, {180, 190, 140, 120}},
        {"a corner dragged onto the other: at least a point", {300, 300}, {200, 250}, {}, {200, 200, 1, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The picture must be selected before its handle is pressed, and the undo of the previous
        // case may have touched the selection, so each case selects it afresh.
        s.click({250, 250});
        ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{a});
        const auto before = a->controlPoints();
        s.drag(c.handle, c.to, c.keys);
        EXPECT_TRUE(near(a->bounds().normalized(), c.expected, 1.0)) << text(a->bounds().normalized());
        EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Scale"));
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        // Compared without a tolerance: undo has to put back the stored control points. Scaling
        // back by the inverse factor would leave rounding errors that show here.
        EXPECT_EQ(a->controlPoints(), before);
    }
    // A handle clicked without a drag is still a step, changing nothing.
    s.click({250, 250});
    const auto before = a->controlPoints();
    s.click({300, 300});
    // The Scale steps of the cases above have all been undone, so this name can come only from the
    // click just made.
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Scale"));
    EXPECT_EQ(a->controlPoints(), before);
}

TEST_F(MoveScreenTest, ArrowKeysNudgeByTheStepAndUndoOneByOne)
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // Zero stands for unusable values of both settings; the keys must still move the object. They
    // are set before the window opens and put back at the end of the test.
    prefs->setKeyboardIncrement(0);
    prefs->setGridlineEvery(0);
    Session s = openSession(2);
    ASSERT_TRUE(s.view);
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(100, 100, 100, 100));
    s.click({150, 150});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{a});
    // An increment of 0 counts as 1.
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Right, Qt::ShiftModifier);
    s.key(Qt::Key_Up);
    // Right gives 1, Shift-Right ten times that, Up 1 on the upward y axis: (100 + 1 + 10, 100 +
    // 1).
    EXPECT_EQ(a->bounds().topLeft(), QPointF(111, 101));
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Nudge Up"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Three presses are three steps. Undo takes back the 1 of Up first, then the 10 of
    // Shift-Right, and redo gives the 10 again.
    EXPECT_EQ(a->bounds().topLeft(), QPointF(111, 100));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(a->bounds().topLeft(), QPointF(101, 100));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(a->bounds().topLeft(), QPointF(111, 100));
    // Snapping to the grid with a spacing of 0: steps of 18.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleSnapToGrid:")));
    s.key(Qt::Key_Left, Qt::ShiftModifier);
    // Shift makes ten grid steps of 18. The result, -69, is no multiple of 18 and lies left of the
    // page: the grid sets the length of the step, and the object is neither pulled onto a grid
    // line nor held at the page's edge.
    EXPECT_EQ(a->bounds().topLeft(), QPointF(111 - 180, 100));
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleSnapToGrid:")));

    // Nothing selected: Down pages on.
    s.click({400, 700});
    ASSERT_TRUE(s.view->selection().selection().empty());
    const QRectF shown = s.view->visibleRect();
    s.key(Qt::Key_Down);
    // Whether Down reaches the next page or just a lower part of this one depends on the height of
    // the view, so either counts. View coordinates grow upwards, so further down means a smaller
    // y.
    EXPECT_TRUE(s.view->startingPageInView() == 1 || s.view->visibleRect().y() < shown.y());
    // The values live in the shared preferences manager, not in this window, so they are set to
    // ordinary ones for whatever runs next.
    prefs->setKeyboardIncrement(1);
    prefs->setGridlineEvery(18);
}

TEST_F(MoveScreenTest, AlignAndDistributeFromTheMenuUndoExactly)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    RZPDFPage *page = s.page().get();
    const RZPDFImprintPtr a = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 50, 50));
    const RZPDFImprintPtr b = viewtest::placePicture(page, Qt::green, QRectF(300, 160, 100, 40));
    const RZPDFImprintPtr c = viewtest::placePicture(page, Qt::blue, QRectF(180, 400, 30, 30));

    // One object lines up with the page.
    s.click({120, 120});
    ASSERT_TRUE(choose(s.window, QStringLiteral("alignItemsLeft:")));
    EXPECT_EQ(a->bounds(), QRectF(0, 100, 50, 50));
    ASSERT_TRUE(choose(s.window, QStringLiteral("alignItemsTop:")));
    // The top of the page is at 792, so a picture 50 high has its origin at 742. The x of 0 from
    // the step before stays.
    EXPECT_EQ(a->bounds(), QRectF(0, 742, 50, 50));
    ASSERT_TRUE(choose(s.window, QStringLiteral("alignItemsHorizontal:")));
    // This command changes y and leaves x alone: it brings the centre to half the page height, 792
    // / 2.
    EXPECT_EQ(a->bounds().center().y(), 396);
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Align"));
    // Three alignments were made, each a step of its own, so three undos lead back to the start.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(a->bounds(), QRectF(100, 100, 50, 50));

    // Several: to each other; two cannot be distributed.
    s.view->selection().select({a, b});
    ASSERT_TRUE(choose(s.window, QStringLiteral("alignItemsRight:")));
    // The shared edge is the rightmost of the two, 400, where b already ends. So a moves and b
    // stays.
    EXPECT_EQ(a->bounds().right(), 400);
    EXPECT_EQ(b->bounds().right(), 400);
    // With two objects there is one gap and nothing in between to move, so the menu item cannot be
    // chosen.
    EXPECT_FALSE(choose(s.window, QStringLiteral("distributeItemsHorizontal:")));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(a->bounds(), QRectF(100, 100, 50, 50));
    EXPECT_EQ(b->bounds(), QRectF(300, 160, 100, 40));

    // Three: equal gaps, the outer two stay.
    s.view->selection().select({a, b, c});
    ASSERT_TRUE(choose(s.window, QStringLiteral("distributeItemsHorizontal:")));
    EXPECT_EQ(a->bounds().left(), 100);
    EXPECT_EQ(b->bounds().right(), 400);
    // From 150, the right of a, to 300, the left of b, there are 150 points. The 30 of c leave
    // 120, so both gaps are 60 and c starts at 210.
    EXPECT_NEAR(c->bounds().left() - a->bounds().right(), b->bounds().left() - c->bounds().right(), 0.01);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(c->bounds(), QRectF(180, 400, 30, 30));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(b->bounds().right(), 400);
    // Back to the first positions, since the sums below start from them.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));

    // Two objects with one centre both keep a place in the order, and
    // objects wider than the span overlap evenly.
    const RZPDFImprintPtr d = viewtest::placePicture(page, Qt::black, QRectF(185, 500, 20, 20));
    // Both c and d have their centre at x = 195. Passed in this order, c must come out left of d;
    // an ordering that treated equal centres as one object would lose one of them.
    s.view->selection().select({a, c, d, b});
    ASSERT_TRUE(choose(s.window, QStringLiteral("distributeItemsHorizontal:")));
    // Widths 50 + 30 + 20 + 100 over 300 points: gaps of 100 / 3.
    EXPECT_EQ(a->bounds().left(), 100);
    // Gaps of 33.33 put c at 183.33 and, after its 30 points and another gap, d at 246.67. Its 20
    // points and the last gap lead to 300, where b was from the start.
    EXPECT_NEAR(c->bounds().left(), 150 + 100.0 / 3, 0.01);
    EXPECT_NEAR(d->bounds().left(), c->bounds().right() + 100.0 / 3, 0.01);
    EXPECT_NEAR(b->bounds().left(), 300, 0.01);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    const RZPDFImprintPtr wide = viewtest::placePicture(page, Qt::black, QRectF(150, 600, 250, 20));
    s.view->selection().select({a, wide, b});
    // Widths of 50, 250 and 100 make 400 over a span of 300, so the gap is negative, -50. The wide
    // one starts at 150 - 50 and ends at 350, and b starts at 350 - 50, its old place.
    ASSERT_TRUE(choose(s.window, QStringLiteral("distributeItemsHorizontal:")));
    // (400 - 100 - 400) / 2: each neighbour overlaps by 50.
    EXPECT_NEAR(wide->bounds().left(), 100, 0.01);
    EXPECT_NEAR(b->bounds().left(), 300, 0.01);
}

TEST_F(MoveScreenTest, KeysOfTheView)
{
    Session s = openSession(3);
    ASSERT_TRUE(s.view);
    // Return edits the one selected text box, its text selected.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolText:")));
    // A click with the text tool on an empty place makes a text box, the one object the test
    // expects on the page.
    s.click({100, 400});
    RZPDFImprintList objects = s.page()->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(objects.front());
    ASSERT_TRUE(box);
    // Making the box also opened its editor. That has to end before the other tool is chosen, so
    // that the Return below is what starts editing.
    RZPDFDocDisplayTextEditing::of(*s.view).endEditing();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    s.view->setFocus();
    s.view->selection().select({box});
    s.key(Qt::Key_Return);
    EXPECT_TRUE(box->isEditing());
    ASSERT_TRUE(RZTextView::fromEditor(box->textEditor()));
    // The selected length equals the length of the whole text, so typing would replace all of it.
    EXPECT_EQ(RZTextView::fromEditor(box->textEditor())->selectedRange().length, box->plainText().size());
    RZPDFDocDisplayTextEditing::of(*s.view).endEditing();
    s.view->setFocus();
    // With another object selected too, Return does nothing.
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(300, 300, 50, 50));
    s.view->selection().select({box, a});
    s.key(Qt::Key_Return);
    // Return cannot tell which of two objects is meant, so even the text box among them stays
    // closed.
    EXPECT_FALSE(box->isEditing());
    // Tab in the select-objects tool changes nothing; Delete deletes.
    s.key(Qt::Key_Tab);
    EXPECT_EQ(s.view->selection().selection(), (RZPDFImprintList{box, a}));
    s.key(Qt::Key_Backspace);
    EXPECT_TRUE(s.page()->imprints().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Both objects went with one key press, and one undo brings both back.
    EXPECT_EQ(s.page()->imprints().size(), 2u);

    // Space pages on, Shift-Space back; End and Home jump.
    s.view->selection().selectNone();
    s.key(Qt::Key_End);
    EXPECT_EQ(s.view->startingPageInView(), 2);
    s.key(Qt::Key_Home);
    EXPECT_EQ(s.view->startingPageInView(), 0);
    const QRectF top = s.view->visibleRect();
    s.key(Qt::Key_Space);
    const QRectF down = s.view->visibleRect();
    // As with Down, the height of the view decides whether one Space reaches the next page or a
    // lower part of this one.
    EXPECT_TRUE(s.view->startingPageInView() > 0 || down.y() < top.y());
    s.key(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(s.view->startingPageInView(), 0);

    // Snapping to guides is remembered; the grid is not.
    const bool guides = s.view->guides().snapToGuides();
    // Toggled twice: the first time to see the stored value turn over, the second to leave the
    // stored setting as it was found, as it outlasts this window.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleSnapToGuides:")));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(RZSnapToGuides), !guides);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toggleSnapToGuides:")));
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().boolForKey(RZSnapToGuides), guides);
}

TEST_F(MoveScreenTest, ADragMovesASelectedTextBoxAndAClickOnItEditsIt)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    s.view->guides().setSnapToGuides(false);
    const auto box = placeTextBox(s.page(), QStringLiteral("Memo"), QPointF(100, 300), QPointF(200, 330));
    ASSERT_TRUE(box);
    // Taken from the box rather than from the corners asked for, so the later checks hold even if
    // the box adjusted its own size to the text.
    const QRectF start = box->bounds();

    // Selected by a first click, then dragged: it moves and is not edited.
    s.click(start.center());
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{box});
    // The first click must just select. If it opened the editor, the drag that follows would
    // select text instead of moving the box.
    ASSERT_FALSE(box->isEditing());
    // The press falls on an already selected text box, just as it does for the click that edits it
    // below. What tells the two apart is whether the pointer moves before the release.
    s.drag(start.center(), start.center() + QPointF(60, 40));
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(near(box->bounds(), start.translated(60, 40))) << text(box->bounds());
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Move"));

    // A click on it where it now stands starts editing, and moves nothing.
    const QRectF moved = box->bounds();
    s.click(moved.center());
    EXPECT_TRUE(box->isEditing());
    // The click may not leave a tiny move behind, which would shift the box each time someone
    // edits it.
    EXPECT_TRUE(near(box->bounds(), moved)) << text(box->bounds());
    RZPDFDocDisplayTextEditing::of(*s.view).endEditing();
}

TEST_F(MoveScreenTest, AContentImageMovesScalesChangesAndGoesAsAnObject)
{
    Session s = openSession(1, contentImagePage());
    const RZPDFImprintPtr proxy = contentImage(s);
    ASSERT_TRUE(proxy);

    // Moved: an image object takes the content image's place, and moves.
    s.drag({150, 625}, {200, 525});
    // Still one object: the new one replaces the proxy, it does not join it. It has moved by (50,
    // -100).
    ASSERT_EQ(s.page()->imprints().size(), 1u);
    const RZPDFImprintPtr image = s.page()->imprints().front();
    EXPECT_EQ(image->kind(), RZPDFImprint::Kind::Image);
    EXPECT_EQ(s.view->selection().selection(), RZPDFImprintList{image});
    EXPECT_TRUE(near(image->bounds(), QRectF(150, 500, 100, 50))) << text(image->bounds());
    // One Undo takes back the move and the conversion together; Redo does both again.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // This looks at the image object the test still holds, whose points go back with the undo.
    // What the page itself holds after such an undo is checked by the next test.
    EXPECT_TRUE(near(image->bounds(), QRectF(100, 600, 100, 50))) << text(image->bounds());
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));

    // Scaled by its top right handle.
    s.drag({250, 550}, {300, 575});
    // The handle is pulled by (50, 25), so 100 x 50 becomes 150 x 75 while the lower left corner
    // stays.
    EXPECT_TRUE(near(image->bounds(), QRectF(150, 500, 150, 75), 1.0)) << text(image->bounds());

    // A new picture in a new rectangle; undo gives both back.
    RZPDFDocDisplayPlacement &arranging = RZPDFDocDisplayPlacement::of(*s.view);
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const auto pointsBefore = image->controlPoints();
    // Picture and rectangle change in one call and so in one undo step; the checks below look at
    // both after undo and after redo.
    arranging.changeImageRepForImprint(image, blue, QRectF(150, 500, 120, 60));
    QApplication::processEvents();
    EXPECT_EQ(image->bounds(), QRectF(150, 500, 120, 60));
    // (4, 4) is near the middle of the 8 x 8 picture, away from its borders.
    EXPECT_EQ(image->computeImageRep().pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Edit Image"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(image->controlPoints(), pointsBefore);
    EXPECT_NE(image->computeImageRep().pixelColor(4, 4), QColor(Qt::blue));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(image->bounds(), QRectF(150, 500, 120, 60));
    // Two boxes over it list it twice.
    const RZPDFImprintPtr box1 = viewtest::placePicture(s.page().get(), Qt::black, QRectF(140, 490, 20, 20));
    const RZPDFImprintPtr box2 = viewtest::placePicture(s.page().get(), Qt::black, QRectF(260, 550, 20, 20));
    const RZPDFImprintList under = arranging.scanImagesForImprints({box1, box2});
    // The image spans (150, 500) to (270, 560), and each black box covers one of its corners. The
    // result has an entry for each box that meets the image, so callers must expect duplicates.
    EXPECT_EQ(std::count(under.begin(), under.end(), image), 2);
    EXPECT_TRUE(arranging.scanImagesForImprints({}).empty());
    // The two boxes were just for the scan and must be gone before the save, since the reopened
    // page is expected to hold a single object.
    s.page()->removeImprint(box1);
    s.page()->removeImprint(box2);

    // Saved and read again: the object where it was left, blue.
    const QByteArray saved = saveAndRead(s);
    ASSERT_FALSE(saved.isEmpty());
    bool available = false;
    QString report;
    // The flag tells a missing tool apart from a damaged file, so each gets its own message.
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(checked) << report.toStdString();
    bool poppler = false;
    const QImage drawn = ledrintest::renderWithPoppler(saved, 1, &poppler);
    EXPECT_TRUE(poppler) << "another reader is needed (tools/packages.txt)";
    ASSERT_FALSE(drawn.isNull());
    // One pixel a point, y down: blue inside the new rectangle, and the
    // content image gone from where it was.
    const QColor inside = drawn.pixelColor(210, drawn.height() - 530);
    // The pixel is the middle of the new rectangle, (150 + 60, 500 + 30). The thresholds leave
    // room for compression and smoothing in the other reader.
    EXPECT_GT(inside.blue(), 200);
    EXPECT_LT(inside.red(), 60);
    // (110, 640) lay inside the original image at (100, 600) and lies outside the object now. A
    // light pixel shows that the saved content no longer draws the image there.
    const QColor old = drawn.pixelColor(110, drawn.height() - 640);
    EXPECT_GT(old.lightness(), 240);
    RZPDFDocument reopened;
    ASSERT_TRUE(reopened.readFromData(saved, QStringLiteral("application/pdf"), nullptr));
    const RZPDFImprintList back = reopened.pageAtIndex(0)->imprints();
    ASSERT_EQ(back.size(), 1u);
    // Read back as an image object of its own. A ProxyImage here would mean that the picture had
    // become part of the page's content again.
    EXPECT_EQ(back.front()->kind(), RZPDFImprint::Kind::Image);
    EXPECT_TRUE(near(back.front()->bounds(), QRectF(150, 500, 120, 60))) << text(back.front()->bounds());

    // Deleted with the Delete key; undo brings it back.
    s.view->selection().select({image});
    s.key(Qt::Key_Delete);
    EXPECT_TRUE(s.page()->imprints().empty());
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // The same object returns, not a fresh one with the same picture.
    EXPECT_EQ(s.page()->imprints(), RZPDFImprintList{image});
}

TEST_F(MoveScreenTest, AContentImageDraggedIsOneUndoStepThatPutsThePageBackExactly)
{
    const QByteArray original = contentImagePage();
    Session s = openSession(1, original);
    const RZPDFImprintPtr proxy = contentImage(s);
    ASSERT_TRUE(proxy);
    // The page's content streams and images as stored.
    const auto content = [&] {
        // Each stream goes in with its object number, so the comparison notices changed bytes and
        // also a stream stored again under another number. The images are listed after the content
        // streams for the same reason.
        const RZPDFPage::EnginePage engine = s.page()->pdfPage();
        const auto doc = engine->document();
        QByteArray out;
        for (const auto &stream : engine->pageContent()->streams)
            out += QByteArray::number(stream.objectNumber) + ':' + doc->streamData(stream.objectNumber, true) + '\n';
        for (const auto &image : engine->pageContent()->images)
            out += QByteArray::number(image.objectNumber) + ':' + doc->streamData(image.objectNumber, true) + '\n';
        return out;
    };
    const auto written = [&] {
        // Yields empty bytes when the document cannot be written, which the callers then catch as
        // a failed check instead of reading an empty optional.
        return s.document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
    };
    const QByteArray contentBefore = content();
    bool available = false;
    // The drawing of the untouched file is the measure for the undone one. Both come from the same
    // reader, so they can be compared pixel for pixel.
    const QImage drawnBefore = ledrintest::renderWithMutool(original, 1, &available);
    ASSERT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    ASSERT_FALSE(drawnBefore.isNull());

    s.drag({150, 625}, {300, 425});
    const RZPDFImprintPtr image = s.page()->imprints().front();
    ASSERT_EQ(image->kind(), RZPDFImprint::Kind::Image);
    EXPECT_TRUE(near(image->bounds(), QRectF(250, 400, 100, 50))) << text(image->bounds());
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Move"));

    // One Undo: the content image back in the content, nothing else to undo.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // The very proxy from before the drag is on the page again, and the image object that stood in
    // for it is gone.
    EXPECT_EQ(s.page()->imprints(), RZPDFImprintList{proxy});
    // Converting the content image must not leave a step of its own, or a second Undo would seem
    // to do nothing to the user.
    EXPECT_FALSE(s.undo()->canUndo());
    EXPECT_EQ(content(), contentBefore);
    const QByteArray undone = written();
    ASSERT_FALSE(undone.isEmpty());
    // Equal streams in memory are not enough: the file written after the undo must also draw as
    // the original does.
    EXPECT_EQ(ledrintest::renderWithMutool(undone), drawnBefore);

    // One Redo moves it again.
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    // Redo brings back the image object made by the drag rather than converting the content image
    // a second time.
    EXPECT_EQ(s.page()->imprints(), RZPDFImprintList{image});
    EXPECT_TRUE(near(image->bounds(), QRectF(250, 400, 100, 50))) << text(image->bounds());
    EXPECT_FALSE(s.undo()->canRedo());
    const QImage moved = ledrintest::renderWithMutool(written());
    ASSERT_FALSE(moved.isNull());
    EXPECT_NE(moved, drawnBefore);
    // One pixel a point, y down: the picture where it was dropped, white where it was.
    const QColor there = moved.pixelColor(275, moved.height() - 412);
    // The same spot of the picture in both drawings, 25 points right of and 12 above its corner:
    // (250 + 25, 400 + 12) after the move and (100 + 25, 600 + 12) before. The colours may differ
    // a little because the picture is drawn by another route.
    const QColor was = drawnBefore.pixelColor(125, drawnBefore.height() - 612);
    EXPECT_LT(std::abs(there.red() - was.red()) + std::abs(there.green() - was.green())
                  + std::abs(there.blue() - was.blue()),
              60)
        << there.name().toStdString() << " where " << was.name().toStdString() << " was";
    EXPECT_GT(moved.pixelColor(125, moved.height() - 612).lightness(), 240);
}

TEST_F(MoveScreenTest, TheCursorTellsTheToolAndTheHandleUnderIt)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(200, 200, 100, 100));
    s.click({250, 250});
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{a});
    // The zoom cursors share the shape BitmapCursor, so the shape cannot tell them apart. The
    // cache key of the pixmap can.
    const qint64 zoomIn = RZPDFDocDisplayCursors::cursor(RZPDFDocDisplayCursors::Image::ZoomIn).pixmap().cacheKey();
    const qint64 zoomOut = RZPDFDocDisplayCursors::cursor(RZPDFDocDisplayCursors::Image::ZoomOut).pixmap().cacheKey();
    // One place of the pointer with a tool and keys. A pixmap of 0 means that the shape alone is
    // compared.
    struct Case {
        const char *tool;
        int tag;
        QPointF at;
        Qt::KeyboardModifiers keys;
        Qt::CursorShape shape;
        qint64 pixmap;
    };
    // Page y grows upwards, so (200, 200) is the lower left corner on the screen and its diagonal
    // runs towards the upper right, as at (300, 300). The other two corners have the opposite
    // diagonal, the sides a straight arrow, and the inside the plain one.
    const Case cases[] = {
        {"toolEdit:", 1000, {200, 200}, {}, Qt::SizeBDiagCursor, 0},
        {"toolEdit:", 1000, {200, 300}, {}, Qt::SizeFDiagCursor, 0},
        {"toolEdit:", 1000, {300, 300}, {}, Qt::SizeBDiagCursor, 0},
        {"toolEdit:", 1000, {300, 200}, {}, Qt::SizeFDiagCursor, 0},
        {"toolEdit:", 1000, {200, 250}, {}, Qt::SizeHorCursor, 0},
        {"toolEdit:", 1000, {250, 300}, {}, Qt::SizeVerCursor, 0},
        {"toolEdit:", 1000, {250, 250}, {}, Qt::ArrowCursor, 0},
        {"toolHand:", 1002, {250, 250}, {}, Qt::OpenHandCursor, 0},
        {"toolHand:", 1002, {250, 250}, Qt::AltModifier, Qt::BitmapCursor, zoomIn},
        {"toolHand:", 1002, {250, 250}, Qt::AltModifier | Qt::ControlModifier, Qt::BitmapCursor, zoomOut},
        {"toolText:", 0, {400, 400}, {}, Qt::IBeamCursor, 0},
        {"toolSelectRect:", 0, {400, 400}, {}, Qt::CrossCursor, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " at " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        ASSERT_TRUE(choose(s.window, QString::fromLatin1(c.tool), c.tag));
        // Choosing the select-objects tool again keeps the selection.
        if (c.tag == 1000)
            s.view->selection().select({a});
        // First a little beside the point, then onto it, so that the checked move is a real change
        // of place and brings its keys with it.
        s.hover(c.at + QPointF(3, 3));
        s.hover(c.at, c.keys);
        EXPECT_EQ(s.view->cursor().shape(), c.shape);
        if (c.pixmap) {
            EXPECT_EQ(s.view->cursor().pixmap().cacheKey(), c.pixmap);
        }
    }
    // The selection rectangle's handles and its inside.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag({350, 350}, {450, 420});
    ASSERT_TRUE(s.view->selection().hasSelectionRect());
    // The rectangle spans 350 to 450 by 350 to 420, so 400 and 385 are the middles of its sides.
    // Its inside shows the open hand, and outside it the tool's cross returns.
    const struct {
        QPointF at;
        Qt::CursorShape shape;
    } handles[] = {{{350, 350}, Qt::SizeBDiagCursor}, {{450, 350}, Qt::SizeFDiagCursor},
                   {{400, 350}, Qt::SizeVerCursor},   {{450, 385}, Qt::SizeHorCursor},
                   {{400, 385}, Qt::OpenHandCursor},  {{500, 500}, Qt::CrossCursor}};
    for (const auto &h : handles) {
        s.hover(h.at);
        EXPECT_EQ(s.view->cursor().shape(), h.shape) << h.at.x() << "," << h.at.y();
    }
}

TEST_F(MoveScreenTest, SelectionRectangleHandlesHandAndMeasure)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    RZPDFDocDisplaySelection &selection = s.view->selection();
    // One point of tolerance here, since both ends of a dragged rectangle are rounded to pixels.
    const auto near1 = [](const QRectF &a, const QRectF &b) { return near(a, b, 1.0); };

    // The rectangle's corner follows; dragged past the other side, its
    // edges stop; a press outside starts another.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag({100, 100}, {300, 200});
    EXPECT_TRUE(near1(selection.selectionRect(), QRectF(100, 100, 200, 100))) << text(selection.selectionRect());
    // The press falls on the upper right corner of the rectangle, so it resizes instead of
    // starting a new one: 350 - 100 by 260 - 100.
    s.drag({300, 200}, {350, 260});
    EXPECT_TRUE(near1(selection.selectionRect(), QRectF(100, 100, 250, 160))) << text(selection.selectionRect());
    // The lower left corner is pulled past the opposite one at (350, 260). The rectangle must not
    // turn over: it keeps a positive width and height and does not reach beyond 350.
    s.drag({100, 100}, {400, 300});
    EXPECT_GT(selection.selectionRect().width(), 0);
    EXPECT_GT(selection.selectionRect().height(), 0);
    EXPECT_LE(selection.selectionRect().right(), 350.5);
    s.drag({200, 200}, {240, 180});
    // Kept so that the check after the next drag can tell a new rectangle from the old one.
    const QRectF moved = selection.selectionRect();
    s.drag({500, 500}, {540, 560});
    EXPECT_TRUE(near1(selection.selectionRect(), QRectF(500, 500, 40, 60))) << text(selection.selectionRect());
    EXPECT_NE(selection.selectionRect(), moved);

    // The hand: a drag scrolls with the page, Alt clicks zoom.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolHand:"), 1002));
    s.view->zooming().setZoom(2);
    QApplication::processEvents();
    const QRectF before = s.view->visibleRect();
    // The middle of the visible part is in view coordinates. Less the origin of the page it
    // becomes a page point, as at() expects.
    const QPoint from = s.at(before.center() - s.view->viewRectForPageNo(0).topLeft());
    QTest::mousePress(s.view, Qt::LeftButton, {}, from);
    QTest::mouseMove(s.view, from + QPoint(40, 30));
    QTest::mouseRelease(s.view, Qt::LeftButton, {}, from + QPoint(40, 30));
    const QRectF after = s.view->visibleRect();
    // 40 x 30 pixels are 20 x 15 points at double size. The page follows the pointer to the right,
    // so the visible part moves left; it follows it down, so the visible part moves up, towards
    // larger y.
    EXPECT_NEAR(after.x() - before.x(), -20, 1);
    EXPECT_NEAR(after.y() - before.y(), 15, 1);
    const float zoom = s.view->zooming().zoom();
    QTest::mouseClick(s.view, Qt::LeftButton, Qt::AltModifier, from);
    EXPECT_GT(s.view->zooming().zoom(), zoom);
    const float zoomed = s.view->zooming().zoom();
    // Clicking at the same pixel with Ctrl added reverses the zoom, compared with the value just
    // reached and not with the first one.
    QTest::mouseClick(s.view, Qt::LeftButton, Qt::AltModifier | Qt::ControlModifier, from);
    EXPECT_LT(s.view->zooming().zoom(), zoomed);
    // An Alt drag twice as wide as high: its width fills the view.
    s.view->zooming().setZoom(1);
    QApplication::processEvents();
    s.drag({100, 100}, {300, 200}, Qt::AltModifier);
    // The dragged area is 200 points wide. The 4 points of tolerance cover the rounding of the
    // drag.
    EXPECT_NEAR(s.view->visibleRect().width(), 200, 4);

    // Measuring: Shift keeps the line level; the label in points.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolMeasurement:")));
    s.view->zooming().setZoom(1);
    // The zooming above has left the view somewhere on the page, and the points of the drag must
    // be in sight for the mouse to reach them.
    s.view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 500, 500), s.view->viewRectForPageNo(0)));
    QApplication::processEvents();
    // Unit 0 measures in points, which the ending of the label below relies on.
    KWPreferencesManager::sharedManager()->setMeasurementUnits(0);
    s.drag({100, 100}, {244, 110}, Qt::ShiftModifier);
    const RZPDFMeasurement *line = RZPDFDocDisplayMeasuring::of(*s.view).measurement();
    ASSERT_TRUE(line);
    // The pointer rose by 10 points, and Shift drops that. The length is the horizontal part
    // alone, 244 - 100.
    EXPECT_NEAR(line->endPoint().y(), line->startPoint().y(), 0.01);
    EXPECT_NEAR(line->endPoint().x() - line->startPoint().x(), 144, 1);
    EXPECT_TRUE(line->labelString().endsWith(QStringLiteral(" pts")));
    // The next press of another tool drops it.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    s.click({400, 400});
    EXPECT_FALSE(RZPDFDocDisplayMeasuring::of(*s.view).measurement());
}

TEST_F(MoveScreenTest, ArrowsWithoutASelectionAndTooltips)
{
    // An increment other than 1 is needed to show that it is ignored: with 1 in force, the move of
    // the rectangle would look the same either way.
    KWPreferencesManager::sharedManager()->setKeyboardIncrement(5);
    Session s = openSession();
    ASSERT_TRUE(s.view);
    // A selection rectangle and no object: the arrows move the rectangle
    // by points, whatever the increment.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolSelectRect:")));
    s.drag({100, 100}, {200, 160});
    const QRectF rect = s.view->selection().selectionRect();
    ASSERT_FALSE(rect.isNull());
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Up, Qt::ShiftModifier);
    // One point for Right and ten for Shift-Up, not 5 and 50.
    EXPECT_EQ(s.view->selection().selectionRect(), rect.translated(1, 10));
    const qint64 page = s.view->startingPageInView();
    s.key(Qt::Key_Down);
    EXPECT_EQ(s.view->startingPageInView(), page) << "no paging while the rectangle is there";
    // Nothing at all: Right scrolls a line to the right.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    // A click on an empty place with the select-objects tool drops the rectangle, so the arrows
    // have nothing left to move and scroll instead.
    s.click({500, 500});
    ASSERT_FALSE(s.view->selection().hasSelectionRect());
    // Enlarged threefold, the page is wider than the view, so there is room to scroll sideways.
    s.view->zooming().setZoom(3);
    QApplication::processEvents();
    const QRectF shown = s.view->visibleRect();
    s.key(Qt::Key_Right);
    EXPECT_GT(s.view->visibleRect().x(), shown.x());
    s.view->zooming().setZoom(1);
    s.view->scrollRectToVisible(RZPDFViewGeometry::pageToView(QRectF(50, 50, 500, 500), s.view->viewRectForPageNo(0)));
    QApplication::processEvents();
    KWPreferencesManager::sharedManager()->setKeyboardIncrement(1);

    // An annotation's tooltip shows over it.
    const auto square = KWPDFAnnotationShape::annotationWithContents(
        QStringLiteral("A square"), QRectF(300, 300, 60, 40), QStringLiteral("me"), s.page()->pdfPage());
    square->setTooltip(QStringLiteral("Remember the milk"));
    const RZPDFImprintPtr note = RZPDFImprint::imprintForAnnotation(square, s.page().get());
    ASSERT_TRUE(note);
    // The annotation has to be among the page's objects, or the view would find nothing under the
    // pointer to take a tooltip from.
    ASSERT_TRUE(s.page()->insertImprint(note, 0));
    const QPoint over = s.at(note->bounds().center());
    // The event is sent directly, so the test need not wait for the delay with which Qt shows
    // tooltips.
    QHelpEvent help(QEvent::ToolTip, over, s.view->mapToGlobal(over));
    QApplication::sendEvent(s.view, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Remember the milk"));
    // Beside it there is none.
    const QPoint away = s.at({500, 100});
    // The lookup takes view coordinates, hence the conversion from the widget's pixel.
    EXPECT_TRUE(RZPDFDocDisplayCursors::of(*s.view).toolTipAt(s.view->geometry().widgetToView(away)).isEmpty());
}

TEST_F(MoveScreenTest, ALinesEndGoesToThePointerAndCtrlTurnsTheGuidesAround)
{
    Session s = openSession();
    ASSERT_TRUE(s.view);
    // The test is about guides that are switched on, so this is a condition for it and not a
    // result.
    ASSERT_TRUE(s.view->guides().snapToGuides());
    // A line drawn with its tool; its end handle follows the pointer exactly.
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolShapeItem:"), 102));
    s.drag({100, 500}, {200, 520});
    const RZPDFImprintList objects = s.page()->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const RZPDFImprintPtr line = objects.front();
    // A line has just its two ends as control points, the start of the drag at index 0 and its end
    // at index 1.
    ASSERT_EQ(line->nControlPoints(), 2);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    s.view->selection().select({line});
    const QPointF end = line->controlPoints()[1];
    s.drag(end, {260, 440});
    const QPointF moved = line->controlPoints()[1];
    // The guides are on here, yet the end lands where the pointer was, within the rounding to
    // pixels.
    EXPECT_NEAR(moved.x(), 260, 1);
    EXPECT_NEAR(moved.y(), 440, 1);
    // Moving one end must leave the other in place.
    EXPECT_NEAR(line->controlPoints()[0].x(), 100, 1);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(line->controlPoints()[1], end);

    // A picture dragged to 3 points beside another's edge snaps onto it;
    // with Ctrl held during the drag it stays where it was dropped.
    s.page()->removeImprint(line);
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(100, 100, 100, 100));
    const RZPDFImprintPtr b = viewtest::placePicture(s.page().get(), Qt::green, QRectF(300, 150, 100, 100));
    s.drag({350, 200}, {153, 400});
    // The drag goes left by 197, which would put the left edge at 103. The left edge of the red
    // picture is at 100, near enough to pull it over, and the snapped value is exact.
    EXPECT_EQ(b->bounds().left(), 100);
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // Ctrl goes down after the press, as its meaning at the press may be another. With the same
    // movement as before, the edge stays at 103.
    s.drag({350, 200}, {153, 400}, Qt::ControlModifier, false);
    EXPECT_NEAR(b->bounds().left(), 103, 1);
}

TEST_F(MoveScreenTest, ADocumentThatMayNotChangeKeepsItsObjectsWhereTheyAre)
{
    const QByteArray locked = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(1, QSizeF(612, 792)), {}, QStringLiteral("owner"), 128, true,
        {QStringLiteral("--annotate=n"), QStringLiteral("--modify=none")});
    // A missing tool fails the test instead of skipping it, so that the check cannot drop out
    // unnoticed.
    if (locked.isEmpty())
        FAIL() << "qpdf is needed to make a file with restricted permissions";
    Session s = openSession(1, locked);
    ASSERT_TRUE(s.view);
    ASSERT_FALSE(s.document->canModify());
    // Placed directly on the page model, which accepts it although canModify() is false. The limit
    // tested here is the one on the user's keys and drags.
    const RZPDFImprintPtr a = viewtest::placePicture(s.page().get(), Qt::red, QRectF(100, 100, 100, 100));
    // A selection made before the document was locked down: the arrows only
    // beep, the handles do not scale.
    s.view->selection().select({a});
    s.key(Qt::Key_Right);
    s.key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(a->bounds(), QRectF(100, 100, 100, 100));
    // (200, 200) is the upper right corner of the picture, a place where a press would scale it in
    // a document that may change.
    s.drag({200, 200}, {260, 260});
    EXPECT_EQ(a->bounds(), QRectF(100, 100, 100, 100));
    // Refused actions must not leave empty steps behind, and placing the picture has recorded none
    // either.
    EXPECT_FALSE(s.undo()->canUndo());
}

TEST_F(MoveScreenTest, ASquareMovedAndSavedTimeAfterTimeKeepsOneAppearance)
{
    Session s = openSession(1, ledrintest::squareWithPopup(QStringLiteral("a note")));
    ASSERT_TRUE(s.view);
    s.view->guides().setSnapToGuides(false);
    RZPDFImprintPtr square;
    // Looked up by its kind, since the fixture also carries a popup and the position of the square
    // in the list should not matter.
    for (const RZPDFImprintPtr &imprint : s.page()->imprints())
        if (imprint->kind() == RZPDFImprint::Kind::AnnotationShape)
            square = imprint;
    ASSERT_TRUE(square);
    QList<qsizetype> forms;
    for (int round = 0; round < 3; ++round) {
        // The square starts each round 10 points further right: 100, 110, 120. The press is in its
        // middle, at left + 50.
        const double left = 100 + 10 * round;
        s.drag({left + 50, 150}, {left + 60, 150});
        ASSERT_TRUE(near(square->bounds(), QRectF(left + 10, 100, 100, 100), 1.0)) << text(square->bounds());
        // Each round saves over the same file from the same open document, so whatever one save
        // adds to the square is still there at the next.
        const QByteArray saved = saveAndRead(s);
        ASSERT_FALSE(saved.isEmpty());
        bool available = false;
        const QByteArray objects = ledrintest::PdfFixtureBuilder::toolOutput("mutool", {"show", "{}", "grep"}, saved,
                                                                            &available);
        ASSERT_TRUE(available) << "mutool is missing";
        // Counts the form objects in the whole file. Other objects may add to the number, so it is
        // compared between the rounds and not with a fixed value.
        forms << objects.count("/Subtype/Form");
    }
    // Each save draws the square's appearance anew instead of wrapping the last.
    EXPECT_EQ(forms, QList<qsizetype>(3, forms.front()));
}

TEST_F(MoveScreenTest, ASaveWhileATextBoxIsResizedHoldsWhatTheUserSeesAndTheResizeGoesOn)
{
    // Words wrapped in a narrow box: widened, they stand on one line.
    // Autosave writes into the file, as it does by default.
    ASSERT_TRUE(KWPreferencesManager::sharedManager()->enableAutosaves());
    Session s = openSession();
    ASSERT_TRUE(s.view);
    s.view->guides().setSnapToGuides(false);
    // The box is 50 points wide, too narrow for two of the words side by side, and the 1 turns
    // wrapping on.
    const auto box = placeTextBox(s.page(), QStringLiteral("alpha beta gamma"), QPointF(100, 300), QPointF(150, 400), 1);
    ASSERT_TRUE(box);
    // As its insertion would, the box leaves the document edited: autosave
    // has something to keep.
    s.document->updateChangeCount(platform::Document::ChangeDone);
    const auto before = box->controlPoints();
    // The lines other readers find the box's words on.
    const auto lines = [](const QByteArray &pdf) {
        // The filter keeps just the lines with words of the box, because the page has its own
        // printed number that would be counted too.
        bool available = false;
        const QString text = ledrintest::textWithPoppler(pdf, 1, &available);
        EXPECT_TRUE(available) << "pdftotext is needed";
        return text.split(u'\n', Qt::SkipEmptyParts)
            .filter(QRegularExpression(QStringLiteral("alpha|beta|gamma")));
    };
    const auto fileBytes = [&] {
        // Reads the file as it is on the disk, without choosing Save as saveAndRead does, since
        // here the autosave has to have written it.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The starting state, without which the single line found later would prove nothing.
    ASSERT_EQ(lines(*s.document->dataOfType(QStringLiteral("application/pdf"), nullptr)).size(), 3);

    // The right side's handle goes 200 points to the right, and the autosave
    // comes while the button is still down.
    s.click(box->drawnBounds().center());
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{box});
    const QRectF start = box->drawnBounds();
    const QPoint from = s.at(QPointF(start.right(), start.center().y()));
    const auto moveTo = [&](double dx) {
        // Distances count from the right edge as it was before the press, so the calls do not add
        // up: moveTo(220) after moveTo(200) goes 20 points on. The button stays down, which
        // Session::drag would not allow, as it ends with a release.
        const QPointF p(s.at(QPointF(start.right() + dx, start.center().y())));
        QMouseEvent move(QEvent::MouseMove, p, s.view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(s.view, &move);
    };
    QTest::mousePress(s.view, Qt::LeftButton, {}, from);
    for (int dx = 40; dx <= 200; dx += 40)
        moveTo(dx);
    QApplication::processEvents();
    // The drag type is 3 while the right side is being pulled and 0 when no gesture is under way.
    ASSERT_EQ(box->dragType(), 3);
    const QRectF shown = box->drawnBounds();
    EXPECT_NEAR(shown.width(), start.width() + 200, 1);
    bool saved = false;
    // The flag is read right after the call, so the completion handler has to have run before it
    // returns. A null error means that the save succeeded.
    s.document->autosaveWithImplicitCancellability(true, [&](const platform::Error &error) {
        saved = error.isNull();
    });
    ASSERT_TRUE(saved);
    // The file holds the text laid out for the width under the pointer, one line, and not the
    // three lines from before the gesture.
    EXPECT_EQ(lines(fileBytes()), QStringList{QStringLiteral("alpha beta gamma")});

    // The gesture goes on from where it was, and ends as one step.
    EXPECT_EQ(box->dragType(), 3);
    moveTo(220);
    QTest::mouseRelease(s.view, Qt::LeftButton, {}, s.at(QPointF(start.right() + 220, start.center().y())));
    QApplication::processEvents();
    EXPECT_EQ(box->dragType(), 0);
    // The full 220 points from the original edge: the save in between has neither ended the
    // gesture nor given it a new starting point.
    EXPECT_NEAR(box->drawnBounds().width(), start.width() + 220, 1);
    EXPECT_EQ(s.undo()->undoActionName(), QStringLiteral("Scale"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    // A single undo leads back to before the press. Had the autosave split the gesture, it would
    // stop at the width of 200 points more.
    EXPECT_EQ(box->controlPoints(), before);
    EXPECT_EQ(lines(*s.document->dataOfType(QStringLiteral("application/pdf"), nullptr)).size(), 3);
}

} // namespace
