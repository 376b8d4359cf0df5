// How the document's edits make their steps of Undo: a named group around
// a compound command, a mouse gesture committed on release or put back,
// the typing in a text object, a change of every page's pictures and the
// highlighter's strokes over a growing selection, each one step under its
// own name.
#include "EditsTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFImageObjectEdit.h"
#include "model/edits/RZPDFImprintArrangement.h"
#include "model/edits/RZPDFHighlighterStroke.h"
#include "model/edits/RZPDFImprintDragEdit.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/edits/RZPDFImprintPlacement.h"
#include "model/edits/RZPDFTextBoxEdit.h"
#include "model/edits/RZPDFUndoGroup.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"

#include <QFont>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using Drag = RZPDFImprintDragEdit;

namespace {

// Members are built in the order they are declared, so the document must stay first: the manager,
// the page and both pictures come from it. A document that failed to open leaves undo and page
// null, which is why the tests assert on these pointers before using them.
struct Fixture {
    std::unique_ptr<RZPDFDocument> document = editstest::open(editstest::numberedPages(2));
    platform::UndoManager *undo = document ? document->undoManager() : nullptr;
    RZPDFPagePtr page = document ? document->pageAtIndex(0) : nullptr;
    RZPDFImprintPtr red = editstest::placePicture(page, Qt::red, QRectF(100, 100, 80, 80));
    RZPDFImprintPtr blue = editstest::placePicture(page, Qt::blue, QRectF(300, 300, 40, 40));
};

// The group tests rely on the edit bringing its own step name, KeyNudgeRight: a named group around
// it has a name to win over. Each call moves the object 5 to the right.
void nudge(Fixture &f, const RZPDFImprintPtr &imprint)
{
    RZPDFImprintPlacement::nudge(*f.document, {imprint}, QTransform::fromTranslate(5, 0),
                                 QStringLiteral("KeyNudgeRight"));
}

} // namespace

// Each block ends its groups by scope, and the name is read only after the event has ended, as the
// manager groups by event until the test turns that off.
TEST(UndoSteps, GroupsNestAsOneStepUnderTheOutermostName)
{
    Fixture f;
    ASSERT_TRUE(f.undo && f.red && f.blue);
    const auto red = f.red->controlPoints();
    const auto blue = f.blue->controlPoints();
    {
        RZPDFUndoGroup outer(*f.document, QStringLiteral("Outer"));
        nudge(f, f.red);
        // Declared after the outer group, so it is destroyed first and closes inside it. It is
        // also built from a pointer, where the outer one takes a reference.
        RZPDFUndoGroup inner(f.document.get(), QStringLiteral("Inner"));
        nudge(f, f.blue);
    }
    editstest::endOfEvent();
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Outer"));
    f.undo->undo();
    EXPECT_EQ(f.red->controlPoints(), red);
    EXPECT_EQ(f.blue->controlPoints(), blue);
    // One undo took back both nudges and nothing is left, which also shows that placing the
    // fixture's pictures records no step.
    EXPECT_FALSE(f.undo->canUndo());

    // A group in which nothing changes leaves the last step's name alone,
    // and a group without a name leaves its edits' own.
    f.undo->redo();
    { RZPDFUndoGroup nothing(*f.document, QStringLiteral("Nothing")); }
    // The redo before the empty group put the Outer step back on the undo side, so there is a last
    // name that the empty group could have overwritten.
    editstest::endOfEvent();
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Outer"));
    {
        RZPDFUndoGroup unnamed(*f.document);
        RZPDFImprintArrangement::lockItems(*f.document, {f.red});
    }
    editstest::endOfEvent();
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Lock"));

    // Without grouping by event, the group alone makes the step.
    f.undo->setGroupsByEvent(false);
    {
        // No end of event follows this block, so the step has to be complete when the group goes
        // out of scope.
        RZPDFUndoGroup step(*f.document, QStringLiteral("Two nudges"));
        nudge(f, f.red);
        nudge(f, f.red);
    }
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Two nudges"));
    const QRectF moved = f.red->bounds();
    f.undo->undo();
    // Two nudges of 5 make 10, and the single undo takes back the whole 10.
    EXPECT_EQ(f.red->bounds(), moved.translated(-10, 0));
    // A null document is accepted through the pointer form: building and destroying the group is
    // all that is tried here.
    RZPDFUndoGroup none(nullptr, QStringLiteral("No document"));
}

