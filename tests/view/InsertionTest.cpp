// Inserting and removing page objects with undo (indices, popups, the
// note text a popup takes with it, duplicates moved aside), the creating
// tools' objects and kinds, and the selection pruned when selected
// objects leave the editing page.
#include "ViewTestSupport.h"

#include "editing/RZPDFDocDisplayInsertion.h"
#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"
#include "editing/tools/RZPDFDocDisplayTools.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFLineImprint.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PopupFixture.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplayInputHandler.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QColor>
#include <QTextDocument>

#include <set>

#include <gtest/gtest.h>

using viewtest::ViewWindow;

namespace {

using Insertion = RZPDFDocDisplayInsertion;
using Palette = RZPDFDocDisplayPalette;

// The object tool `state` makes at `origin` on the editing page, dragged to
// `corner`, still off the page.
RZPDFImprintPtr madeBy(RZPDFDocDisplay &view, int state, const QPointF &origin, const QPointF &corner)
{
    // Declared before the tool because the tool is built on it, and locals are destroyed in
    // reverse order. Only the made object leaves the function.
    RZPDFDocDisplayGesture gesture;
    const auto tool = RZPDFDocDisplayTools::creator(view, gesture, state);
    // Null has two sources here: a state without a creating tool, and a tool that declines to make
    // its object, as the note tools do when the document's permissions forbid it. Callers must
    // check before they use the result.
    const RZPDFImprintPtr made = tool ? tool->makeAt(origin) : nullptr;
    // Equal points stand for a click without a drag. The object then keeps the shape makeAt gave
    // it, such as a rectangle of zero size.
    if (made && corner != origin)
        tool->shape(*made, origin, corner);
    return made;
}

// A click: with the corner equal to the origin, the longer form skips the shaping step.
RZPDFImprintPtr madeBy(RZPDFDocDisplay &view, int state, const QPointF &origin)
{
    return madeBy(view, state, origin, origin);
}

// Places five pictures in a row and returns them in the order they were placed, so the indices in
// the tests count from the left. Each is 80 wide and starts 90 after the last (x = 60, 150, 240,
// 330, 420), which leaves gaps of 10 and no two pictures with the same bounds.
RZPDFImprintList placeFive(RZPDFPage *page)
{
    RZPDFImprintList list;
    for (int i = 0; i < 5; ++i)
        list.push_back(viewtest::placePicture(page, QColor(40 * i, 100, 200), QRectF(60 + 90 * i, 100, 80, 80)));
    return list;
}

// Takes back one step. Tests that call it once after a change to several objects thereby also
// check that the change was grouped as a single step.
void undo(RZPDFDocument *document)
{
    document->undoManager()->undo();
}

void redo(RZPDFDocument *document)
{
    document->undoManager()->redo();
}

// The lists hold shared pointers, so comparing them checks the identity and order of the objects
// and not just their number. A restored copy, or the right object at the wrong index, would fail.
TEST(InsertionTest, UndoAndRedoRestoreTheObjectListExactly)
{
    // Each case removes the objects at `remove` and inserts `inserted` new
    // ones, as one step; undo must bring back the very list and redo the
    // changed one.
    struct Case {
        const char *name;
        // Indices into the five placed pictures. -1 stands for a picture that lies on the second
        // page instead of the page being changed.
        std::vector<int> remove;
        int inserted;
    };
    const Case cases[] = {
        {"middle of five", {2}, 0},
        {"first and last", {0, 4}, 0},
        {"two apart, in reverse order", {3, 1}, 0},
        {"one new on top", {}, 1},
        {"replace one by two", {2}, 2},
        {"nothing at all", {}, 0},
        // An object that is not on the page stays off it after undo.
        {"one of the page and one stranger", {1, -1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        viewtest::resetViewPreferences();
        ViewWindow w(viewtest::numberedPages(2));
        RZPDFDocument *document = w.document();
        RZPDFPagePtr page = document->pageAtIndex(0);
        const RZPDFImprintList five = placeFive(page.get());
        // Clears whatever the setup registered, so that canUndo below speaks for the change under
        // test. Even the case that removes and inserts nothing has to leave a step behind.
        document->undoManager()->removeAllActions();
        const RZPDFImprintList before = page->imprints();
        // Moves the view off the page about to change. Without this, the later check for page 0
        // would hold even if the change did not switch pages.
        w.view()->setStartingPageInView(1);

        Insertion::Record record;
        for (int i : c.remove)
            record.remove.push_back(i >= 0 ? five[size_t(i)] : viewtest::placePicture(w.document()->pageAtIndex(1).get(),
                                                                                        Qt::gray, QRectF(0, 0, 9, 9)));
        // The helper puts each new picture on the page, so the loop after this one takes them off
        // again for addRemoveItems to insert. The list to compare with was saved earlier and does
        // not contain them.
        for (int i = 0; i < c.inserted; ++i)
            record.insert.push_back(viewtest::placePicture(page.get(), Qt::black, QRectF(10, 10, 20, 20)));
        for (const RZPDFImprintPtr &imprint : record.insert)
            page->removeImprint(imprint);
        record.page = page;
        Insertion::of(*w.view()).addRemoveItems(record);
        // The change's page became the editing page, its new objects selected.
        EXPECT_EQ(w.view()->startingPageInView(), 0);
        // Where nothing is inserted, this expects an empty selection.
        EXPECT_EQ(w.view()->selection().selection(), record.insert);
        const RZPDFImprintList after = page->imprints();
        // Strangers were not on the page, so removing them must not shrink its list. With {1, -1}
        // the count drops by 2 - 1 = 1; replacing one by two gives -1 + 2, one more than before.
        const size_t strangers = size_t(std::count(c.remove.begin(), c.remove.end(), -1));
        EXPECT_EQ(after.size(), before.size() - (c.remove.size() - strangers) + size_t(c.inserted));
        ASSERT_TRUE(document->undoManager()->canUndo());

        undo(document);
        EXPECT_EQ(page->imprints(), before);
        // Undo selects what it brought back, in the order of the record: {3, 1} stays 3, 1. A
        // stranger does not return to the page, so its case is left out of this check.
        if (!strangers) {
            EXPECT_EQ(w.view()->selection().selection(), record.remove);
        }
        redo(document);
        EXPECT_EQ(page->imprints(), after);
        // A second undo shows that redo registered its own way back and that the indices survive
        // the round trip.
        undo(document);
        EXPECT_EQ(page->imprints(), before);
    }
}

// One record covers both pages, and a single undo has to restore both lists.
TEST(InsertionTest, DeletingOnSeveralPagesUndoesEachAtItsIndex)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocument *document = w.document();
    const RZPDFImprintList first = placeFive(document->pageAtIndex(0).get());
    const RZPDFImprintList second = placeFive(document->pageAtIndex(1).get());
    const RZPDFImprintList before0 = document->pageAtIndex(0)->imprints();
    const RZPDFImprintList before1 = document->pageAtIndex(1)->imprints();
    Insertion::PagesRecord record;
    // The second page names its objects in descending order, 3 before 0. Restoring them has to
    // work by their places on the page and not by their order in the record.
    record.remove = {{document->pageAtIndex(0), {first[1]}}, {document->pageAtIndex(1), {second[3], second[0]}}};
    Insertion::of(*w.view()).addRemoveItemsInPages(record);
    EXPECT_EQ(document->pageAtIndex(0)->imprints().size(), before0.size() - 1);
    EXPECT_EQ(document->pageAtIndex(1)->imprints().size(), before1.size() - 2);
    undo(document);
    EXPECT_EQ(document->pageAtIndex(0)->imprints(), before0);
    EXPECT_EQ(document->pageAtIndex(1)->imprints(), before1);
    redo(document);
    EXPECT_EQ(document->pageAtIndex(1)->imprints().size(), before1.size() - 2);
}

// Returns the first object of that kind in the page's list order, or null if there is none.
RZPDFImprintPtr ofKind(const RZPDFPagePtr &page, RZPDFImprint::Kind kind)
{
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (imprint->kind() == kind)
            return imprint;
    return nullptr;
}

TEST(InsertionTest, AnnotationsComeBackWithTheirPopupsAndNoteText)
{
    // Run once with a note and once with an empty one, since undo must restore either.
    for (const QByteArray &contents : {QByteArray("Remember this"), QByteArray("")}) {
        SCOPED_TRACE(contents.constData());
        viewtest::resetViewPreferences();
        ViewWindow w(ledrintest::squareWithPopup(QString::fromUtf8(contents)));
        RZPDFDocument *document = w.document();
        const RZPDFPagePtr page = document->pageAtIndex(0);
        // One more object on the page, so that the restored list has an order to get wrong beyond
        // the annotation and its popup.
        viewtest::placePicture(page.get(), Qt::blue, QRectF(300, 300, 50, 50));
        const RZPDFImprintPtr square = ofKind(page, RZPDFImprint::Kind::AnnotationShape);
        const auto popup = std::dynamic_pointer_cast<RZPDFAnnotationPopup>(ofKind(page, RZPDFImprint::Kind::AnnotationPopup));
        ASSERT_TRUE(square && popup);
        // Both halves of the test depend on this link: deleting the square finds its popup through
        // it, and deleting the popup finds the text to clear.
        ASSERT_EQ(popup->parent(), square);
        const RZPDFImprintList before = page->imprints();

        // The annotation takes its popup along and brings it back after it.
        Insertion::of(*w.view()).deleteItems({square});
        // -1 means the object is not on the page. Only the square was passed to deleteItems.
        EXPECT_EQ(page->indexOfImprint(popup.get()), -1);
        undo(document);
        EXPECT_EQ(page->imprints(), before);
        EXPECT_EQ(page->indexOfImprint(popup.get()), page->indexOfImprint(square.get()) + 1);

        // The popup alone takes the parent's note text; undo gives it back
        // exactly, empty or not.
        const auto parent = std::dynamic_pointer_cast<RZPDFAnnotation>(square);
        // Starts from the state the undo above restored, so a popup that came back without its
        // parent would fail here.
        Insertion::of(*w.view()).deleteItems({popup});
        // Qt compares a null and an empty string as equal, so either form of "no text" passes.
        EXPECT_EQ(parent->pdfAnnotation()->contents(), QString());
        // Deletion also cuts the link to the parent, so undo has to restore the link as well as
        // the text.
        EXPECT_EQ(popup->parent(), nullptr);
        undo(document);
        EXPECT_EQ(parent->pdfAnnotation()->contents(), QString::fromUtf8(contents));
        EXPECT_EQ(popup->parent(), square);
        EXPECT_EQ(page->imprints(), before);
    }
}

// A new object whose place is taken by an equal one moves 8 right and 8 down, and again while the
// new place is taken too. Page y grows upwards, so down means a smaller y. The first copy goes
// from (100, 100) to (108, 92); the second meets the original, then the first copy, and ends at
// (116, 84).
TEST(InsertionTest, ExactDuplicatesAreMovedAside)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    const RZPDFImprintPtr original = viewtest::placePicture(page.get(), Qt::red, QRectF(100, 100, 50, 50));
    Insertion &insertion = Insertion::of(*w.view());
    for (const QPointF expected : {QPointF(108, 92), QPointF(116, 84)}) {
        // Copied from the original each time, not from the last copy, so every copy starts at
        // (100, 100).
        const RZPDFImprintPtr copy = original->copy();
        insertion.addItems({copy});
        EXPECT_EQ(copy->bounds().topLeft(), expected);
    }
    // A text box moves down by its own height.
    QTextDocument text(QStringLiteral("Hello"));
    const auto box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    box->setRectControlPointsOrigin(QPointF(300, 300), QPointF(400, 330), 0);
    insertion.addItems({box});
    const RZPDFImprintPtr boxCopy = box->copy();
    insertion.addItems({boxCopy});
    // The expected shift is read from the box itself and not from the 30 points it was drawn with,
    // so the check follows the height the box really has.
    EXPECT_NEAR(boxCopy->bounds().top(), box->bounds().top() - box->bounds().height(), 0.01);
    EXPECT_NEAR(boxCopy->bounds().left(), box->bounds().left(), 0.01);
}

// Apart from the line, the objects come from a click without a drag, so the checks show what
// makeAt alone sets up.
TEST(InsertionTest, EachToolMakesItsObject)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    const QPointF p(200, 300);

