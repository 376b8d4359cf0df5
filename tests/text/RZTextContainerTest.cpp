/*
 * Checks how a text container turns proposed line rectangles into widths, asking its client view,
 * and how it stops a layout that flips between two line heights. Fixture joins a document, a
 * layout manager, a container and a FakeView; answer() then proposes the same line again and again
 * with only the height changing. Each answer goes into the container's history ring, so the number
 * and order of the calls decide the result. The last tests cover the range of text that fits and
 * hit testing.
 */
#include <gtest/gtest.h>

#include "text/RZLayoutManager.h"
#include "text/RZTextContainer.h"

#include <QTextDocument>

#include <map>

namespace {

// A text view stand-in whose line widths depend on the line height.
class FakeView : public RZTextContainer::Client {
public:
    // Looked up by exact float value, so the tests use whole heights such as 10 and 12; a height
    // not listed gets defaultWidth.
    std::map<float, float> widthForHeight;
    float defaultWidth = 300;
    int calls = 0;

    float formatHeight() const override { return 1000; }
    float lineWidthForLineAtY(float, float height) override
    {
        ++calls;
        const auto it = widthForHeight.find(height);
        return it == widthForHeight.end() ? defaultWidth : it->second;
    }
    float storedLineWidthForLineAtY(double, float *) override { return defaultWidth; }
    // A point left of the text gives the complement of a character index: x = -3 returns ~3, which
    // is -4, and the caller gets 3 back by complementing again.
    int characterLocationAtPointOrNot(const QPointF &point, float *distance) override
    {
        if (distance)
            *distance = 0.25f;
        return point.x() < 0 ? ~int(-point.x()) : int(point.x());
    }
};

struct Fixture {
    QTextDocument text{QStringLiteral("some text")};
    RZLayoutManager layoutManager;
    RZTextContainer container{QSizeF(300, 5000)};
    FakeView view;

    Fixture()
    {
        // The fixed 12 point font gives the lines a known height, on which the drawnRange() test
        // with a container 20 high depends.
        text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        layoutManager.setTextStorage(&text);
        layoutManager.addTextContainer(&container);
        container.setClient(&view);
    }
    // The origin stays at (0, 30) so that successive calls count as the same line in the history.
    float answer(float height) { return float(container.lineFragmentRectForProposedRect(QRectF(0, 30, 300, height)).width()); }
};

} // namespace

TEST(RZTextContainer, FreshRingNeverReportsOscillation)
{
    // The description shows each slot starting out with its own index in both values, so no two
    // slots of an unused ring are alike.
    RZTextContainer container;
    for (int slot = 0; slot < RZTextContainer::kHistorySize; ++slot)
        EXPECT_FALSE(container.repeatingHistory(slot));
    EXPECT_EQ(container.description(), QStringLiteral("0 0.000000 0.000000\n1 1.000000 1.000000\n2 2.000000 2.000000\n"
                                                      "3 3.000000 3.000000\n4 4.000000 4.000000\n5 5.000000 5.000000\n"));
}

TEST(RZTextContainer, TwoAlternatingHeightsCommitToTheNarrowerWidth)
{
    // The view would give 100, 100, 80, 80, 100 and 100. The first five answers pass through
    // unchanged; the sixth comes out as 80, the smaller of the two widths in play.
    Fixture f;
    f.view.widthForHeight = {{10, 100}, {12, 80}};
    const float heights[] = {10, 10, 12, 12, 10};
    for (float h : heights)
        EXPECT_EQ(f.answer(h), f.view.widthForHeight[h]);
    // The sixth answer for the same line completes the ring: damped.
    EXPECT_EQ(f.answer(10), 80);
    EXPECT_TRUE(f.container.repeatingHistory(0));
}

