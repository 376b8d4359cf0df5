// The view's object selection: click selection with and without toggling,
// the selection notification, permissions, queries, the selection
// rectangle, text-selection questions, grid snapping and range arithmetic.
#include "ViewTestSupport.h"

#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QColor>

#include <array>

#include <gtest/gtest.h>

using viewtest::ViewWindow;

namespace {

using Sel = RZPDFDocDisplaySelection;

// A page with three pictures: A and B side by side, C over A's upper right
// corner (C is topmost there).
struct Pictures {
    RZPDFImprintPtr a, b, c;
};

Pictures placeThree(RZPDFDocument *document)
{
    RZPDFPage *page = document->pageAtIndex(0).get();
    // The braces evaluate left to right, so the pictures are placed in the order a, b, c. That
    // puts c on top, and the expected lists of the tests below rely on this order.
    return {viewtest::placePicture(page, Qt::red, QRectF(100, 100, 100, 100)),
            viewtest::placePicture(page, Qt::green, QRectF(300, 100, 100, 100)),
            viewtest::placePicture(page, Qt::blue, QRectF(150, 150, 100, 100))};
}

// Letter pages with the given annotations (dictionary entries without
// /Type and /Rect, and the rectangle) on the first page.
QByteArray pageWithAnnotations(const std::vector<std::pair<QByteArray, QByteArray>> &annotations)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(1, &pages);
    QByteArray refs;
    for (const auto &[entries, rect] : annotations) {
        // The builder returns the new object's number, from which the page's indirect reference "n
        // 0 R" is made.
        const int n = builder.add("<< /Type /Annot " + entries + " /Rect " + rect + " >>");
        refs += QByteArray::number(n) + " 0 R ";
    }
    // The references keep the order of the argument. QueriesAboutTheSelectedObjects depends on
    // that when it picks its stamps by index.
    builder.appendEntries(pages.front(), "/Annots [" + refs + "]");
    return builder.data();
}

RZPDFImprintPtr objectOfKind(RZPDFPage *page, RZPDFImprint::Kind kind)
{
    // Gives the first match in page order, or null if there is none. Where a page has several
    // objects of one kind, the later ones can't be reached this way.
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (imprint->kind() == kind)
            return imprint;
    return nullptr;
}

TEST(SelectionTest, ClickSelectionWithAndWithoutToggling)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    const Pictures p = placeThree(w.document());
    RZPDFDocDisplay *view = w.view();
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    Sel &selection = view->selection();
    viewtest::Recorder changed(RZPDFDocDisplaySelectionChangedNotification, view);

    // The steps form one sequence: each starts from the selection that the step before it left, so
    // adding or moving a step changes what the following ones must expect.
    struct Step {
        const char *what;
        QPointF point;
        bool toggle;
        RZPDFImprintList expected;
        // The expected result of selectItemAt. It is true when the click lands on an object that
        // is selected afterwards, and false for empty space, for an object just removed by
        // toggling and for a handle.
        bool mayDrag;
    };
    // Outside all three pictures, which reach no further than x 400 and y 250.
    const QPointF empty(500, 500);
    // C's corner handle at (250, 250).
    const std::vector<Step> steps = {
        {"click A", {120, 120}, false, {p.a}, true},
        {"click A again", {120, 120}, false, {p.a}, true},
        {"shift-click B adds it", {350, 150}, true, {p.a, p.b}, true},
        {"plain click on a member keeps all", {120, 120}, false, {p.a, p.b}, true},
        {"shift-click A removes it", {120, 120}, true, {p.b}, false},
        {"shift-click on empty space changes nothing", empty, true, {p.b}, false},
        {"the topmost of overlapping objects", {175, 175}, false, {p.c}, true},
        {"a handle keeps the selection even with shift", {250, 250}, true, {p.c}, false},
        {"click on empty space deselects", empty, false, {}, false},
        {"shift-click with nothing selected selects", {120, 120}, true, {p.a}, true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(selection.selectItemAt(step.point, step.toggle), step.mayDrag);
        EXPECT_EQ(selection.selection(), step.expected);
    }
    // The handle click named the object to scale.
    selection.select({p.c});
    // C covers 150 to 250 both ways, so this point is its upper right corner. The click returns
    // false although C stays selected, because it takes hold of the handle and not of the object.
    EXPECT_FALSE(selection.selectItemAt({250, 250}, false));
    EXPECT_EQ(selection.controlPointItem(), p.c);
    EXPECT_EQ(selection.controlPointIndex(), -1);

    // The announcement carries the selection in order.
    selection.select({p.b, p.a});
    const QVariantList announced = changed.last().value(QStringLiteral("selection")).toList();
    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0].value<RZPDFImprintPtr>(), p.b);
    EXPECT_EQ(announced[1].value<RZPDFImprintPtr>(), p.a);
    const int before = changed.count();
    // Replaces the selection like select, but sends no notification.
    selection.selectNoChange({p.c});
    EXPECT_EQ(changed.count(), before);
    EXPECT_EQ(selection.selection(), RZPDFImprintList{p.c});
}