    const auto rect = std::dynamic_pointer_cast<RZPDFStrokeImprint>(madeBy(*view, Palette::ShapeRectangle, p));
    ASSERT_TRUE(rect);
    // The cast above would also accept a derived class; this demands exactly the plain stroke
    // class.
    EXPECT_EQ(typeid(*rect), typeid(RZPDFStrokeImprint));
    EXPECT_FALSE(rect->isBeingCreated());
    EXPECT_EQ(rect->drawnBounds(), QRectF(p, QSizeF(0, 0)));
    // Five elements make a closed rectangle: the move to the first corner and four sides.
    EXPECT_EQ(rect->bezierPath().elementCount(), 5);
    EXPECT_EQ(rect->color(), QColor(Qt::black));

    const RZPDFImprintPtr line = madeBy(*view, Palette::ShapeLine, p, p + QPointF(50, 20));
    ASSERT_TRUE(line);
    // The line shape is a line annotation.
    EXPECT_EQ(line->kind(), RZPDFImprint::Kind::AnnotationLine);
    // Guards the access to index 1 below, which holds the point the drag ended at, (250, 320).
    ASSERT_EQ(line->nControlPoints(), 2);
    EXPECT_EQ(line->controlPoints()[1], p + QPointF(50, 20));

    const RZPDFImprintPtr scribble = madeBy(*view, Palette::Scribble, p);
    ASSERT_TRUE(std::dynamic_pointer_cast<RZPDFScribbleImprint>(scribble));
    // A scribble is still open after the press, whereas the rectangle above already counts as
    // made.
    EXPECT_TRUE(scribble->isBeingCreated());

    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(madeBy(*view, Palette::TextBox, p));
    ASSERT_TRUE(box);
    EXPECT_GT(box->distanceFromTopToBaselineGuide(), 0);
    // The box is placed so that the baseline of its first line runs through the clicked point: its
    // top lies above the click by the distance from top to baseline.
    EXPECT_NEAR(box->controlPoints()[0].y(), p.y() + box->distanceFromTopToBaselineGuide(), 0.01);
    EXPECT_EQ(box->plainText(), QStringLiteral("Text"));