TEST(UndoSteps, AGestureIsOneStepOnReleaseAndCancelPutsTheObjectsBack)
{
    struct Case {
        const char *name;
        Drag::Kind kind;
        bool commit;
        // Whether a step the gesture needed on the way joins it.
        bool stepOnTheWay;
        // An empty name also selects the checks below: the cancelled cases compare against the
        // starting positions and skip undo and redo.
        QString actionName; // none: no step at all
    };
    const Case cases[] = {
        {"move", Drag::Kind::Move, true, false, QStringLiteral("Move")},
        {"scale", Drag::Kind::Scale, true, false, QStringLiteral("Scale")},
        {"move with a step on the way", Drag::Kind::Move, true, true, QStringLiteral("Move")},
        {"move cancelled", Drag::Kind::Move, false, false, {}},
        {"scale cancelled", Drag::Kind::Scale, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that the undo stack starts empty and the objects
        // stand at their first positions.
        Fixture f;
        ASSERT_TRUE(f.undo && f.red && f.blue);
        const auto red = f.red->controlPoints();
        const auto blue = f.blue->controlPoints();
        const RZPDFImprintList objects{f.red, f.blue};
        {
            // The gesture exists before the lock is made and begin comes after it, so a step made
            // in between can join the gesture's own.
            Drag drag(*f.document, c.kind);
            if (c.stepOnTheWay)
                RZPDFImprintArrangement::lockItems(*f.document, {f.blue});
            drag.begin(objects);
            // Three drag events, each shown at once, nothing recorded.
            for (int event = 1; event <= 3; ++event) {
                if (c.kind == Drag::Kind::Move) {
                    // Moves add up: three events of (10, 5) make (30, 15), taking red from (100,
                    // 100) to (130, 115).
                    drag.moveBy(QPointF(10, 5));
                } else {
                    // Each scale is measured from the start, so the objects are put back first.
                    // The factors 1.5, 2 and 2.5 then end at 2.5, a width of 200; without the
                    // restart they would multiply to 7.5.
                    drag.restart();
                    const QTransform grow = QTransform::fromScale(1 + 0.5 * event, 1);
                    for (const RZPDFImprintPtr &object : objects)
                        object->transform(grow);
                }
                EXPECT_NE(f.red->controlPoints(), red);
            }
            // Dragging adds nothing to undo before the release; only the lock made on the way can
            // be there.
            EXPECT_EQ(f.undo->canUndo(), c.stepOnTheWay);
            if (c.commit)
                drag.commit();
            else
                drag.cancel();
        }
        editstest::endOfEvent();
        if (c.actionName.isEmpty()) {
            EXPECT_EQ(f.red->controlPoints(), red);
            EXPECT_EQ(f.blue->controlPoints(), blue);
            EXPECT_FALSE(f.undo->canUndo());
            continue;
        }
        const auto redAfter = f.red->controlPoints();
        if (c.kind == Drag::Kind::Move) {
            EXPECT_NEAR(f.red->bounds().x(), 130, 0.01);
            EXPECT_NEAR(f.red->bounds().y(), 115, 0.01);
        } else {
            EXPECT_NEAR(f.red->bounds().width(), 80 * 2.5, 0.01);
        }
        EXPECT_EQ(f.undo->undoActionName(), c.actionName);
        f.undo->undo();
        EXPECT_EQ(f.red->controlPoints(), red);
        EXPECT_EQ(f.blue->controlPoints(), blue);
        // In the case with a lock on the way, the one undo must take the lock back along with the
        // move.
        EXPECT_FALSE(f.blue->locked());
        EXPECT_FALSE(f.undo->canUndo());
        f.undo->redo();
        EXPECT_EQ(f.red->controlPoints(), redAfter);
    }
}

TEST(UndoSteps, TypingIsOneStepWhenTheTextChanged)
{
    Fixture f;
    ASSERT_TRUE(f.undo);
    QTextDocument storage(QStringLiteral("Hello there"));
    storage.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&storage, f.page.get());
    box->setRectControlPointsOrigin(QPointF(300, 500), QPointF(500, 530), 0);
    f.page->insertImprint(box, int(f.page->imprints().size()));

    // Begun and left as it was: no step.
    RZPDFTextBoxEdit idle(*f.document, box, QStringLiteral("Typing"));
    EXPECT_FALSE(idle.changed());

    // The edit is made before the text is replaced, since undo has to return to the text the box
    // held at this point.
    RZPDFTextBoxEdit typing(*f.document, box, QStringLiteral("Typing"));
    QTextDocument typed(QStringLiteral("Hello there, world"));
    box->replaceTextStorage(typed);
    // Replacing the text registers nothing by itself; the step comes from the commit.
    EXPECT_FALSE(f.undo->canUndo());
    ASSERT_TRUE(typing.changed());
    typing.commit();
    editstest::endOfEvent();
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Typing"));
    f.undo->undo();
    EXPECT_EQ(box->plainText(), QStringLiteral("Hello there"));
    f.undo->redo();
    EXPECT_EQ(box->plainText(), QStringLiteral("Hello there, world"));

    // One command on the box names its step.
    RZPDFTextBoxEdit::change(*f.document, box, QStringLiteral("Wrap Text"),
                             [](RZPDFTextImprint &text) { text.setWrap(text.wrap() == 1 ? 0 : 1); });
    editstest::endOfEvent();
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Wrap Text"));
    // The command flips wrap between 1 and 0, so the value read after it must differ from the one
    // undo restores.
    const int wrapped = box->wrap();
    f.undo->undo();
    EXPECT_NE(box->wrap(), wrapped);
}

