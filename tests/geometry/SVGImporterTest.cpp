/*
 * Imports small SVG documents and checks the resulting tree, the paths collected from it and the
 * marks built from its top-level nodes. Successful imports replace the importer's drawing, while
 * failed ones leave it as it was, so some tests reuse one importer on purpose. Names pass through
 * a decoder for escaped characters, and the first letter of a child's name decides which list of a
 * mark its paths join. The last test runs the same steps on the bundled resource.
 */
#include "geometry/svg/RZSVGGroup.h"
#include "geometry/svg/RZSVGImporter.h"
#include "geometry/svg/RZSVGPath.h"

#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using Cap = RZBezierPath::LineCap;
using Join = RZBezierPath::LineJoin;

RZBezierPathList allPaths(const RZSVGImporter &importer)
{
    RZBezierPathList paths;
    // The tree can be null even after a successful import, when the root is a lone shape.
    if (importer.tree())
        importer.tree()->collectPathsIn(paths);
    return paths;
}

// Wraps content in a root element, with or without the SVG namespace, since the importer has to
// accept both.
QByteArray svg(const QByteArray &content, bool namespaced = true)
{
    return (namespaced ? "<svg xmlns='http://www.w3.org/2000/svg'>" : "<svg>") + content + "</svg>";
}

TEST(RZSVGImporter, ShapesCarryTheirLineAttributesAndFlags)
{
    // Expected values per element; bounds cover the geometry without the line width. Fill and
    // stroke are on unless the value is exactly "none", so "None" still fills, whereas cap and
    // join words ignore case. Unknown words fall back to Butt and Miter, and "3px" reads as 3.
    struct Case {
        QByteArray element;
        bool filled;
        bool stroked;
        Cap cap;
        Join join;
        qreal width;
        QRectF bounds;
    } cases[] = {
        {"<path d='M0 0 L4 2'/>", true, true, Cap::Butt, Join::Miter, 1, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' fill='none'/>", false, true, Cap::Butt, Join::Miter, 1, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' stroke='none'/>", true, false, Cap::Butt, Join::Miter, 1, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' fill='None'/>", true, true, Cap::Butt, Join::Miter, 1, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' stroke-linecap='ROUND' stroke-linejoin='Bevel' stroke-width='2.5'/>", true, true,
         Cap::Round, Join::Bevel, 2.5, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' stroke-linecap='square' stroke-linejoin='round' stroke-width='3px'/>", true, true,
         Cap::Square, Join::Round, 3, {0, 0, 4, 2}},
        {"<path d='M0 0 L4 2' stroke-linecap='wide' stroke-linejoin='soft'/>", true, true, Cap::Butt,
         Join::Miter, 1, {0, 0, 4, 2}},
        // A line without an end goes to the origin.
        {"<line x1='3' y1='4'/>", true, true, Cap::Butt, Join::Miter, 1, {0, 0, 3, 4}},
        {"<circle cx='5' cy='6' r='2'/>", true, true, Cap::Butt, Join::Miter, 1, {3, 4, 4, 4}},
        {"<polyline points='1,1 5,1 5,3'/>", true, true, Cap::Butt, Join::Miter, 1, {1, 1, 4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element.toStdString());
        for (bool namespaced : {true, false}) {
            RZSVGImporter importer;
            ASSERT_TRUE(importer.importData(svg(c.element, namespaced)));
            const RZBezierPathList paths = allPaths(importer);
            // Must be an ASSERT, because paths[0] is read next.
            ASSERT_EQ(paths.size(), 1u);
            const RZBezierPath &path = paths[0];
            EXPECT_TRUE(path.isSVG());
            EXPECT_EQ(path.isFilled(), c.filled);
            EXPECT_EQ(path.isStroked(), c.stroked);
            EXPECT_EQ(path.lineCapStyle(), c.cap);
            EXPECT_EQ(path.lineJoinStyle(), c.join);
            EXPECT_DOUBLE_EQ(path.lineWidth(), c.width);
            EXPECT_EQ(path.bounds(), c.bounds);
        }
    }
}

TEST(RZSVGImporter, ReadsOnlyGroupsAndShapes)
{
    // Only the number of surviving paths is compared. In the last case 1e400 is too large even for
    // a double, while 1e39 and 1e40 exceed only a float; the plain path after them still gets
    // through.
    struct Case {
        const char *name;
        QByteArray data;
        int paths;
    } cases[] = {
        {"unknown elements are skipped with their content",
         svg("<defs><path d='M0 0 L1 1'/></defs><rect width='4' height='4'/><g><g><path d='M0 0 L1 1'/></g></g>"),
         1},
        {"an svg inside the drawing is skipped", svg("<svg><path d='M0 0 L1 1'/></svg>"), 0},
        {"names are compared case-sensitively", svg("<Path d='M0 0 L1 1'/><G><path d='M0 0 L1 1'/></G>"), 0},
        {"a root group is a drawing", "<g><path d='M0 0 L1 1'/><line x2='1'/></g>", 2},
        // Numbers beyond single precision would reach drawing as infinities.
        {"shapes out of range are dropped",
         svg("<path d='M0 0 L1e400 0'/><circle r='1e39'/><path d='M0 0 L1 1' stroke-width='1e40'/>"
             "<path d='M0 0 L1 1'/>"),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RZSVGImporter importer;
        // Finding nothing to draw is not a failure, so the import succeeds even where no path is
        // expected.
        ASSERT_TRUE(importer.importData(c.data));
        EXPECT_EQ(allPaths(importer).size(), size_t(c.paths));
    }
}

TEST(RZSVGImporter, UnreadableDataKeepsTheEarlierDrawing)
{
    RZSVGImporter importer;
    ASSERT_TRUE(importer.importData(svg("<path d='M0 0 L1 1'/>")));
    // The path element is never closed, so the XML is malformed.
    EXPECT_FALSE(importer.importData("<svg><path d='M0 0 L1 1'></svg>"));
    EXPECT_EQ(allPaths(importer).size(), 1u);

    // Each point finite, the drawing's width or height not: whoever sizes
    // the drawing would meet infinities.
    for (const QByteArray &wide : {svg("<path d='M-1e308 0 L1e308 0'/>"),
                                   svg("<g><path d='M0 -1e308 L1 0'/></g><path d='M5 5 L6 1e308'/>")}) {
        EXPECT_FALSE(importer.importData(wide));
        EXPECT_EQ(allPaths(importer).size(), 1u);
    }

    // A lone shape has no group to go into.
    ASSERT_TRUE(importer.importData("<path d='M0 0 L1 1'/>"));
    EXPECT_EQ(importer.tree(), nullptr);
    EXPECT_TRUE(importer.marksToArrayOfDicts().isEmpty());
}

TEST(RZSVGGroup, DecodesEscapedNames)
{
    // An escape is "_x", hexadecimal digits and a closing "_". In "_x2C_" the C is 67 - 55 = 12,
    // so the code is 2 * 16 + 12 = 44, a comma. Underscores left after decoding become blanks,
    // including a decoded one: "a_x5F_b" turns into "a_b" and then "a b". Code 0, an escape
    // without digits and surrogate codes such as D800 yield nothing.
    struct Case {
        QString name;
        QString decoded;
    } cases[] = {
        {"Insert_x2C__space", "Insert, space"},
        {"a_x20_b", "a b"},
        {"plain", "plain"},
        {"two_words_", "two words "},
        // An escape at the end runs through the end of the name.
        {"end_x41", "endA"},
        // Every character but a digit counts its code minus 55: "a" counts 42.
        {"_xa_", QString(QChar(42))},
        {"_x1a_", QString(QChar(16 + 42))},
        // A decoded character can begin the next escape.
        {"_x5F_x41_", "A"},
        {"a_x5F_b", "a b"},
        // Escapes that give no character are dropped.
        {"a_x0_b", "ab"},
        {"a_x_b", "ab"},
        {"a_xD800_b", "ab"},
        {"a_xDFFF", "a"},
        {"_x", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(RZSVGGroup::decodedName(c.name), c.decoded);
    }
}

TEST(RZSVGImporter, SortsMarkDrawingsByTheirFirstLetter)
{
    RZSVGImporter importer;
    // The children cover every sorting case: names starting with e, p or m go to editing,
    // proofreading or margin. Those starting with x or a capital E, and the group without an id,
    // are left out.
    ASSERT_TRUE(importer.importData(svg(
        "<g id='Delete_x2C__quickly'>"
        "  <g id='e1'><path id='_x' d='M0 0 L1 0'/><g><line x2='2'/></g><circle r='3'/></g>"
        "  <g id='p1'><line x2='4'/></g>"
        "  <g id='x1'><line x2='5'/></g>"
        "  <g id='E1'><line x2='6'/></g>"
        "  <g><line x2='7'/></g>"
        "  <path id='m1' d='M0 0 L8 0'><line x2='9'/></path>"
        "  <g id='e2'/>"
        "</g>"
        "<line id='Loose' x2='1'/>")));
    const QList<RZSVGMark> marks = importer.marksToArrayOfDicts();
    ASSERT_EQ(marks.size(), 2);
    const RZSVGMark &mark = marks[0];
    EXPECT_EQ(mark.name, "Delete, quickly");
    // e1 and e2 both count; an empty group still takes a place, with an empty list of paths.
    ASSERT_EQ(mark.editing.size(), 2);
    // Depth first, in document order.
    ASSERT_EQ(mark.editing[0].size(), 3u);
    EXPECT_EQ(mark.editing[0][0].currentPoint(), QPointF(1, 0));
    EXPECT_EQ(mark.editing[0][1].currentPoint(), QPointF(2, 0));
    EXPECT_EQ(mark.editing[0][2].bounds(), QRectF(-3, -3, 6, 6));
    EXPECT_TRUE(mark.editing[1].empty());
    ASSERT_EQ(mark.proofreading.size(), 1);
    EXPECT_EQ(mark.proofreading[0][0].currentPoint(), QPointF(4, 0));
    // A path node is a drawing too; children of a shape element are not read.
    ASSERT_EQ(mark.margin.size(), 1);
    // The line inside the path element would have made this 2.
    ASSERT_EQ(mark.margin[0].size(), 1u);
    EXPECT_EQ(mark.margin[0][0].currentPoint(), QPointF(8, 0));

    EXPECT_EQ(marks[1].name, "Loose");
    // A top-level shape gives a mark with its name, but its own path is not put in any list.
    EXPECT_TRUE(marks[1].editing.isEmpty() && marks[1].proofreading.isEmpty() && marks[1].margin.isEmpty());
}

TEST(RZSVGImporter, LoadsTheProofreadingMarksResource)
{
    const QString file = platform::Bundle::mainBundle().pathForResource(QStringLiteral("ProofreadingMarks"),
                                                                        QStringLiteral("svg"));
    QFile svgFile(file);
    // Stop here if the resource cannot be opened, and show the path that was tried.
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly)) << file.toStdString();
    RZSVGImporter importer;
    ASSERT_TRUE(importer.importData(svgFile.readAll()));
    const QList<RZSVGMark> marks = importer.marksToArrayOfDicts();
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].name, "Delete");
    EXPECT_EQ(marks[1].name, "Insert, space");
    EXPECT_EQ(marks[2].name, "New paragraph");
    for (const RZSVGMark &mark : marks) {
        SCOPED_TRACE(mark.name.toStdString());
        // Each mark needs at least two drawings, spread over the three lists in any way.
        EXPECT_GE(mark.editing.size() + mark.proofreading.size() + mark.margin.size(), 2);
        // Looping over pointers avoids copying the lists.
        for (const auto *lists : {&mark.editing, &mark.proofreading, &mark.margin})
            for (const RZBezierPathList &drawing : *lists) {
                ASSERT_FALSE(drawing.empty());
                for (const RZBezierPath &path : drawing) {
                    // A single element would be a bare move that draws nothing.
                    EXPECT_GT(path.elementCount(), 1);
                    const QRectF bounds = path.bounds();
                    // Marks must fit a 40 by 40 box measured from the origin. Line width is not
                    // part of bounds, so a stroke on the edge may reach past it.
                    EXPECT_TRUE(bounds.left() >= 0 && bounds.top() >= 0 && bounds.right() <= 40
                                && bounds.bottom() <= 40);
                }
            }
    }
}

} // namespace