    // Nothing is on the page until it is finished.
    EXPECT_EQ(w.document()->pageAtIndex(0)->indexOfImprint(box.get()), -1);
}

TEST(InsertionTest, ObjectsMatchTheToolThatMakesThem)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    // A real drag, so the shapes get a size of 50 by 50. The objects stay off the page, which
    // grabs does not mind; only the picture below is placed.
    const auto make = [&](int state) { return madeBy(*view, state, {100, 100}, {150, 150}); };
    const RZPDFImprintPtr stroke = make(Palette::ShapeOval);
    const RZPDFImprintPtr scribble = make(Palette::Scribble);
    const RZPDFImprintPtr line = make(Palette::ShapeLine);
    const RZPDFImprintPtr text = make(Palette::TextBox);
    const RZPDFImprintPtr picture = viewtest::placePicture(page.get(), Qt::red, QRectF(0, 0, 10, 10));
    struct Row {
        const char *name;
        RZPDFImprintPtr imprint;
        // The palette states whose tool may take hold of the object. An object can answer to more
        // tools than the one that made it: the oval stroke answers to 98, 100, 101 and 103, but
        // not to 99.
        std::vector<int> yes;
    };
    const Row rows[] = {
        {"stroke", stroke, {98, 100, 101, 103}},
        {"scribble", scribble, {98, 99, 100, 101, 103}},
        {"line", line, {102}},
        {"text", text, {20}},
        {"picture", picture, {}},
    };
    // The view asks the current tool's handler; Select Objects takes anything.
    const int states[] = {1, 3, 5, 10, 11, 16, 20, 21, 22, 23, 24, 25, 98, 99, 100, 101, 102, 103};
    for (int state : states) {
        // Must come before the call to tool(), which answers for the current state.
        view->toolPalette().setPaletteState(state);
        for (const Row &row : rows) {
            const bool expected = state == 1 || std::find(row.yes.begin(), row.yes.end(), state) != row.yes.end();
            EXPECT_EQ(view->tool().grabs(*row.imprint), expected) << row.name << " for state " << state;
            // The static query speaks for the creating tools alone, so it says no for state 1 even
            // though the view's own handler says yes there. For state 102 and the line both say
            // yes; for 102 and the stroke both say no.
            EXPECT_EQ(RZPDFDocDisplayTools::grabs(*view, state, *row.imprint), expected && state != 1)
                << row.name << " for state " << state;
        }
    }
}

