/*
 * Checks how a page too large for its paper format is matched to a target size in points.
 * scanRatio turns width over height into a whole percentage, which picks a row, and
 * scanReductionTargetSize gives that row's target only if the page is wider than the row's
 * threshold. The expected values are written out here, so a change to the table must be repeated
 * in these tests.
 */
#include "model/RZDocumentImport.h"

#include <gtest/gtest.h>

namespace {

const QSizeF Letter(612, 792);
const QSizeF A4(595.2755737304688, 841.8898315429688);
const QSizeF Legal(612, 1008);
const QSizeF LetterByA4(612, 841.8898315429688);

} // namespace

// The width must exceed the threshold, not just reach it: 918 at ratio 137 gives nothing, 919
// does. Ratios are cut off, not rounded: 1000 / 1650 is 60.6 percent and matches row 60.
TEST(ScanReduction, TargetSizeByWidthAndRatio)
{
    const struct {
        QSizeF document;
        std::optional<QSizeF> target;
    } cases[] = {
        {{2550, 3300}, Letter},                 // ratio 77
        {{900, 1165}, std::nullopt},            // ratio 77, not wide enough
        {{893, 1270}, A4},                      // ratio 70 above 892.913330078125
        {{892.9, 1270}, std::nullopt},
        {{1000, 1650}, Legal},                  // ratio 60
        {{1000, 1388}, LetterByA4},             // ratio 72
        {{1310, 1000}, std::nullopt},           // ratio 131: no row
        {{1295, 1000}, QSizeF(792, 612)},       // ratio 129
        {{1188, 920.9}, std::nullopt},          // ratio 129 at the threshold itself
        {{1300, 920}, QSizeF(A4.height(), A4.width())},  // ratio 141
        {{1600, 975}, QSizeF(1008, 612)},       // ratio 164
        {{919, 670}, QSizeF(841.8898315429688, 612)},   // ratio 137: the threshold is 918
        {{918, 667}, std::nullopt},             // ratio 137 at 918 itself
        {{3000, 1000}, std::nullopt},           // ratio 300
        {{0, 0}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.document.width() << " x " << c.document.height() << " ratio "
                                        << RZDocumentImport::scanRatio(c.document));
        const std::optional<QSizeF> target = RZDocumentImport::scanReductionTargetSize(c.document);
        // Also guards the comparisons below, which read both optionals. A mismatch ends the whole
        // test, so later cases do not run.
        ASSERT_EQ(target.has_value(), c.target.has_value());
        if (target) {
            EXPECT_DOUBLE_EQ(target->width(), c.target->width());
            EXPECT_DOUBLE_EQ(target->height(), c.target->height());
        }
    }
}

TEST(ScanReduction, RatioGoesThroughSinglePrecision)
{
    // 0.769999999 is below 0.77 in double but 0.77 as a float: the ratio is
    // 77 (Letter), where double arithmetic would say 76 (no row).
    EXPECT_EQ(RZDocumentImport::scanRatio(QSizeF(769999999, 1000000000)), 77);
    EXPECT_EQ(RZDocumentImport::scanReductionTargetSize(QSizeF(769999999, 1000000000)), Letter);
    EXPECT_EQ(RZDocumentImport::scanRatio(QSizeF(2550, 3300)), 77);
    // A zero height gives 0, which has no row, instead of an infinite ratio.
    EXPECT_EQ(RZDocumentImport::scanRatio(QSizeF(612, 0)), 0);
}

TEST(ScanReduction, RowsInOrder)
{
    const auto &rows = RZDocumentImport::scanReductionRows();
    const int ratios[] = {77, 70, 60, 72, 129, 141, 164, 137};
    // Each threshold is 1.5 times the target width in single precision, such as 612 * 1.5 = 918,
    // except in the last row: its target is 841.89 wide, yet the threshold is 918.
    const double widths[] = {918, 892.913330078125, 918, 918, 1188, 1262.834716796875, 1512, 918};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].ratio, ratios[i]) << i;
        EXPECT_DOUBLE_EQ(rows[i].widthAbove, widths[i]) << i;
    }
    // Row 72 combines Letter's width with A4's height.
    EXPECT_DOUBLE_EQ(rows[3].target.height(), 841.8898315429688);
}
