// The page selection as a value: selecting, toggling, gaps and Shift-extension.
#include "sidebars/thumbnails/RZPageSelection.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <vector>

namespace {

// Goes through selectedIndexes, so the result is what the selection shows: a toggle range that is
// laid over it but not yet stored is already counted in.
std::vector<int> pagesOf(const RZPageSelection &s)
{
    return s.selectedIndexes();
}

// Both ends are included: run(2, 9) holds eight numbers. A start above the end gives an empty
// vector.
std::vector<int> run(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; ++i)
        out.push_back(i);
    return out;
}

// A new selection and one emptied after use answer alike: nothing from
// before is left to act on.
TEST(PageSelection, NewAndEmptiedSelectionsHaveNothing)
{
    RZPageSelection used;
    used.select(3, 4);
    used.selectGapAfter(8);
    // A select of length zero is the way to empty a selection; it has to drop the gap set just
    // before as well as the pages.
    used.select(0, 0);
    const RZPageSelection fresh;
    // The cast gives both list elements one type. A braced list of a const and a non-const pointer
    // would not deduce.
    for (const RZPageSelection *s : {&fresh, static_cast<const RZPageSelection *>(&used)}) {
        EXPECT_EQ(s->firstPageSelected(), -1);
        EXPECT_EQ(s->lastPageSelected(), -1);
        EXPECT_EQ(s->numberOfPagesSelected(), 0);
        EXPECT_EQ(s->selectionInsertionPoint(), RZPageSelection::noInsertionPoint);
        EXPECT_FALSE(s->selectsPageInRange(0, 20));
    }
}

TEST(PageSelection, SelectGrowsAndReplaces)
{
    RZPageSelection s;
    // The flags reach exactly to the end of the range: 40 + 2 = 42 entries.
    s.select(40, 2);
    EXPECT_EQ(s.pagesSelected().size(), 42);
    EXPECT_EQ(pagesOf(s), (std::vector<int>{40, 41}));
    // Page 45 lies past those 42 entries and has to read as not selected.
    EXPECT_FALSE(s.selectsPage(45));

    s.select(3, 1);
    s.selectGapAfter(7);
    s.overlayToggleSelect(1, 2);
    // Pages, gap and toggle range are all set at this point, and one empty select must clear the
    // three together.
    s.select(5, 0);
    EXPECT_TRUE(pagesOf(s).empty());
    EXPECT_FALSE(s.hasGapSelection());
    EXPECT_FALSE(s.hasOverlayToggleSelection());
}

// Ranges from outside (a negative start, a length far beyond any document)
// used to be read as huge unsigned sizes and allocated.
TEST(PageSelection, AbsurdRangesAllocateNothing)
{
    RZPageSelection s;
    // The range covers pages -3 to 1. It is refused whole, not clipped, so pages 0 and 1 stay
    // unselected too.
    s.select(-3, 5);
    EXPECT_TRUE(pagesOf(s).empty());
    s.toggleSelect(-1, 4);
    EXPECT_TRUE(pagesOf(s).empty());
    s.setPageCountLimit(10);
    // The length is cut to the limit of 10 set above, which leaves pages 2 to 9.
    s.select(2, qint64(1) << 60);
    EXPECT_EQ(pagesOf(s), run(2, 9));
    EXPECT_EQ(s.pagesSelected().size(), 30); // never shrinks, never grows past the limit
    // Start plus length is 2^63, one more than a qint64 holds, so the range must be turned down
    // without relying on that sum.
    s.toggleSelect(qint64(1) << 62, qint64(1) << 62);
    EXPECT_EQ(pagesOf(s), run(2, 9));
    RZPageSelection unbounded;
    unbounded.select(qint64(1) << 40, 2);
    EXPECT_LE(unbounded.pagesSelected().size(), RZPageSelection::defaultPageCountLimit);
}

TEST(PageSelection, OverlayShowsInvertedUntilStored)
{
    RZPageSelection s;
    s.select(2, 3);
    // Pages 2 to 4 are stored and 3 to 5 lie over them: 3 and 4 turn off, 5 turns on, and 2 and 5
    // remain.
    s.overlayToggleSelect(3, 3);
    EXPECT_TRUE(s.selectsPage(2));
    EXPECT_FALSE(s.selectsPage(3));
    EXPECT_FALSE(s.selectsPage(4));
    EXPECT_TRUE(s.selectsPage(5));
    EXPECT_EQ(s.numberOfPagesSelected(), 2);
    s.storeOverlayToggleSelect();
    EXPECT_EQ(pagesOf(s), (std::vector<int>{2, 5}));
    // Storing uses the toggle range up. Applied a second time to {2, 5}, it would give {2, 3, 4}.
    s.storeOverlayToggleSelect();
    EXPECT_EQ(pagesOf(s), (std::vector<int>{2, 5}));

    // clear keeps a shown toggle range: its pages read as selected.
    RZPageSelection t;
    t.overlayToggleSelect(1, 2);
    t.clear();
    EXPECT_EQ(pagesOf(t), (std::vector<int>{1, 2}));
}

