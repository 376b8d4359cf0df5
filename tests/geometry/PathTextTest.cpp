/*
 * Checks the text form of paths in both directions, then the bounds helpers and the drawing of SVG
 * paths. Writing turns elements, line attributes and optional fill and stroke flags into lines
 * that end in an operator; reading splits the text at separator lines and rebuilds one path per
 * piece. Much of the input is deliberately malformed, because the reader skips or repairs bad
 * lines rather than failing. The round trips tie the halves together: text that was read and
 * written again must not change.
 */
#include "geometry/RZPathText.h"
#include "geometry/RZSVGBezierPath.h"

#include "GeometryTestHelpers.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

using geometrytest::near;
using geometrytest::polyline;
using geometrytest::types;
using ElementType = RZBezierPath::ElementType;

TEST(RZPathText, WritesTheExactFormat)
{
    RZBezierPath line = polyline({{10, 20}, {30.5, 40}});
    line.setLineCapStyle(RZBezierPath::LineCap::Round);
    // Coordinates get two decimals and the width three, while cap and join are written as their
    // enum numbers, so Round is 1. Reordering those enums would change the format.
    EXPECT_EQ(RZPathText::pathStringFromBezier(line),
              QStringLiteral("10.00 20.00 m\n30.50 40.00 l\n1 cap\n0 join\n1.000 strokewidth\n"));

    RZBezierPath curve;
    curve.moveTo({0, 0});
    // curveTo takes the end point first, but the text puts it last, after both control points.
    curve.curveTo({5, 6}, {1, 2}, {3.14159, -4});
    curve.closePath();
    curve.setLineJoinStyle(RZBezierPath::LineJoin::Bevel);
    curve.setLineWidth(0.5);
    EXPECT_EQ(RZPathText::pathStringFromBezier(curve),
              QStringLiteral("0.00 0.00 m\n1.00 2.00 3.14 -4.00 5.00 6.00 c\nh\n0 cap\n2 join\n0.500 strokewidth\n"));

    // A path without elements still has its attributes; SVG paths add flags.
    RZSVGBezierPath svg;
    svg.setFilled(true);
    svg.setStroke(false);
    EXPECT_EQ(RZPathText::pathStringFromBezier(svg),
              QStringLiteral("0 cap\n0 join\n1.000 strokewidth\n1 filled\n0 stroked\n"));

    // No paths give a null string, which is stricter than an empty one.
    EXPECT_TRUE(RZPathText::pathStringFromBezierPaths({}).isNull());
}

TEST(RZPathText, TwoPathsRoundTripWithTwoDecimals)
{
    RZBezierPath first = polyline({{1.234, 5.678}, {10.005, -3.3333}});
    first.setLineWidth(2.25);
    RZBezierPath second;
    second.moveTo({0, 0});
    second.curveTo({9.999, 9.999}, {1.111, 2.222}, {3.333, 4.444});
    second.closePath();

    const QString text = RZPathText::pathStringFromBezierPaths({first, second});
    // Separators stand only between paths, so two paths have exactly one.
    EXPECT_EQ(text.count(QStringLiteral("//\n")), 1);
    EXPECT_FALSE(text.startsWith(QStringLiteral("//")));
    EXPECT_FALSE(text.endsWith(QStringLiteral("//\n")));

    const RZBezierPathList read = RZPathText::bezierPathsFromString(text);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(types(read[0]), types(first));
    EXPECT_EQ(types(read[1]), types(second));
    EXPECT_TRUE(near(read[0].elementAt(0).points[0], {1.23, 5.68}, 1e-5));
    // The tolerance is wider here because 10.005 lies about halfway between two hundredths, and
    // its binary value decides which one is printed.
    EXPECT_TRUE(near(read[0].elementAt(1).points[0], {10.01, -3.33}, 1e-2));
    EXPECT_TRUE(near(read[1].elementAt(1).points[0], {1.11, 2.22}, 1e-5));
    // 9.999 rounds up to 10.00 when written.
    EXPECT_TRUE(near(read[1].elementAt(1).points[2], {10.0, 10.0}, 1e-5));
    EXPECT_FLOAT_EQ(read[0].lineWidth(), 2.25);
    // Written again, the text is the same.
    EXPECT_EQ(RZPathText::pathStringFromBezierPaths(read), text);
}