// A document that allows only annotations to be added lets these tools work.
TEST(InsertionTest, TheToolsThatMakeAnnotations)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    const std::set<int> annotating = {Palette::TextBox, Palette::Note, Palette::Comment, Palette::Cloud,
                                      Palette::FileAttachment, Palette::Sound, Palette::Polygon, Palette::Scribble,
                                      Palette::ShapeRectangle, Palette::ShapeOval, Palette::ShapeLine,
                                      Palette::ShapeRoundedRectangle};
    // The state is passed as an argument, so the view's current tool plays no part. States not in
    // the set above must give false, including 1001.
    for (int state : {1, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 24, 25, 26, 27, 98, 99, 100, 101, 102,
                      103, 1001})
        EXPECT_EQ(RZPDFDocDisplayTools::createsAnnotation(*w.view(), state), annotating.count(state) == 1) << state;
}

TEST(InsertionTest, NotesNeedThePermissionToAddAnnotations)
{
    // Encrypts the one-page document with modification forbidden. The assertion on
    // canModifyAnnotations below confirms that it opens with that restriction in force.
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        viewtest::numberedPages(1), QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=none")});
    // An empty result means that no encrypted file was produced. The test then fails instead of
    // passing without having checked anything.
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    viewtest::resetViewPreferences();
    ViewWindow w(restricted);
    ASSERT_FALSE(w.document()->canModifyAnnotations());
    RZPDFDocDisplay *view = w.view();
    // Counts the requests for the owner's permission. It has to live through both loops, because
    // the second one checks that the count stays where the first one left it.
    viewtest::CountingOwnerPrompt prompt;
    int expected = 0;
    for (int state : {Palette::Note, Palette::FileAttachment, Palette::Sound}) {
        // The refused tool yields no object at all, and the next line checks that it asked exactly
        // once.
        EXPECT_FALSE(madeBy(*view, state, {10, 10}));
        EXPECT_EQ(prompt.asked, ++expected) << state;
    }
    // The comment and link tools ask nothing here.
    for (int state : {Palette::Comment, Palette::Cloud, Palette::Link}) {
        // Whether an object results is not checked here, only that no further request was made.
        madeBy(*view, state, {10, 10});
        EXPECT_EQ(prompt.asked, expected) << state;
    }
}

