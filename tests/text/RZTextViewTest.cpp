/*
 * Checks the geometry a text view derives from its layout, without showing a window: baseline
 * paths, caret, hit testing, comb cells, centring, reflection and underlines. A fixture gives a
 * document to a view, sets the frame and forces layout; the tests then compare the view's answers
 * mostly with the layout manager's own line fragments and character rectangles. Expected font
 * metrics are measured on the layout manager's paint device, so that they share its resolution.
 * After a change of frame or font the path test runs layout again before it reads the paths.
 */
#include <gtest/gtest.h>

#include "geometry/RZBezierPathFlattener.h"
#include "text/RZLayoutManager.h"
#include "textview/RZTextView.h"
#include "text/RZTextViewHost.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {

const QFont kFont(QStringLiteral("DejaVu Sans"), 12);

// The document must be declared before the view, which is built on its address and has to be
// destroyed first. Layout is forced at the end because the tests read line fragments and paths
// right away.
struct ViewFixture {
    QTextDocument text;
    RZTextView view{&text};

    explicit ViewFixture(const QString &content, QSizeF size = QSizeF(200, 100))
    {
        text.setDefaultFont(kFont);
        text.setPlainText(content);
        view.setFrame(QRectF(QPointF(0, 0), size));
        view.layoutManager()->ensureLayout();
    }
    QRectF charRect(int index) { return view.layoutManager()->rectArrayForCharacterRange({index, 1}).first(); }
    qreal baseline(int line)
    {
        const RZLayoutManager::LineFragment &lf = view.layoutManager()->lineFragments()[size_t(line)];
        return lf.rect.bottom() - lf.descent;
    }
};

// Height of the baseline above the bottom of its line; location plus offset is that bottom edge.
// For a line at 20, 18 high, with its baseline at 34, the result is 4.
qreal depth(const RZBezierPathFlattener &p)
{
    return p.yLocation() + p.yOffset() - p.lineSegment(0).start.y();
}

} // namespace

TEST(RZTextView, EveryLineGetsAStraightBaselineAcrossTheView)
{
    ViewFixture f(QStringLiteral("first\nsecond\nthird"));
    const auto &lines = f.view.layoutManager()->lineFragments();
    ASSERT_EQ(lines.size(), 3u);
    RZBezierPathFlattener *p = f.view.path();
    // The paths form a chain in line order, one for each fragment. The last one's nextPath is
    // null, which the check after the loop expects.
    for (const auto &line : lines) {
        ASSERT_TRUE(p);
        EXPECT_FLOAT_EQ(p->yLocation(), float(line.rect.y()));
        EXPECT_FLOAT_EQ(p->yOffset(), float(line.rect.height()));
        EXPECT_FLOAT_EQ(p->length(), 200);
        EXPECT_NEAR(p->lineSegment(0).start.y(), line.rect.bottom() - line.descent, 1e-3);
        EXPECT_NEAR(depth(*p), line.descent, 1e-3);
        p = p->nextPath();
    }
    EXPECT_EQ(p, nullptr);
    // The sum is a whole number below 2^24, so a float holds it exactly and plain equality works.
    EXPECT_EQ(f.view.formatHeight(), 100 + 10000000.0f);
}

TEST(RZTextView, EmptyTextStillGetsAFirstBaseline)
{
    ViewFixture f{QString()};
    ASSERT_TRUE(f.view.path());
    EXPECT_EQ(f.view.path()->nextPath(), nullptr);
    const QFontMetricsF metrics(kFont, RZLayoutManager::paintDevice());
    EXPECT_NEAR(depth(*f.view.path()), metrics.descent(), 0.01);
    // The caret stands on it.
    const std::optional<QPainterPath> caret = f.view.computeCursorPath();
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->elementAt(0).x, 0, 1e-9);
}

TEST(RZTextView, NarrowViewsPutLaterBaselinesAtASixthOfTheLine)
{
    // A width of 8 cannot hold the three letters side by side, so the text wraps. The second
    // baseline then stands a sixth of the line's height above its bottom, 3 for a line of 18,
    // whatever the descent.
    ViewFixture f(QStringLiteral("abc"), QSizeF(8, 100));
    const auto &lines = f.view.layoutManager()->lineFragments();
    ASSERT_GE(lines.size(), 2u);
    const RZBezierPathFlattener *second = f.view.path()->nextPath();
    ASSERT_TRUE(second);
    EXPECT_NEAR(depth(*second), lines[1].rect.height() / 6, 1e-3);
}