TEST(RZPathText, ControlPointsThatAreNotNumbersBecomeTheEndPoint)
{
    RZBezierPath curve;
    curve.moveTo({0, 0});
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    curve.curveTo({8, 9}, {nan, nan}, {4, 5});
    const QString text = RZPathText::pathStringFromBezier(curve);
    EXPECT_TRUE(text.contains(QStringLiteral("nan nan 4.00 5.00 8.00 9.00 c\n")));

    // The path is copied out because the list returned by the call is a temporary.
    const RZBezierPath read = RZPathText::bezierPathsFromString(text).at(0);
    ASSERT_EQ(read.elementCount(), 2);
    // Only the broken control point moves to the end point (8, 9); the valid one stays at (4, 5).
    EXPECT_EQ(read.elementAt(1).points[0], QPointF(8, 9));
    EXPECT_EQ(read.elementAt(1).points[1], QPointF(4, 5));

    // Any non-finite control coordinate, not only an exact "nan".
    const RZBezierPath other = RZPathText::bezierPathsFromString(
        QStringLiteral("0 0 m\n1 inf -NaN 2 8 9 c\n")).at(0);
    // One bad coordinate replaces the whole point: (1, inf) becomes (8, 9), not (1, 9).
    EXPECT_EQ(other.elementAt(1).points[0], QPointF(8, 9));
    EXPECT_EQ(other.elementAt(1).points[1], QPointF(8, 9));
}

TEST(RZPathText, EndPointsThatAreNotNumbersAreLeftOut)
{
    // Dropping an element can change the next one: without its "nan 5 m" the first case has no
    // current point, so "1 2 l" becomes the move. 1e39 fits a double but exceeds the float limit
    // of about 3.4e38, and it is dropped like an infinity.
    const struct {
        const char *text;
        std::vector<ElementType> types;
        QPointF current;
    } cases[] = {
        {"nan 5 m\n1 2 l\n3 4 l\n", {ElementType::MoveTo, ElementType::LineTo}, {3, 4}},
        {"0 0 m\nnan nan l\n5 6 l\n", {ElementType::MoveTo, ElementType::LineTo}, {5, 6}},
        {"0 0 m\n1e39 0 l\n", {ElementType::MoveTo}, {0, 0}},
        {"0 0 m\n1 1 2 2 inf 3 c\n", {ElementType::MoveTo}, {0, 0}},
        {"0 0 m\n1 1 2 2 3 -infinity c\n4 4 l\n", {ElementType::MoveTo, ElementType::LineTo}, {4, 4}},
    };
    for (const auto &c : cases) {
        const RZBezierPath path = RZPathText::bezierPathsFromString(QString::fromLatin1(c.text)).at(0);
        EXPECT_EQ(types(path), c.types) << c.text;
        EXPECT_EQ(path.currentPoint(), c.current) << c.text;
    }
}