TEST(InsertionTest, SelectedObjectsThatLeaveThePageLeaveTheSelection)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    const RZPDFImprintList five = placeFive(page.get());
    RZPDFDocDisplaySelection &selection = w.view()->selection();
    selection.select({five[0], five[2], five[4]});
    // Removed directly through the page and not through the insertion code, so the selection has
    // to learn of it from the page's own change.
    page->removeImprint(five[2]);
    // The remaining objects keep their order. The parentheses keep the preprocessor from splitting
    // the braced list at its comma.
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{five[0], five[4]}));
    // Removing an object that is not selected leaves the selection alone.
    page->removeImprint(five[1]);
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{five[0], five[4]}));
}

} // namespace

namespace {

// One form field of the given entries on a Letter page.
QByteArray pageWithField(const QByteArray &entries)
{
    std::vector<int> pages;
    int catalog = 0;
    // Fills in the object numbers of the page and the catalog, which the entries appended below
    // need.
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog);
    // The field and its widget share one dictionary, so the same object has to be listed twice:
    // among the page's annotations to be shown, and in the form's field list to count as a field.
    // The rectangle is only a start; the test sets its own.
    const int field = builder.add("<< /Type /Annot /Subtype /Widget " + entries + " /Rect [100 100 140 140] /P "
                                  + QByteArray::number(pages.front()) + " 0 R >>");
    builder.appendEntries(pages.front(), "/Annots [" + QByteArray::number(field) + " 0 R]");
    builder.appendEntries(catalog, "/AcroForm << /Fields [" + QByteArray::number(field) + " 0 R] >>");
    return builder.data();
}