TEST(RZTextView, CombCellsPlaceGlyphsAndTheCaret)
{
    ViewFixture f(QStringLiteral("abcdefghij"));
    // Ten cells in a width of 200 are 20 wide each, so the caret before character 3 stands on the
    // cell border at 60. Equal x at both ends makes it vertical.
    f.view.setCombingCount(10);
    f.view.setSelectedRange({3, 0});
    const std::optional<QPainterPath> caret = f.view.computeCursorPath();
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->elementAt(0).x, 60);
    EXPECT_EQ(caret->elementAt(1).x, 60);

    ViewFixture five(QStringLiteral("ABCDE"), QSizeF(100, 40));
    five.view.setCombingCount(5);
    const auto third = five.view.glyphPlacementForCharacter(2);
    ASSERT_TRUE(third);
    EXPECT_NEAR(third->point.x(), 50, 1e-4);
    EXPECT_NEAR(third->point.y(), five.baseline(0), 1e-3);
    EXPECT_EQ(third->angle, 0); // a rightward path reads 360 degrees: no turn

    // Hit testing follows the cells, not the natural glyph positions.
    EXPECT_EQ(five.view.characterLocationAtPoint(QPointF(55, five.baseline(0) - 3)), 2);
    // Hits name the character whose cell holds the point, not the nearest caret position: 55 and
    // 95 lie past the middles of their cells and still give 2 and 4.
    EXPECT_EQ(five.view.characterLocationAtPoint(QPointF(95, five.baseline(0) - 3)), 4);
}

TEST(RZTextView, GlyphsMirrorOnlyForUnflippedDestinationsAndNeverAttachments)
{
    // U+FFFC is the character Qt uses for embedded objects, so index 1 stands for an attachment.
    // The second argument tells whether the destination is flipped.
    ViewFixture f(QString::fromUtf16(u"a\uFFFCb"));
    EXPECT_FALSE(f.view.glyphPlacementForCharacter(0, true)->mirrored);
    EXPECT_TRUE(f.view.glyphPlacementForCharacter(0, false)->mirrored);
    EXPECT_FALSE(f.view.glyphPlacementForCharacter(1, false)->mirrored);
    const auto a = f.view.glyphPlacementForCharacter(0);
    EXPECT_NEAR(a->point.x(), f.charRect(0).center().x(), 1e-4);
}

TEST(RZTextView, SelectionHidesTheCaretAndADragShowsIt)
{
    ViewFixture f(QStringLiteral("hello world"));
    f.view.setSelectedRange({2, 3});
    EXPECT_FALSE(f.view.computeCursorPath());
    f.view.updateDragInsertionIndicatorWith(f.charRect(7).center());
    EXPECT_EQ(f.view.drawInsertionPointOnDrag(), 7);
    const std::optional<QPainterPath> caret = f.view.computeCursorPath();
    ASSERT_TRUE(caret);
    // The caret's x is the box's left edge cut to a whole number: 45.7 would give 45.
    EXPECT_EQ(caret->elementAt(0).x, std::trunc(f.charRect(7).x()));
    // Outside every character box there is no drop caret.
    f.view.updateDragInsertionIndicatorWith(QPointF(190, 90));
    EXPECT_EQ(f.view.drawInsertionPointOnDrag(), -1);
    f.view.cleanUpAfterDragOperation();
    EXPECT_EQ(f.view.drawInsertionPointOnDrag(), -1);
}

TEST(RZTextView, CharacterHitsEncodeFractionsAndComplements)
{
    ViewFixture f(QStringLiteral("Wide words\nline two"));
    const QRectF w = f.charRect(0);
    const qreal y = f.baseline(0) - 3;
    struct Case { qreal x; float low, high; };
    // On a hit the out value tells how far across the box the point lies, from 0 at the left edge
    // to 1 at the right.
    for (const Case &c : {Case{w.left() + 0.3, 0.f, 0.1f}, Case{w.right() - 0.3, 0.9f, 1.f},
                          Case{w.center().x(), 0.4f, 0.6f}}) {
        float fraction = -1;
        EXPECT_EQ(f.view.characterLocationAtPointOrNot(QPointF(c.x, y), &fraction), 0);
        EXPECT_GE(fraction, c.low);
        EXPECT_LE(fraction, c.high);
    }
    // Far below all text: no box holds the point, the nearest answers complemented.
    float distance = 0;
    // On a miss the out value carries the distance instead. The index comes back as its bitwise
    // complement: 13 becomes -14, and even 0 stays recognisable as a miss, being -1.
    const int below = f.view.characterLocationAtPointOrNot(QPointF(f.charRect(13).center().x(), 95), &distance);
    EXPECT_LT(below, 0);
    EXPECT_EQ(~below, 13);
    EXPECT_GT(distance, 10);
    EXPECT_EQ(f.view.characterLocationAtPoint(QPointF(f.charRect(13).center().x(), 95)), 13);

    // The line polygon reaches one point above the line's top.
    bool inside = false;
    const qreal top = f.view.layoutManager()->lineFragments()[1].rect.y();
    // The range covers "line two" without the break before it at index 10.
    EXPECT_EQ(f.view.rangeForLineAtPointOrNot(QPointF(5, f.baseline(1) - 1), &inside), (RZTextRange{11, 8}));
    EXPECT_TRUE(inside);
    EXPECT_EQ(f.view.rangeForLineAtPointOrNot(QPointF(5, top - 0.5), &inside), (RZTextRange{11, 8}));
    EXPECT_EQ(f.view.rangeForLineAtPointOrNot(QPointF(5, 99), &inside), (RZTextRange{-1, -1}));
    EXPECT_FALSE(inside);
    EXPECT_TRUE(f.view.rangeContainsPoint({0, 3}, QPointF(w.center().x(), y)));

    // An empty text answers -1 (index 0 or none).
    ViewFixture empty{QString()};
    EXPECT_EQ(empty.view.characterLocationAtPointOrNot(QPointF(50, 50), nullptr), -1);
}