TEST(RZPathText, LinesAreReadByTokenCount)
{
    // The operator counts as a token, so a move or line needs three, a curve seven and a close
    // one. Tokens are split at each single blank, which is why "5  6 l" has four and is ignored.
    const struct {
        const char *text;
        std::vector<ElementType> types;
    } cases[] = {
        {"1 2 3 m\n", {}},                                       // a move with four tokens
        {"1 2 m\n3 4 l\nh\n", {ElementType::MoveTo, ElementType::LineTo, ElementType::ClosePath}},
        {"1 2 m\n1 2 3 4 c\n", {ElementType::MoveTo}},           // a curve with five tokens
        {"1 2 m\n3 4 z\n\n5  6 l\n", {ElementType::MoveTo}},     // unknown operator, empty line, double blank
        {" h\n1 2 m\n", {ElementType::MoveTo}},                  // a leading blank makes two tokens
        {"x y m\n", {ElementType::MoveTo}},                      // unreadable numbers read as 0
    };
    for (const auto &c : cases)
        EXPECT_EQ(types(RZPathText::bezierPathsFromString(QString::fromLatin1(c.text)).at(0)), c.types) << c.text;
    // Unreadable text still gives a move, to (0, 0), whereas a readable "nan" makes the element
    // disappear.
    EXPECT_EQ(RZPathText::bezierPathsFromString(QStringLiteral("x y m\n")).at(0).currentPoint(), QPointF(0, 0));

    // Only the first three lines take effect. The later ones have an unknown enum number, a width
    // that is not finite or one token too many, and must leave the values already read alone.
    const RZBezierPath attrs = RZPathText::bezierPathsFromString(
        QStringLiteral("1 cap\n2 join\n2.5 strokewidth\n7 cap\n-1 join\nnan strokewidth\n1 2 cap\n")).at(0);
    EXPECT_EQ(attrs.lineCapStyle(), RZBezierPath::LineCap::Round);
    EXPECT_EQ(attrs.lineJoinStyle(), RZBezierPath::LineJoin::Bevel);
    EXPECT_EQ(attrs.lineWidth(), 2.5);

    // An empty text is one empty path; pieces stay in order, empty or not.
    const RZBezierPathList empty = RZPathText::bezierPathsFromString(QString());
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_TRUE(empty[0].isEmpty());
    const RZBezierPathList three = RZPathText::bezierPathsFromString(QStringLiteral("1 1 m\n//\n//\n2 2 m\n"));
    // Two separators always make three pieces, so positions in the list match positions in the
    // text.
    ASSERT_EQ(three.size(), 3u);
    EXPECT_TRUE(three[1].isEmpty());
    EXPECT_EQ(three[2].currentPoint(), QPointF(2, 2));
}

TEST(RZPathText, FilledAndStrokedLinesMakeAnSVGPath)
{
    // Either flag line alone is enough to make an SVG path. The flag not mentioned keeps its
    // default: stroked is true and filled is false.
    const RZBezierPathList read = RZPathText::bezierPathsFromString(
        QStringLiteral("0 0 m\n5 5 l\n1 cap\n2 join\n3.000 strokewidth\n1 filled\n//\n0 0 m\n0 stroked\n//\n0 0 m\n"));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_TRUE(read[0].isSVG());
    EXPECT_TRUE(read[0].isFilled());
    EXPECT_TRUE(read[0].isStroked());
    EXPECT_EQ(read[0].lineCapStyle(), RZBezierPath::LineCap::Round);
    EXPECT_EQ(read[0].lineJoinStyle(), RZBezierPath::LineJoin::Bevel);
    EXPECT_EQ(read[0].lineWidth(), 3);
    // Becoming an SVG path must lose neither the elements nor the attributes read before the flag
    // line.
    EXPECT_EQ(read[0].elementCount(), 2);
    EXPECT_TRUE(read[1].isSVG());
    EXPECT_FALSE(read[1].isFilled());
    EXPECT_FALSE(read[1].isStroked());
    EXPECT_FALSE(read[2].isSVG());

    // An SVG path converts to itself, flags kept.
    RZSVGBezierPath svg(read[0]);
    EXPECT_TRUE(svg.isFilled());
    EXPECT_EQ(RZPathText::convertToSVGBezier(read[1]).isStroked(), false);
    const RZSVGBezierPath plain = RZPathText::convertToSVGBezier(polyline({{0, 0}, {1, 1}}));
    EXPECT_FALSE(plain.isFilled());
    EXPECT_TRUE(plain.isStroked());
    // Both flags are written for an SVG path even if only one was read, while the third path stays
    // plain and gets none.
    EXPECT_EQ(RZPathText::pathStringFromBezierPaths(read),
              QStringLiteral("0.00 0.00 m\n5.00 5.00 l\n1 cap\n2 join\n3.000 strokewidth\n1 filled\n1 stroked\n//\n"
                             "0.00 0.00 m\n0 cap\n0 join\n1.000 strokewidth\n0 filled\n0 stroked\n//\n"
                             "0.00 0.00 m\n0 cap\n0 join\n1.000 strokewidth\n"));
}