TEST(UndoSteps, EveryPagesPicturesChangeAsOneNamedStep)
{
    Fixture f;
    ASSERT_TRUE(f.undo && f.red);
    // The third picture stands on the second page, so one undo has to reach across pages.
    const RZPDFImprintPtr green = editstest::placePicture(f.document->pageAtIndex(1), Qt::green, QRectF(50, 50, 20, 20));
    ASSERT_TRUE(green);
    // Reads the three positions anew at each call, so the same expression serves before the
    // change, after it and after undo.
    const auto points = [&] { return RZPDFImprintPlacement::positionsOf({f.red, f.blue, green}); };
    const auto before = points();
    const RZPDFImprintList pictures{f.red, f.blue, green};
    int pages = 0;
    RZPDFImageObjectEdit(*f.document).changeEveryPage(
        [&](RZPDFPage &page) {
            ++pages;
            for (const RZPDFImprintPtr &object : page.imprints())
                if (std::find(pictures.begin(), pictures.end(), object) != pictures.end())
                    RZPDFImprintPlacement::nudge(*f.document, {object}, QTransform::fromTranslate(0, 7),
                                                 QStringLiteral("KeyNudgeUp"));
        },
        RZPDFImageObjectEdit::Command::StraightenAndAdjust);
    editstest::endOfEvent();
    EXPECT_EQ(pages, 2);
    EXPECT_NE(points(), before);
    // The name comes from the command passed in, not from the KeyNudgeUp of the nudges made
    // inside.
    EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Straighten and Adjust Image"));
    f.undo->undo();
    EXPECT_EQ(points(), before);
    EXPECT_FALSE(f.undo->canUndo());
}

TEST(UndoSteps, AHighlighterStrokeReplacesTheOneBeforeItAsOneStep)
{
    struct Case {
        const char *name;
        bool replaces;
    };
    const Case cases[] = {{"each stroke its own step", false}, {"the second replaces the first", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.undo);
        const RZPDFImprintList before = f.page->imprints();
        // Builds the expected page list: what was there before, then the strokes in the order they
        // were added.
        const auto with = [&before](const RZPDFImprintList &added) {
            RZPDFImprintList list = before;
            list.insert(list.end(), added.begin(), added.end());
            return list;
        };
        const auto stroke = [&](double width, bool replaces) {
            const QRectF rect(72, 700, width, 12);
            // In a QRectF the bottom is the larger y, here 712, and the top is 700, so the quad
            // begins with the edge at 712.
            const QList<QPointF> quads{rect.bottomLeft(), rect.bottomRight(), rect.topLeft(), rect.topRight()};
            RZPDFImprintPtr markup =
                RZPDFAnnotationMarkup::markupWithRect(rect, quads, QStringLiteral("Highlight"), f.page.get());
            // The new mark is added inside the callback, under its own named group, so that taking
            // away the earlier stroke and adding this one can become one step.
            RZPDFHighlighterStroke::stroke(*f.document, replaces, [&] {
                RZPDFUndoGroup step(*f.document, QStringLiteral("Highlight"));
                RZPDFImprintInsertion::addItems(*f.document, f.page, {markup});
            });
            // Ending the event here keeps two strokes that do not replace each other in separate
            // steps.
            editstest::endOfEvent();
            return markup;
        };
        // The first stroke of a selection replaces nothing, even when asked.
        const RZPDFImprintPtr first = stroke(40, true);
        ASSERT_TRUE(first);
        EXPECT_EQ(f.page->imprints(), with({first}));
        // Starts at the same x but is 80 wide instead of 40, as when a selection grows.
        const RZPDFImprintPtr second = stroke(80, c.replaces);
        ASSERT_TRUE(second);
        const RZPDFImprintList marked = c.replaces ? with({second}) : with({first, second});
        EXPECT_EQ(f.page->imprints(), marked);
        EXPECT_EQ(f.undo->undoActionName(), QStringLiteral("Highlight"));
        // The replaced stroke must not stay behind as something Redo could bring back.
        EXPECT_FALSE(f.undo->canRedo());

        // Undo takes the strokes kept back one at a time, the last first;
        // Redo brings them back, never the one replaced.
        f.undo->undo();
        // With replacement, one undo empties the page of strokes, because the first has no step of
        // its own any more. Without it, only the second goes and the first can still be undone.
        EXPECT_EQ(f.page->imprints(), c.replaces ? before : with({first}));
        EXPECT_EQ(f.undo->canUndo(), !c.replaces);
        while (f.undo->canUndo())
            f.undo->undo();
        EXPECT_EQ(f.page->imprints(), before);
        f.undo->redo();
        // Redo goes in the order the strokes were made: the first one comes back first, or the
        // second when it replaced the first.
        EXPECT_EQ(f.page->imprints(), c.replaces ? with({second}) : with({first}));
        while (f.undo->canRedo())
            f.undo->redo();
        EXPECT_EQ(f.page->imprints(), marked);
    }
}