TEST(RZTextView, MovingUpAndDown)
{
    ViewFixture f(QStringLiteral("first line\nsecond line\nlast"));
    // The lines hold 10 characters and a break, 11 and a break, then 4, so they start at 0, 11 and
    // 23.
    const int length = 27;
    struct Case { int from; bool up; int expected; };
    const Case cases[] = {
        {0, true, 0}, {4, true, 0}, {10, true, 0},   // the first line goes to the start
        {23, false, length}, {26, false, length}, {27, false, length},  // the last line to the end
    };
    for (const Case &c : cases) {
        f.view.setSelectedRange({c.from, 0});
        EXPECT_EQ(c.up ? f.view.moveUpLocation() : f.view.moveDownLocation(), c.expected)
            << (c.up ? "up from " : "down from ") << c.from;
    }
    // Between lines the caret keeps its x roughly: into the line above or below.
    f.view.setSelectedRange({14, 0});
    EXPECT_GE(f.view.moveUpLocation(), 3);
    EXPECT_LE(f.view.moveUpLocation(), 5);
    f.view.setSelectedRange({3, 0});
    EXPECT_GE(f.view.moveDownLocation(), 12);
    EXPECT_LE(f.view.moveDownLocation(), 14);
    f.view.setSelectedRange({14, 0});
    f.view.moveDownAndModifySelection();
    EXPECT_EQ(f.view.selectedRange().location, 14);
    EXPECT_GT(f.view.selectedRange().length, 0);
}

TEST(RZTextView, SingleLineCentringShiftsTextAndCaret)
{
    ViewFixture f(QStringLiteral("centred"), QSizeF(200, 60));
    const qreal lineHeight = f.view.layoutManager()->usedRectForTextContainer().height();
    f.view.setSelectedRange({0, 0});
    const qreal plainTop = f.view.computeCursorPath()->boundingRect().top();
    f.view.setCentersVerticallyForSingleLine(true);
    EXPECT_EQ(f.view.singleLineCentringOffset(), 0); // multiline views ignore it
    f.view.setMultiline(false);
    EXPECT_NEAR(f.view.singleLineCentringOffset(), 30 - lineHeight / 2, 1e-6);
    EXPECT_NEAR(f.view.computeCursorPath()->boundingRect().top(), plainTop + 30 - lineHeight / 2, 1e-6);
    // Clicks are taken back into the text's own place.
    EXPECT_NEAR(f.view.textPointFromViewPoint(QPointF(3, 30)).y(), lineHeight / 2, 1e-6);
}

