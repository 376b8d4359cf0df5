// The thumbnail grid: line breaking, hit tests and neighbours, and the pages a
// mouse drag between two hits selects.
#include "sidebars/thumbnails/RZDocumentOrganizer.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "render/RZViewBadges.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <memory>
#include <vector>

namespace {

const QSizeF Letter(612, 792);

std::unique_ptr<RZDocumentOrganizer> letterGrid(int count, double width)
{
    auto grid = std::make_unique<RZDocumentOrganizer>(count, [](int) { return Letter; });
    grid->formatRect(QRectF(0, 0, width, 500));
    return grid;
}

void expectHit(const RZDocumentOrganizer &grid, QPointF point, qint64 location, qint64 kind, const char *what)
{
    const RZSignedRange hit = grid.selectedPageAtPoint(point);
    EXPECT_EQ(hit.location, location) << what;
    EXPECT_EQ(hit.length, kind) << what;
}

TEST(PageGrid, LinesBreakToFitTheWidth)
{
    // 16 + 99.8 + 16 + 99.8 + 16 = 247.5 grid points for two letter pages.
    EXPECT_EQ(letterGrid(4, 250)->lineCount(), 2);
    EXPECT_EQ(letterGrid(4, 247)->lineCount(), 4);
    const auto two = letterGrid(4, 250);
    EXPECT_EQ(two->pagesOnLine(1), (std::vector<int>{2, 3}));
    EXPECT_NEAR(two->formatSize().height(), 16 + 2 * (792 * 0.163 + 16), 1e-6);

    // A page wider than the width still gets a line, alone, shrunk to fit
    // between the line's margins; the others keep their size.
    RZDocumentOrganizer wide(3, [](int page) { return page == 1 ? QSizeF(3000, 792) : Letter; });
    wide.formatRect(QRectF(0, 0, 250, 100));
    ASSERT_EQ(wide.lineCount(), 3);
    EXPECT_EQ(wide.pagesOnLine(1), (std::vector<int>{1}));
    const QRectF shrunk = wide.rectForPageNo(1);
    EXPECT_NEAR(shrunk.left(), 16, 1e-6);
    EXPECT_NEAR(shrunk.right(), 250 - 16, 1e-6);
    EXPECT_NEAR(shrunk.width() / shrunk.height(), 3000.0 / 792, 1e-6);
    EXPECT_NEAR(wide.rectForPageNo(0).width(), 612 * 0.163, 1e-6);

    RZDocumentOrganizer empty(0, [](int) { return Letter; });
    EXPECT_EQ(empty.formatRect(QRectF(0, 0, 250, 100)).height(), 16);
    EXPECT_EQ(empty.lineCount(), 0);
    expectHit(empty, QPointF(10, 10), -1, 2, "empty grid");
}

TEST(PageGrid, HitTestsPagesAndGaps)
{
    const auto owned = letterGrid(10, 250);
    RZDocumentOrganizer &grid = *owned;
    const double x0 = grid.horizontalOffset();
    const double pw = 612 * 0.163;
    const auto lineMiddle = [&](int line) { return grid.rectForPageNo(2 * line).center().y(); };
    expectHit(grid, QPointF(x0 + 16 + pw + 8, lineMiddle(1)), 2, 2, "gap between 2 and 3");
    expectHit(grid, QPointF(x0 + 8, lineMiddle(3)), 5, 2, "left of page 6");
    expectHit(grid, QPointF(x0 + 8, lineMiddle(0)), -1, 2, "left of page 0");
    expectHit(grid, QPointF(x0 + 16 + 2 * pw + 16 + 8, lineMiddle(4)), 9, 2, "right of page 9");
    expectHit(grid, QPointF(x0 + 16 + pw + 16 + 5, lineMiddle(2)), 5, 1, "on page 5");
    // A line reaches down to the middle of the space below it.
    const QRectF page1 = grid.rectForPageNo(1);
    expectHit(grid, QPointF(page1.center().x(), page1.bottom() + 7), 1, 1, "just below page 1");
    expectHit(grid, QPointF(page1.center().x(), page1.bottom() + 9), 3, 1, "nearer the next line");
    EXPECT_TRUE(grid.rectForPageNo(10).isNull());
    EXPECT_TRUE(grid.rectForPageNo(-1).isNull());
}

TEST(PageGrid, NeighboursAboveAndBelow)
{
    const auto owned = letterGrid(5, 250);
    RZDocumentOrganizer &grid = *owned;
    EXPECT_EQ(grid.pageBelow(0), 2);
    EXPECT_EQ(grid.pageBelow(3), 4); // past the end of the short last line
    EXPECT_EQ(grid.pageAbove(3), 1);
    EXPECT_EQ(grid.pageAbove(1), 1); // the first line looks at itself
}

// The slider's two ends: cells grow with the zoom, the gaps between them
// stay, and fewer pages fit on a line.
TEST(PageGrid, ZoomScalesTheCellsNotTheGaps)
{
    RZDocumentOrganizer grid(6, [](int) { return Letter; });
    struct Shown {
        QRectF first, second;
        int lines;
    };
    const auto at = [&](int slider) {
        grid.setZoom(RZPDFThumbDisplay::zoomForSliderValue(slider));
        grid.formatRect(QRectF(0, 0, 400, 500));
        return Shown{grid.rectForPageNo(0), grid.rectForPageNo(1), grid.lineCount()};
    };
    const Shown small = at(0), large = at(100);
    const double ratio = RZPDFThumbDisplay::zoomForSliderValue(100) / RZPDFThumbDisplay::zoomForSliderValue(0);
    EXPECT_GT(ratio, 1.5);
    EXPECT_NEAR(large.first.width() / small.first.width(), ratio, 1e-6);
    EXPECT_NEAR(large.first.height() / small.first.height(), ratio, 1e-6);
    EXPECT_NEAR(small.first.width() / small.first.height(), 612.0 / 792.0, 1e-6);
    // Side by side at the small end, the same gap between them; one a line
    // at the large end.
    ASSERT_EQ(small.first.top(), small.second.top());
    EXPECT_NEAR(small.second.left() - small.first.right(), 16, 1e-6);
    EXPECT_LT(small.lines, large.lines);
    EXPECT_GT(large.second.top(), large.first.bottom());
}

TEST(PageGrid, RangeBetweenTwoHits)
{
    struct Case {
        RZSignedRange a, b;
        qint64 start, length;
    } cases[] = {
        {{2, 1}, {5, 1}, 2, 4}, {{5, 1}, {2, 1}, 2, 4},  // page to page
        {{4, 2}, {7, 2}, 5, 3}, {{7, 2}, {4, 2}, 5, 3},  // gap to gap
        {{4, 2}, {4, 2}, 5, 0},                          // the same gap: nothing
        {{3, 1}, {6, 2}, 3, 4}, {{3, 1}, {0, 2}, 1, 3},  // page to gap
        {{4, 2}, {6, 1}, 5, 2}, {{4, 2}, {2, 1}, 2, 3},  // gap to page
        {{-1, 2}, {0, 1}, 0, 1}, {{0, 1}, {-1, 2}, 0, 1}, // the gap before page 0
    };
    for (const Case &c : cases) {
        const RZSignedRange r = RZPDFThumbDisplay::computeRangeForSelectionRange(c.a, c.b);
        EXPECT_EQ(r.location, c.start) << c.a.location << "," << c.a.length << " -> " << c.b.location << "," << c.b.length;
        EXPECT_EQ(r.length, c.length) << c.a.location << "," << c.a.length << " -> " << c.b.location << "," << c.b.length;
    }
}

} // namespace

TEST(PageGrid, PageNumberBadgesHoldEveryDigitCentredOnTheThumbnail)
{
    const QRectF thumbnail(10, 20, 100, 129);
    const QFontMetricsF metrics(rzview::rectBadgeFont());
    qreal previous = 0;
    for (const QString &number : {QStringLiteral("7"), QStringLiteral("99"), QStringLiteral("1234"),
                                 QStringLiteral("12345")}) {
        const QRectF badge = RZDocumentOrganizer::numberBadgeRect(thumbnail, number);
        EXPECT_GE(badge.width(), metrics.horizontalAdvance(number) + 4) << number.toStdString();
        EXPECT_GE(badge.width(), previous) << number.toStdString();
        EXPECT_DOUBLE_EQ(badge.center().x(), thumbnail.center().x()) << number.toStdString();
        EXPECT_DOUBLE_EQ(badge.bottom(), thumbnail.bottom() - 4) << number.toStdString();
        previous = badge.width();
    }
}