TEST(RZTextContainer, ThreeHeightsAreNotDamped)
{
    // The six answers hold three different heights, so this is no flipping between two, and the
    // last one keeps its own 90 although 80 is in the ring.
    Fixture f;
    f.view.widthForHeight = {{10, 100}, {12, 80}, {14, 90}};
    for (float h : {10.f, 10.f, 12.f, 12.f, 14.f})
        f.answer(h);
    EXPECT_EQ(f.answer(14), 90);
    EXPECT_FALSE(f.container.repeatingHistory(0));
}

TEST(RZTextContainer, TinyWidthsAndHeights)
{
    Fixture f;
    f.view.widthForHeight = {{10, 0.2f}};
    EXPECT_EQ(f.answer(10), 300); // below half a point: the container's width
    // Too flat a proposal yields an empty rectangle at the origin; not even its x of 5 is kept.
    EXPECT_EQ(f.container.lineFragmentRectForProposedRect(QRectF(5, 30, 300, 0.3)), QRectF(0, 0, 0, 0));
    // Lines that do not fit the container's height get nothing.
    EXPECT_EQ(f.container.lineFragmentRectForProposedRect(QRectF(0, 4995, 300, 12)), QRectF(0, 0, 0, 0));
}

TEST(RZTextContainer, WithoutTextTheFallbackStillAsksTheView)
{
    RZTextContainer container(QSizeF(300, 5000));
    FakeView view;
    container.setClient(&view);
    // The view's default width equals the container's, so the width alone would not tell who
    // answered; the call count does.
    const QRectF r = container.lineFragmentRectForProposedRect(QRectF(0, 0, 300, 12));
    EXPECT_EQ(r.width(), 300);
    EXPECT_EQ(view.calls, 1);
    EXPECT_EQ(container.findEnd(), 0);
}

TEST(RZTextContainer, SavedHistoryComesBackFromTheOutermostSave)
{
    Fixture f;
    // Saves nest: the first restore only closes the inner save and leaves the index at 2, and the
    // second brings back the state before both.
    f.container.saveHistory();
    f.container.saveHistory();
    f.answer(10);
    f.answer(12);
    f.container.restoreHistory();
    EXPECT_EQ(f.container.historyIndex(), 2);
    f.container.restoreHistory();
    EXPECT_EQ(f.container.historyIndex(), 0);
    EXPECT_FALSE(f.container.repeatingHistory(0));
}

TEST(RZTextContainer, FindEndCountsTheGlyphsThatFit)
{
    Fixture f;
    EXPECT_EQ(f.container.drawnRange(), (RZTextRange{0, 9}));
    f.text.setPlainText(QString());
    EXPECT_EQ(f.container.drawnRange(), (RZTextRange{0, 0}));
    // A container too short for the second paragraph ends the text there.
    f.text.setPlainText(QStringLiteral("one\ntwo"));
    // Only one line fits in a height of 20, so the range is "one" and its paragraph break, 4 in
    // all.
    f.container.setContainerSize(QSizeF(300, 20));
    f.layoutManager.invalidateLayout();
    EXPECT_EQ(f.container.drawnRange(), (RZTextRange{0, 4}));
}

TEST(RZLayoutManager, HitTestsUseThePointTheyAreGiven)
{
    Fixture f;
    // Starts at a value the view never reports, so 0.25 proves that the fraction was written.
    float fraction = -1;
    EXPECT_EQ(f.layoutManager.glyphIndexForPoint(QPointF(4, 0), &f.container, &fraction), 4);
    EXPECT_EQ(fraction, 0.25f);
    EXPECT_EQ(f.layoutManager.glyphIndexForPoint(QPointF(7, 0), nullptr), 7);
    // A complemented answer decodes to the nearest character.
    EXPECT_EQ(f.layoutManager.characterIndexForPoint(QPointF(-3, 0), &f.container, nullptr), 3);
    EXPECT_EQ(f.layoutManager.fractionOfDistanceThroughGlyphForPoint(QPointF(1, 1), &f.container), 0.25f);
}
