#include "geometry/svg/RZPathSVGData.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// "M x,y", "L x,y", "C c1 c2 end", "Z", joined by blanks.
QString elementsText(const RZBezierPath &path)
{
    auto point = [](const QPointF &p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); };
    QStringList out;
    for (const RZBezierPath::Element &e : path.elements()) {
        switch (e.type) {
        case RZBezierPath::ElementType::MoveTo: out << "M " + point(e.points[0]); break;
        case RZBezierPath::ElementType::LineTo: out << "L " + point(e.points[0]); break;
        case RZBezierPath::ElementType::CurveTo:
            out << "C " + point(e.points[0]) + " " + point(e.points[1]) + " " + point(e.points[2]);
            break;
        case RZBezierPath::ElementType::ClosePath: out << QStringLiteral("Z"); break;
        }
    }
    return out.join(u' ');
}

QString numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(i % 10);
    return list.join(u' ');
}

TEST(SVGPathData, ReadsEachCommandAsTheDrawingsExpect)
{
    struct Case {
        QString data;
        QString elements;
    } cases[] = {
        // Moves: further points are moves too, never lines.
        {"M 0 0 10 10", "M 0,0 M 10,10"},
        {"m 1 2 3 4", "M 1,2 M 4,6"},
        {"M 1 1 m 2 2", "M 1,1 M 3,3"},
        {"M0,0,10,20", "M 0,0 M 10,20"},
        // A relative move after a close starts from the closed subpath's start.
        {"M 1 1 L 10 1 z m 5 5 l 1 0", "M 1,1 L 10,1 Z M 6,6 L 7,6"},
        // Numbers: exponents, signs and points as separators.
        {"M1e2-2.5E-1L.5.5 1e+1-1e0", "M 100,-0.25 L 0.5,0.5 L 10,-1"},
        {"M 1e 2 L 3 4", "M 0,0 L 3,4"},
        {"M 0 0 H 10 V 5 h -2 v -1", "M 0,0 L 10,0 L 10,5 L 8,5 L 8,4"},
        // Away from the origin absolute and relative lines part ways.
        {"M 5 5 H 10 V 20 h -2 v -1 H 3 4", "M 5,5 L 10,5 L 10,20 L 8,20 L 8,19 L 3,19 L 4,19"},
        {"M 0 0 C 1 1 2 2 3 3 c 1 0 1 1 0 1", "M 0,0 C 1,1 2,2 3,3 C 4,3 4,4 3,4"},
        // Quadratics become cubics with both controls on the control point.
        {"M 0 0 Q 1 1 2 0 T 4 0", "M 0,0 C 1,1 1,1 2,0 C 3,-1 3,-1 4,0"},
        {"M 0 0 C 1 1 2 2 3 3 s 1 1 2 2", "M 0,0 C 1,1 2,2 3,3 C 4,4 4,4 5,5"},
        // A smooth curve after anything but a curve ends the whole parse.
        {"M 0 0 S 1 1 2 2 L 5 5", "M 0,0"},
        {"M 0 0 L 1 1 T 2 2 L 5 5", "M 0,0 L 1,1"},
        // Counts that do not fit draw nothing; the next command is read.
        {"M 0 0 C 1 1 2 2 L 5 5", "M 0,0 L 5,5"},
        {"M 0 0 Q 1 1 2 2 3 3 L 5 5", "M 0,0 L 5,5"},
        {"M 0 0 L 1 1 2", "M 0,0 L 1,1"},
        // Arcs are passed over and leave the current point.
        {"M 0 0 A 5 5 0 0 1 10 10 l 1 1", "M 0,0 L 1,1"},
        {"M 0 0 # L 2 2", "M 0,0 L 2,2"},
        // Drawing before any move starts from the origin.
        {"L 10 10", "M 0,0 L 10,10"},
        {"h 5", "M 0,0 L 5,0"},
        {"c 1 1 2 2 3 3", "M 0,0 C 1,1 2,2 3,3"},
        {"Z M 1 1", "M 1,1"},
        {"", ""},
        // A command reads at most 1000 numbers; the rest are passed over.
        {"M 0 0 C " + numbers(1001) + " L 7 7", "M 0,0 L 7,7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data.left(60).toStdString());
        const RZSVGBezierPath path = rzpath::bezierPathWithSVGPathDataString(c.data);
        EXPECT_EQ(elementsText(path), c.elements);
        EXPECT_FALSE(path.isFilled());
        EXPECT_TRUE(path.isStroked());
    }
}

// Lines take the first 500 points; the numbers after them are neither
// drawn nor read as the next command's.
TEST(SVGPathData, LinesTakeTheFirstThousandNumbers)
{
    const RZSVGBezierPath path = rzpath::bezierPathWithSVGPathDataString("M 0 0 L " + numbers(1004) + " L 7 7");
    ASSERT_EQ(path.elementCount(), 1 + 500 + 1);
    EXPECT_EQ(path.elementAt(500).points[0], QPointF(8, 9));
    EXPECT_EQ(path.elementAt(501).points[0], QPointF(7, 7));
}

TEST(SVGPathData, PolylineMovesToItsFirstPointAndLinesToTheRest)
{
    struct Case {
        QString points;
        QString elements;
    } cases[] = {
        {"10,20 30,40 50,60", "M 10,20 L 30,40 L 50,60"},
        {" 1 2,3 4 5", "M 1,2 L 3,4"},
        {"", ""},
        {"x 1 2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points.toStdString());
        EXPECT_EQ(elementsText(rzpath::bezierPathWithPolylineDataString(c.points)), c.elements);
    }
}

} // namespace