TEST(SelectionTest, SelectAfterTheDocumentIsGoneAnnouncesNothing)
{
    auto document = viewtest::openDocument(viewtest::numberedPages(1));
    ASSERT_TRUE(document);
    const Pictures p = placeThree(document.get());
    RZPDFDocDisplay view(QRectF(0, 0, 400, 400), document.get());
    viewtest::Recorder changed(RZPDFDocDisplaySelectionChangedNotification, &view);
    view.selection().select({p.a});
    EXPECT_EQ(changed.count(), 1);
    // The document goes before the view here, the reverse of the order in which the locals would
    // be destroyed. The view must stay usable without it.
    document.reset();
    // The new selection is still stored; only the announcement is left out, so the count stays at
    // 1.
    view.selection().select({p.b});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(view.selection().selection(), RZPDFImprintList{p.b});
}

TEST(SelectionTest, OnlyAnnotationsWhenOnlyAnnotationsMayChange)
{
    const QByteArray plain = pageWithAnnotations({{"/Subtype /Square /C [1 0 0]", "[400 400 500 500]"}});
    // With this qpdf option annotations may be changed but page content may not. The two
    // assertions on the opened document confirm it before anything is clicked.
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        plain, QString(), QStringLiteral("owner"), 256, true, {QStringLiteral("--modify=annotate")});
    // An empty result makes the test fail instead of being skipped.
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    viewtest::resetViewPreferences();
    ViewWindow w(restricted);
    ASSERT_TRUE(w.document());
    ASSERT_FALSE(w.document()->canModify());
    ASSERT_TRUE(w.document()->canModifyAnnotations());
    RZPDFPage *page = w.document()->pageAtIndex(0).get();
    const RZPDFImprintPtr picture = viewtest::placePicture(page, Qt::red, QRectF(100, 100, 100, 100));
    // The picture must really be on the page, or the refused click below would prove nothing.
    ASSERT_TRUE(picture);
    Sel &selection = w.view()->selection();
    EXPECT_FALSE(selection.selectItemAt({150, 150}, false));
    EXPECT_TRUE(selection.selection().empty());
    EXPECT_TRUE(selection.selectItemAt({450, 450}, false));
    ASSERT_EQ(selection.selection().size(), 1u);
    EXPECT_EQ(selection.selection().front()->kind(), RZPDFImprint::Kind::AnnotationShape);
    // Nor may the selection rectangle take anything.
    selection.setSelectionRect(QRectF(0, 0, 600, 600));
    // The rectangle encloses the picture and also the square at 400 to 500, which a click was
    // allowed to select. Even that annotation is left out.
    EXPECT_TRUE(selection.itemsSelectedBySelectionRect().empty());
}

