/*
 * Checks the library's ready-made contents: four drawn shapes with their icons, and proofreading
 * marks taken from SVG groups. Path texts and SVG lines both end up as stroke objects moved to the
 * origin, which pathBounds() measures. Marks lie in one flat list, three to a row, and the icons
 * and row tool tips have to stay in step with it. The last test reads the marks a fresh object
 * brings along, without an importer of its own.
 */
#include "geometry/RZPathText.h"
#include "geometry/svg/RZSVGImporter.h"
#include "library/RZLibraryBuiltins.h"
#include "model/imprints/RZPDFStrokeImprint.h"

#include <gtest/gtest.h>

namespace {

// The 0 leaves the line's thickness out: a square stroked 1 wide still measures exactly 72 x 72.
QRectF pathBounds(const RZPDFStrokeImprint &stroke) { return RZPathText::boundsForPaths(stroke.bezierPaths(), 0); }

TEST(RZLibraryBuiltins, FourShapesInOrderWithIconsOfEvenWeight)
{
    RZLibraryBuiltins builtins;
    const RZPDFImprintList &shapes = builtins.builtinsLibrary();
    ASSERT_EQ(shapes.size(), 4u);
    std::vector<int> elements;
    for (const RZPDFImprintPtr &shape : shapes) {
        const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(shape);
        ASSERT_TRUE(stroke);
        EXPECT_EQ(pathBounds(*stroke), QRectF(0, 0, 72, 72));
        EXPECT_EQ(stroke->color(), QColor(Qt::black));
        EXPECT_EQ(stroke->strokeWidthF(), 1.0f);
        EXPECT_FALSE(stroke->fillColor().isValid());
        elements.push_back(stroke->bezierPath().elementCount());
    }
    // Square (closed, 5), oval (curves), line (2), rounded square.
    EXPECT_EQ(elements[0], 5);
    EXPECT_EQ(elements[2], 2);
    EXPECT_GT(elements[1], 2);
    EXPECT_GT(elements[3], 5);
    // The 72 x 72 square at width 1 is 73 high: s = 42 / 73, 42 + 2 wide.
    ASSERT_EQ(builtins.builtinsLibraryIcons().size(), 4);
    EXPECT_EQ(builtins.builtinsLibraryIcons()[0].size(), QSize(44, 48));
    // A tiny drawing is not blown up; a long thin one at most twice.
    const auto dot = RZLibraryBuiltins::imprintFromArg(QStringLiteral("0 0 m\n4 4 l\n"));
    // The 4 units plus the line width of 1 make 5, kept at their own scale; 2 pixels of margin
    // give 7.
    EXPECT_EQ(RZLibraryBuiltins::iconFromStrokeImprint(*dot).width(), 5 + 2);
    const auto dash = RZLibraryBuiltins::imprintFromArg(QStringLiteral("0 0 m\n99 0 l\n"));
    // 99 + 1 = 100 is doubled to 200, the limit for enlarging, and the same 2 pixels are added.
    EXPECT_EQ(RZLibraryBuiltins::iconFromStrokeImprint(*dash).width(), 200 + 2);
}

TEST(RZLibraryBuiltins, AStrokeObjectStartsAtTheOrigin)
{
    const auto stroke = RZLibraryBuiltins::imprintFromArg(QStringLiteral("10 20 m\n110 20 l\n"));
    ASSERT_TRUE(stroke);
    EXPECT_EQ(pathBounds(*stroke), QRectF(0, 0, 100, 0));
    EXPECT_FALSE(stroke->page());
}

TEST(RZLibraryBuiltins, MarkGroupsMakeRowsOfThreeTurnedUpright)
{
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
      <g id="Two_rows">
        <g id="e1"><line x1="10" y1="20" x2="30" y2="60"/></g>
        <g id="e2"><line x1="0" y1="0" x2="10" y2="0"/></g>
        <g id="p1"><line x1="0" y1="0" x2="0" y2="10"/></g>
      </g>
      <g id="One_row">
        <g id="e1"><line x1="0" y1="0" x2="5" y2="5"/></g>
        <g id="p1"><line x1="0" y1="0" x2="5" y2="5"/></g>
        <g id="m1"><line x1="0" y1="0" x2="5" y2="5"/></g>
      </g>
    </svg>)";
    RZSVGImporter importer;
    ASSERT_TRUE(importer.importData(svg));
    RZLibraryBuiltins builtins;
    builtins.processSVGpaths(importer);
    const RZPDFImprintList &marks = builtins.proofreaderMarksLibrary();
    ASSERT_EQ(marks.size(), 9u);
    // Row by row the order is e, p, m. Two_rows has e1 and p1 but no m1, then e2 alone; One_row
    // has all three. The gaps stay in the list as null entries, so index / 3 is still the row.
    const std::vector<bool> filled{true, true, false, true, false, false, true, true, true};
    for (size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(bool(marks[i]), filled[i]) << i;
    EXPECT_EQ(builtins.proofreaderMarksLibraryIcons().size(), 9);
    EXPECT_TRUE(builtins.proofreaderMarksLibraryIcons()[2].isNull());
    // One tip for each row, not for each group, so a group of two rows repeats its name;
    // underscores of the id become spaces.
    EXPECT_EQ(builtins.proofreaderRowToolTips(),
              (QStringList{QStringLiteral("Two rows"), QStringLiteral("Two rows"), QStringLiteral("One row")}));
    // (10,20)-(30,60) going down becomes (0,40)-(20,0) going up.
    const auto first = std::dynamic_pointer_cast<RZPDFStrokeImprint>(marks[0]);
    const RZBezierPath path = first->bezierPath();
    ASSERT_EQ(path.elementCount(), 2);
    EXPECT_EQ(pathBounds(*first), QRectF(0, 0, 20, 40));
    EXPECT_EQ(path.bounds(), QRectF(0, 0, 20, 40));
    EXPECT_EQ(path.elementAt(0).endPoint(), QPointF(0, 40));
}

TEST(RZLibraryBuiltins, TheShippedMarksAreRead)
{
    RZLibraryBuiltins builtins;
    const RZPDFImprintList &marks = builtins.proofreaderMarksLibrary();
    ASSERT_GE(marks.size(), 12u);
    EXPECT_EQ(marks.size() % 3, 0u);
    // A row without a tip, or a tip without a row, would shift the names against the marks.
    EXPECT_EQ(int(marks.size()) / 3, builtins.proofreaderRowToolTips().size());
    EXPECT_EQ(builtins.proofreaderRowToolTips().first(), QStringLiteral("Delete"));
    EXPECT_EQ(builtins.proofreaderRowToolTips().last(), QStringLiteral("Let it stand"));
}

} // namespace