TEST(RZPathText, TheMatrixMapsEveryPoint)
{
    QTransform matrix(2, 0, 0, 3, 10, 20); // x' = 2x + 10, y' = 3y + 20
    const RZBezierPath read = RZPathText::bezierPathsFromString(
        QStringLiteral("1 1 m\n1 2 3 4 nan 6 c\n2 2 l\n"), matrix).at(0);
    // 2 * 1 + 10 = 12 and 3 * 1 + 20 = 23.
    EXPECT_EQ(read.elementAt(0).points[0], QPointF(12, 23));
    // The curve's end point is (nan, 6), so it is left out with a matrix just as without one.
    EXPECT_EQ(types(read), (std::vector<ElementType>{ElementType::MoveTo, ElementType::LineTo}));
    const RZBezierPath curve = RZPathText::bezierPathsFromString(
        QStringLiteral("1 1 m\nnan 2 3 4 5 6 c\n"), QTransform().rotate(90)).at(0);
    // A turn by 90 degrees maps (x, y) to (-y, x), so the end point (5, 6) becomes (-6, 5). The
    // replacement must be mapped exactly once.
    EXPECT_TRUE(near(curve.elementAt(1).points[0], {-6, 5}, 1e-9)); // the end point, mapped
    EXPECT_TRUE(near(curve.elementAt(1).points[1], {-4, 3}, 1e-9));
}

TEST(RZPathText, BoundsForPaths)
{
    const RZBezierPath square = RZBezierPath::bezierPathWithRect({0, 0, 10, 10});
    // Half the line width is added on each side, so width 2 turns 0..10 into -1..11. The empty
    // path adds nothing.
    EXPECT_EQ(RZPathText::boundsForPaths({RZBezierPath(), square}, 2), QRectF(-1, -1, 12, 12));
    // Without paths the result is an empty rectangle at the origin, still grown by the width.
    EXPECT_EQ(RZPathText::boundsForPaths({}, 2), QRectF(-1, -1, 2, 2));
    EXPECT_EQ(RZPathText::boundsForPaths({square, RZBezierPath::bezierPathWithRect({20, -5, 1, 1})}, 0),
              QRectF(0, -5, 21, 15));
    // A lone point counts even though it has no size.
    RZBezierPath point;
    point.moveTo({30, 30});
    // QRectF's own union skips a null rectangle, so joining plain bounds could lose such a point.
    EXPECT_EQ(RZPathText::boundsForPaths({square, point}, 0), QRectF(0, 0, 30, 30));

    QVariantMap dictionary{{QStringLiteral("path"), RZPathText::pathStringFromBezier(square)}};
    // Without a strokeWidth entry the margin is 0.5, half of a width of 1; the entry of 4 below
    // makes it 2.
    EXPECT_EQ(RZPathText::boundsForDictionary(dictionary), QRectF(-0.5, -0.5, 11, 11));
    dictionary.insert(QStringLiteral("strokeWidth"), 4.0f);
    EXPECT_EQ(RZPathText::boundsForDictionary(dictionary), QRectF(-2, -2, 14, 14));
}

TEST(RZSVGBezierPath, DrawsFillAndStrokeByItsFlags)
{
    const RZBezierPath square = RZBezierPath::bezierPathWithRect({10, 10, 20, 20});
    // Draws the square on white and samples two pixels: the centre, which only a fill reaches, and
    // one just inside the left edge at x = 10, which a stroke covers too.
    auto drawn = [&](bool filled, bool stroked) {
        QImage image = geometrytest::whiteImage(40, 40);
        RZSVGBezierPath svg(square);
        svg.setFilled(filled);
        svg.setStroke(stroked);
        svg.setLineWidth(1);
        QPainter painter(&image);
        svg.draw(&painter, Qt::black, 4);
        // End painting before the pixels are read.
        painter.end();
        return std::make_pair(image.pixelColor(20, 20), image.pixelColor(11, 20));
    };
    EXPECT_EQ(drawn(true, false).first, QColor(Qt::black));
    EXPECT_EQ(drawn(false, true).first, QColor(Qt::white));
    EXPECT_EQ(drawn(false, true).second, QColor(Qt::black)); // width 1 × 4 reaches in by 2
    EXPECT_EQ(drawn(false, false).second, QColor(Qt::white));
}