TEST(SelectionTest, QueriesAboutTheSelectedObjects)
{
    viewtest::resetViewPreferences();
    ViewWindow w(pageWithAnnotations({
        {"/Subtype /Stamp /Name /Approved /Subj (Highlight)", "[100 600 200 650]"},
        {"/Subtype /Stamp /Name /Approved /T (Highlight)", "[100 500 200 550]"},
        {"/Subtype /Stamp /Name /Approved", "[300 600 400 650]"},
        {"/Subtype /FreeText /DA (/Helv 12 Tf 0 g) /Contents (Free text)", "[300 500 400 550]"},
        {"/Subtype /Highlight /QuadPoints [100 450 150 450 100 400 150 400]", "[100 400 150 450]"},
        {"/Subtype /Square /C [1 0 0]", "[300 300 400 400]"},
    }));
    RZPDFDocDisplay *view = w.view();
    RZPDFPage *page = w.document()->pageAtIndex(0).get();
    const RZPDFImprintList all = page->imprints();
    ASSERT_GE(all.size(), 6u);
    // Three objects share the stamp kind, so they are told apart by their position, which follows
    // the order of the annotations above.
    const RZPDFImprintPtr highlightStampBySubject = all[0], highlightStampByTitle = all[1], stamp = all[2];
    const RZPDFImprintPtr freeText = objectOfKind(page, RZPDFImprint::Kind::AnnotationFreeText);
    const RZPDFImprintPtr markup = objectOfKind(page, RZPDFImprint::Kind::AnnotationMarkup);
    const RZPDFImprintPtr square = objectOfKind(page, RZPDFImprint::Kind::AnnotationShape);
    ASSERT_TRUE(freeText && markup && square);
    // Placed after the list was copied, so it can't shift the indices used above.
    const RZPDFImprintPtr picture = viewtest::placePicture(page, Qt::red, QRectF(400, 100, 50, 50));
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    Sel &selection = view->selection();

    struct Case {
        const char *what;
        RZPDFImprintList selected;
        // Copying needs the select-objects tool and at least one object that is neither text
        // markup nor a stamp marked Highlight in its subject or title. One such object is enough:
        // adding the free text makes the selection with the Highlight stamp copyable.
        bool copyable;
        bool singleImage;
        bool singleText;
        bool singleStamp;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, false, false, false, false},
        {"a Highlight stamp by subject", {highlightStampBySubject}, false, false, false, true},
        {"a Highlight stamp by title", {highlightStampByTitle}, false, false, false, true},
        {"a Highlight stamp with a text object", {highlightStampBySubject, freeText}, true, false, false, false},
        {"another stamp", {stamp}, true, false, false, true},
        {"text markup", {markup}, false, false, false, false},
        {"a picture", {picture}, true, true, false, false},
        {"a shape is no image", {square}, true, false, false, false},
        {"a text object", {freeText}, true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        selection.select(c.selected);
        EXPECT_EQ(selection.hasCopyableSelection(), c.copyable);
        EXPECT_EQ(selection.hasSingleImageSelected(), c.singleImage);
        EXPECT_EQ(selection.hasSingleTextItemSelected(), c.singleText);
        EXPECT_EQ(selection.hasSingleStampSelected(), c.singleStamp);
    }
    // With the select-text tool nothing is copyable as objects.
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectTextAndFillForms);
    // Selected again under the new tool, so that the false answer comes from the tool and not from
    // an empty selection.
    selection.select({picture});
    EXPECT_FALSE(selection.hasCopyableSelection());
    EXPECT_FALSE(selection.hasAtLeastOneTextItemSelected());
    selection.select({picture, freeText});
    // Unlike the copy question, this one is answered the same way with the select-text tool
    // active.
    EXPECT_TRUE(selection.hasAtLeastOneTextItemSelected());

    // Bounds and centre.
    selection.selectNone();
    EXPECT_EQ(selection.selectionBoundsRectangle(), QRectF());
    EXPECT_EQ(selection.centerPointOfSelection(), QPointF(0, 0));
    // With nothing selected this is true, whatever the name suggests. The picture together with a
    // shape gives false further down.
    EXPECT_TRUE(selection.hasSingleImageSelectedOrContainsImages());
    selection.select({picture, square});
    // The union of the picture, x 400 to 450 and y 100 to 150, and the square, 300 to 400 both
    // ways: x 300 to 450 and y 100 to 400, so 150 wide and 300 high.
    EXPECT_EQ(selection.selectionBoundsRectanglePrecise(), QRectF(300, 100, 150, 300));
    // The other rectangle may be larger than the precise one, so only containment is checked.
    EXPECT_TRUE(selection.selectionBoundsRectangle().contains(QRectF(300, 100, 150, 300)));
    EXPECT_FALSE(selection.hasSingleImageSelectedOrContainsImages());
}