TEST(InsertionTest, NewFormFieldsGetTheirSizesAndLabels)
{
    struct Case {
        const char *name;
        int tool;
        QByteArray entries;
        // The size dragged out with the tool, and after it the size the finished field must have.
        QSizeF drawn;
        QSizeF expected;
        double labelWidth; // 0: no label
    };
    const QByteArray checkBox = "/FT /Btn /T (box)";
    // Check boxes and push buttons are both /Btn fields in PDF; the flag 65536 marks this one as a
    // push button.
    const QByteArray submit = "/FT /Btn /Ff 65536 /T (send) /A << /S /SubmitForm /F (http://127.0.0.1/) >>";
    const QByteArray signature = "/FT /Sig /T (sign)";
    // A check box becomes a square of its shorter side, and the rest of the drawn width goes to
    // the label, less a gap of 4 but at least 80. Drawn 200 by 20: 200 - 20 - 4 = 176. Drawn 100
    // by 20: 76, raised to 80. Submit buttons and signatures drawn too small grow to a standard
    // size, while larger ones stay as drawn.
    const Case cases[] = {
        {"check box drawn wide", Palette::FormCheckBox, checkBox, {100, 20}, {20, 20}, 80},
        {"check box drawn small", Palette::FormCheckBox, checkBox, {10, 10}, {10, 10}, 80},
        {"check box drawn very wide", Palette::FormCheckBox, checkBox, {200, 20}, {20, 20}, 176},
        {"submit button by a click", Palette::FormSubmit, submit, {16, 16}, {64, 24}, 0},
        {"submit button drawn", Palette::FormSubmit, submit, {100, 30}, {100, 30}, 0},
        {"signature drawn small", Palette::FormSignature, signature, {50, 20}, {120, 36}, 0},
        {"signature drawn big", Palette::FormSignature, signature, {200, 50}, {200, 50}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        viewtest::resetViewPreferences();
        ViewWindow w(pageWithField(c.entries));
        const RZPDFPagePtr page = w.document()->pageAtIndex(0);
        // The field must be the only object, since front() is taken as the field and the counts
        // below start from an empty page.
        ASSERT_EQ(page->imprints().size(), 1u);
        // The field as its tool would hand it over: off the page, drawn.
        const RZPDFImprintPtr field = page->imprints().front();
        page->removeImprint(field);
        field->setRectControlPointsOrigin(QPointF(100, 300), QPointF(100, 300) + QPointF(c.drawn.width(), c.drawn.height()), 0);
        // Forgets the setup, so that the single undo at the end can only take back what finish
        // did.
        w.document()->undoManager()->removeAllActions();

        RZPDFDocDisplayGesture gesture;
        // The tool is a temporary that lasts for this statement, while the gesture it uses
        // outlives it.
        RZPDFDocDisplayTools::creator(*w.view(), gesture, c.tool)->finish(field, false, false);
        EXPECT_NEAR(field->width(), c.expected.width(), 0.01);
        EXPECT_NEAR(field->height(), c.expected.height(), 0.01);
        const RZPDFImprintList onPage = page->imprints();
        // Stops here on a wrong count, since back() is the label only when there are two objects.
        ASSERT_EQ(onPage.size(), c.labelWidth > 0 ? 2u : 1u);
        EXPECT_EQ(onPage.front(), field);
        if (c.labelWidth > 0) {
            const RZPDFImprintPtr label = onPage.back();
            EXPECT_EQ(label->kind(), RZPDFImprint::Kind::Text);
            EXPECT_NEAR(label->drawnBounds().left(), field->drawnBounds().right() + 4, 0.01);
            EXPECT_NEAR(label->drawnBounds().width(), c.labelWidth, 0.01);
        }
        // The field and its label are one step.
        undo(w.document());
        // The page was empty before finish, so one undo must take away the label along with the
        // field.
        EXPECT_TRUE(page->imprints().empty());
    }
}

} // namespace

namespace {

TEST(InsertionTest, AddingHandsTheToolBackUnlessTheBarIsLocked)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    RZPDFDocDisplay *view = w.view();
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    Insertion &insertion = Insertion::of(*view);
    // Makes a picture that is not on the page, ready to be added. Each call uses another x, so
    // none counts as a duplicate and gets moved aside.
    const auto fresh = [&](double x) {
        const RZPDFImprintPtr picture = viewtest::placePicture(page.get(), Qt::red, QRectF(x, 100, 40, 40));
        page->removeImprint(picture);
        return picture;
    };
    viewtest::Recorder toolChanged(RZPDFDocDisplayToolChangedNotification, view);
    view->toolPalette().setPaletteState(Palette::ShapeRectangle);
    // Drops what choosing the tool itself announced, so that the counts below belong to addItems.
    toolChanged.clear();

    // Locked on the tool: nothing is announced, the new object is selected.
    view->toolPalette().setEditingBarLockedTool(Palette::ShapeRectangle);
    const RZPDFImprintPtr first = fresh(100);
    insertion.addItems({first});
    EXPECT_EQ(toolChanged.count(), 0);
    EXPECT_EQ(view->selection().selection(), RZPDFImprintList{first});
    // Unlocked: the palettes hear of the return to selecting.
    view->toolPalette().setEditingBarLockedTool(0);
    insertion.addItems({fresh(200)});
    // The locked case added nothing to the count, so this one announcement comes from the second
    // insertion. The assertion also guards last() below.
    ASSERT_EQ(toolChanged.count(), 1);
    EXPECT_EQ(toolChanged.last().value(QStringLiteral("menuStateOnly")).toUInt(), 1u);
    // With the highlighter nothing new is selected.
    view->toolPalette().setPaletteState(Palette::HighlightText);
    insertion.addItems({fresh(300)});
    // Wholly empty, not just without the new picture: anything selected by the earlier steps must
    // be gone too.
    EXPECT_TRUE(view->selection().selection().empty());
}

} // namespace