TEST(RZTextView, ReflectionMirrorsTheDrawingAndTheCaret)
{
    // Renders into an image of the view's own size, so that rows are view coordinates, and returns
    // the first and last row with a dark pixel, or -1 for both if there is none.
    const auto inkRows = [](RZTextView &view, bool caretOnly) {
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (caretOnly)
            view.drawInsertionPointInRect(painter, view.bounds(), Qt::black, true);
        else
            view.drawRect(painter, view.bounds(), true);
        painter.end();
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                    break;
                }
            }
        }
        return std::pair{top, bottom};
    };
    ViewFixture f(QStringLiteral("Mirror"));
    f.view.setSelectedRange({2, 0});
    const auto [textTop, textBottom] = inkRows(f.view, false);
    const auto [caretTop, caretBottom] = inkRows(f.view, true);
    ASSERT_GE(textTop, 0);
    ASSERT_GE(caretTop, 0);
    EXPECT_LT(textBottom, 30);
    f.view.setReflectVertically(true);
    const auto [rTextTop, rTextBottom] = inkRows(f.view, false);
    const auto [rCaretTop, rCaretBottom] = inkRows(f.view, true);
    EXPECT_GT(rTextTop, 70);
    // In 100 rows, row y moves to 99 - y, so the old bottom edge becomes the new top. One row is
    // allowed for rounding.
    EXPECT_NEAR(rCaretTop, 99 - caretBottom, 1);
    EXPECT_NEAR(rCaretBottom, 99 - caretTop, 1);
    // A click on the reflected text finds it.
    EXPECT_EQ(f.view.characterLocationAtPoint(f.view.textPointFromViewPoint(QPointF(f.charRect(2).center().x(),
                                                                                    100 - f.baseline(0) + 3))),
              2);
}

TEST(RZTextView, UnderlinesWithoutAFontUseHalfAPointOnePointBelow)
{
    ViewFixture f(QStringLiteral("under"));
    // setPlainText leaves the runs without a font of their own.
    const RZTextView::UnderlineMetrics plain = f.view.underlineMetricsForRange({0, 5});
    EXPECT_EQ(plain.lineWidth, 0.5f);
    EXPECT_EQ(plain.baselineOffset, 1.0f);

    QTextCursor c(&f.text);
    c.select(QTextCursor::Document);
    QTextCharFormat big;
    big.setFontFamilies({"DejaVu Sans"});
    big.setFontPointSize(30);
    c.mergeCharFormat(big);
    const QFontMetricsF metrics(QFont("DejaVu Sans", 30), RZLayoutManager::paintDevice());
    const RZTextView::UnderlineMetrics sized = f.view.underlineMetricsForRange({1, 2});
    EXPECT_NEAR(sized.lineWidth, metrics.lineWidth(), 1e-4);
    EXPECT_NEAR(sized.baselineOffset, metrics.underlinePos(), 1e-4);
}

TEST(RZTextView, HitTestOfTheViewAndItsAccessibilityTitle)
{
    struct Host : RZTextViewHost {
        QString accessibilityTitleForTextView(const RZTextView *) const override { return QStringLiteral("Name field"); }
    } host;
    // Host, parent and document are declared before the view and so outlive it. A child destroyed
    // first takes itself off its parent, which then does not delete it again.
    QWidget parent;
    parent.resize(400, 300);
    QTextDocument text;
    RZTextView view(&text, &parent);
    view.setFrame(QRectF(100, 50, 80.5, 20.25));
    EXPECT_EQ(view.bounds().size(), QSizeF(80.5, 20.25));
    EXPECT_TRUE(view.hitTest(QPointF(110, 60)));
    EXPECT_FALSE(view.hitTest(QPointF(90, 60)));
    EXPECT_FALSE(view.hitTest(QPointF(110, 75)));
    // The area turns about the frame's origin corner and now covers x from 79.75 to 100 and y from
    // 50 to 130.5, which takes in (90, 60). A turn about the centre would leave that point
    // outside.
    view.setFrameRotation(90);
    EXPECT_TRUE(view.hitTest(QPointF(90, 60)));

    view.setHost(&host);
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Name field"));
    text.setPlainText(QStringLiteral("value"));
    // The interface was obtained before the text changed, so it has to read the current text.
    EXPECT_EQ(a->text(QAccessible::Value), QStringLiteral("value"));
}

TEST(RZTextView, PathsFollowTheFrameAndFirstLineHeight)
{
    ViewFixture f(QStringLiteral("text"));
    const RZBezierPathFlattener *before = f.view.path();
    f.view.setFrame(QRectF(0, 0, 150, 100));
    f.view.initPaths();
    f.view.layoutManager()->ensureLayout();
    ASSERT_TRUE(f.view.path());
    EXPECT_FLOAT_EQ(f.view.path()->length(), 150);
    // A larger first line rebuilds the first baseline lower down.
    const float oldBaseline = float(f.view.path()->lineSegment(0).start.y());
    QTextCursor c(&f.text);
    c.select(QTextCursor::Document);
    QTextCharFormat big;
    big.setFontPointSize(40);
    c.mergeCharFormat(big);
    // There is no initPaths call this time: laying out the larger line is enough to move the first
    // baseline.
    f.view.layoutManager()->ensureLayout();
    EXPECT_GT(f.view.path()->lineSegment(0).start.y(), oldBaseline + 10);
    (void)before;
}