TEST(SelectionTest, SelectionRectangleAddsAndToggles)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(1));
    const Pictures p = placeThree(w.document());
    Sel &selection = w.view()->selection();
    selection.select({p.a, p.b});
    // Over A and C, not B.
    selection.setSelectionRect(QRectF(90, 90, 170, 170));
    selection.setDoToggle(false);
    // Objects under the rectangle come first, in page order, followed by those selected before
    // that it doesn't touch.
    EXPECT_EQ(selection.itemsSelectedBySelectionRect(), (RZPDFImprintList{p.a, p.c, p.b}));
    selection.setDoToggle(true);
    // A was selected and is hit, so it drops out; C is hit and joins; B isn't touched and stays.
    // The query leaves the selection itself alone: had the first call stored its result, C would
    // now be removed as well.
    EXPECT_EQ(selection.itemsSelectedBySelectionRect(), (RZPDFImprintList{p.c, p.b}));
}

TEST(SelectionTest, SelectAllByTool)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::pdfWithPages({{QSizeF(612, 792), 0, {},
                                           ledrintest::PdfFixtureBuilder::textOp(QStringLiteral("Hello"), 72, 700)},
                                          {QSizeF(612, 792), 0, {}, {}}}));
    const Pictures p = placeThree(w.document());
    // Select all passes over locked objects, so B is missing from the result.
    p.b->setLocked(true);
    RZPDFDocDisplay *view = w.view();
    Sel &selection = view->selection();
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectObjects);
    selection.selectAll(nullptr);
    EXPECT_EQ(selection.selection(), (RZPDFImprintList{p.a, p.c}));

    // All text, but the last page has none: no text selection.
    view->toolPalette().setPaletteState(RZPDFDocDisplayPalette::SelectTextAndFillForms);
    selection.selectAll(nullptr);
    EXPECT_EQ(view->selection().textRange().startPage, 0);
    EXPECT_EQ(view->selection().textRange().endPage, 1);
    // The end character is unset because the last page has no text. That alone makes
    // hasTextSelection false, although both pages of the range are set.
    EXPECT_EQ(view->selection().textRange().endChar, -1);
    EXPECT_FALSE(selection.hasTextSelection());
}