// One row of the Shift table. The hit is a location and a kind: {7, 1} is page 7, {7, 2} the gap
// after it, and {-1, 2} the gap before page 0. The last field tells whether a gap is still
// selected afterwards.
struct ShiftCase {
    const char *name;
    std::function<void(RZPageSelection &)> start;
    RZSignedRange hit;
    std::vector<int> pages;
    bool gap;
};

TEST(PageSelection, ShiftExtensionTable)
{
    // Selecting a gap leaves selected pages in place, so the pages are cleared first to start from
    // the gap alone.
    const auto gapAfter4 = [](RZPageSelection &s) { s.clear(); s.selectGapAfter(4); };
    const std::vector<ShiftCase> cases = {
        {"page 3 to page 7", [](RZPageSelection &s) { s.select(3, 1); }, {7, 1}, run(3, 7), false},
        {"3-7 back to page 1", [](RZPageSelection &s) { s.select(3, 5); }, {1, 1}, run(1, 7), false},
        {"1-7 to gap after 0", [](RZPageSelection &s) { s.select(1, 7); }, {0, 2}, run(1, 7), false},
        {"1-7 to gap before 0", [](RZPageSelection &s) { s.select(1, 7); }, {-1, 2}, run(0, 7), false},
        {"2-6 shrinks to page 4", [](RZPageSelection &s) { s.select(2, 5); }, {4, 1}, run(2, 4), false},
        {"gap 4 to page 2", gapAfter4, {2, 1}, run(2, 4), false},
        {"gap 4 to page 6", gapAfter4, {6, 1}, run(5, 6), false},
        {"gap 4 to gap 1", gapAfter4, {1, 2}, run(2, 4), false},
        {"gap 4 to gap 7", gapAfter4, {7, 2}, run(5, 7), false},
        {"gap 4 to gap 4", gapAfter4, {4, 2}, {}, true},
        {"nothing to gap 6", [](RZPageSelection &) {}, {6, 2}, {}, true},
        {"nothing to page 6", [](RZPageSelection &) {}, {6, 1}, {6}, false},
    };
    for (const ShiftCase &c : cases) {
        RZPageSelection s;
        c.start(s);
        // A gap after 4 lies between pages 4 and 5, so extending back from it takes 4 along and
        // extending forward begins at 5.
        s.shiftSelectTo(c.hit);
        EXPECT_EQ(pagesOf(s), c.pages) << c.name;
        EXPECT_EQ(s.hasGapSelection(), c.gap) << c.name;
    }
    RZPageSelection toggled;
    toggled.select(2, 1);
    toggled.overlayToggleSelect(5, 1);
    toggled.shiftSelectTo({3, 1});
    EXPECT_FALSE(toggled.hasOverlayToggleSelection());
}

TEST(PageSelection, InsertionPointAndCopies)
{
    RZPageSelection s;
    s.selectGapAfter(4);
    EXPECT_EQ(s.selectionInsertionPoint(), 5);
    s.select(1, 2);
    // Pages 1 and 2 stay selected under the gap, but the gap decides the insertion point: 4 + 1 =
    // 5.
    s.selectGapAfter(4);
    EXPECT_EQ(s.selectionInsertionPoint(), 5);
    s.setDragHighlightLocation(3);
    // A copy takes the pages and leaves the gap and the drag highlight behind, so its insertion
    // point falls back to its first page, 1.
    const RZPageSelection copy = s;
    EXPECT_FALSE(copy.hasGapSelection());
    EXPECT_FALSE(copy.hasDragHighlightLocation());
    EXPECT_EQ(copy.selectionInsertionPoint(), 1);
    s.select(1, 2);
    EXPECT_EQ(s.selectionInsertionPoint(), 1);
    // Clearing lowers the flag but keeps the number, so a caller has to ask
    // hasDragHighlightLocation before using the location.
    s.clearDragHighlightLocation();
    EXPECT_FALSE(s.hasDragHighlightLocation());
    EXPECT_EQ(s.dragHighlightLocation(), 3);
}

TEST(PageSelection, ArrayFilters)
{
    const std::vector<QString> array = {"a", "b", "c", "d", "e"};
    RZPageSelection s;
    s.select(1, 1);
    s.toggleSelect(3, 1);
    EXPECT_EQ(s.arrayWithoutElementsAtSelectedIndicesIn(array), (std::vector<QString>{"a", "c", "e"}));
    EXPECT_EQ(s.arrayWithElementsAtSelectedIndicesIn(array), (std::vector<QString>{"b", "d"}));
}

} // namespace