TEST(SelectionTest, WhatCountsAsATextSelection)
{
    viewtest::resetViewPreferences();
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    Sel &selection = view->selection();
    RZPDFDocDisplayPalette &palette = view->toolPalette();
    struct Case {
        const char *what;
        int tool;
        // Start page, start character, end page and end character, with -1 for unset.
        std::array<int, 4> text;
        Sel::RectCharSelection rect;
        bool any;
        // The view stays on page 0, so a selection on page 1 counts as a text selection but not as
        // one on the current page.
        bool onCurrentPage;
    };
    const std::vector<Case> cases = {
        {"end page unset still counts", 3, {0, 0, -1, 5}, {}, true, true},
        {"not with the select-objects tool", 1, {0, 0, -1, 5}, {}, false, false},
        {"with the highlighter", 5, {0, 0, 0, 5}, {}, true, true},
        {"start character unset", 3, {0, -1, 0, 5}, {}, false, false},
        {"on another page", 3, {1, 0, 1, 5}, {}, true, false},
        {"a rectangle of zero size", 3, {-1, -1, -1, -1}, {0, QRectF(10, 10, 0, 0)}, false, false},
        {"a rectangle", 3, {-1, -1, -1, -1}, {0, QRectF(10, 10, 20, 5)}, true, true},
        {"a rectangle on another page", 3, {-1, -1, -1, -1}, {1, QRectF(10, 10, 20, 5)}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tool comes first because switching to select-objects drops the text range. Set
        // afterwards, the range is there in the second case too, and the false answer comes from
        // the tool check.
        palette.setPaletteState(c.tool);
        view->selection().setTextRange({c.text[0], c.text[1], c.text[2], c.text[3]});
        // Both kinds of selection are set in each case, even when empty, so nothing is carried
        // over from the case before.
        selection.setRectCharSelection(c.rect);
        EXPECT_EQ(selection.hasTextSelection(), c.any);
        EXPECT_EQ(selection.hasTextSelectionOnCurrentPage(), c.onCurrentPage);
    }
    selection.selectNoneText();
    EXPECT_EQ(view->selection().textRange().startPage, -1);
    EXPECT_EQ(selection.rectCharSelection().page, -1);
}

TEST(SelectionTest, GridSnap)
{
    struct Case {
        QPointF point;
        float spacing;
        QPointF snapped;
    };
    // Each coordinate goes to the nearest multiple of the spacing, with halves rounded up: at 18,
    // 8.9 gives 0 and 9 gives 18. A spacing of 0 or below acts like 18, so 10 and 26 both become
    // 18. Results below zero are raised to 0, as with -10 at a spacing of 10.
    for (const Case &c : {Case{{10, 26}, 18, {18, 18}}, Case{{8.9, 9}, 18, {0, 18}}, Case{{10, 26}, 0, {18, 18}},
                          Case{{10, 26}, -5, {18, 18}}, Case{{-10, 4}, 10, {0, 0}}, Case{{26, 74}, 50, {50, 50}}}) {
        SCOPED_TRACE(c.spacing);
        EXPECT_EQ(Sel::gridSnap(c.point, c.spacing), c.snapped);
    }
}

TEST(SelectionTest, RangeOfASelectionBetweenTwoPositions)
{
    struct Case {
        // A position and its kind, written a, ka for the start and b, kb for the end in the
        // formulas below.
        Sel::RangePosition start, end;
        Sel::Range range;
    };
    // The bounds are inclusive, so the length is last - first + 1. For {4, 0} and {7, 2} the first
    // is min(4, 8) = 4 and the last max(7, 3) = 7, giving length 4. For {4, 3} and {2, 0} they are
    // min(5, 2) = 2 and max(1, 5) = 5, again 4. Two zero positions give 0 to -1, which is an empty
    // range.
    const std::vector<Case> cases = {
        {{5, 1}, {2, 1}, {2, 4}},  // both kind 1: min to max inclusive
        {{2, 2}, {5, 2}, {3, 3}},  // both kind 2: after the smaller
        {{-3, 2}, {-1, 2}, {0, 0}},
        {{4, 0}, {7, 2}, {4, 4}},  // end kind 2: max(0, min(a, b + 1)) to max(b, a + ka - 1)
        {{4, 3}, {2, 0}, {2, 4}},  // otherwise: max(0, min(a + 1, b)) to max(b + kb - 1, a + ka - 2)
        {{0, 0}, {0, 0}, {0, 0}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Sel::Range r = Sel::computeRangeForSelectionRangeStart(cases[i].start, cases[i].end);
        EXPECT_EQ(r.location, cases[i].range.location);
        EXPECT_EQ(r.length, cases[i].range.length);
    }
}

} // namespace
