// Alignment guides: which edges, centres and baselines line up with a
// dragged rectangle, the tolerance, the tie rules and the drawn lines.
#include <gtest/gtest.h>

#include "view/RZPDFGuides.h"
#include "model/imprints/RZPDFImprint.h"

#include <cfloat>

namespace {

// A page object of a given rectangle; text boxes answer a baseline 10
// points below their top, and some objects take no part in guides.
class Box : public RZPDFImprint {
public:
    Box(bool textBox, bool usedWithGuides) : m_textBox(textBox), m_usedWithGuides(usedWithGuides) {}
    bool isUsedWithGuides() const override { return m_usedWithGuides; }
    bool isUsedWithBaselineGuides() const override { return m_textBox; }
    float distanceFromTopToBaselineGuide() const override { return m_textBox ? 10 : 0; }

private:
    bool m_textBox;
    bool m_usedWithGuides;
};

RZPDFImprintPtr box(const QRectF &r, bool textBox = false, bool usedWithGuides = true)
{
    auto object = std::make_shared<Box>(textBox, usedWithGuides);
    object->setRectControlPointsOrigin(r.topLeft(), r.bottomRight(), 0);
    return object;
}

RZPDFGuides::TextLines oneTextLine(double y)
{
    return {{50, 300, {QPointF(50, y)}}};
}

TEST(GuidesTest, ToleranceIsStrict)
{
    const RZPDFImprintPtr still = box(QRectF(100, 100, 50, 50));
    const RZPDFImprintPtr dragged = box(QRectF(0, 400, 30, 30));
    struct Case {
        double left;
        bool lined;
    };
    for (const Case c : {Case{105.0, false}, Case{104.99, true}, Case{95.0, false}, Case{95.01, true}}) {
        SCOPED_TRACE(c.left);
        RZPDFGuides guides;
        guides.addGuidesForImprints({still, dragged}, {}, {dragged});
        // Only the left edge may line up: vertical low edge, horizontal far away.
        guides.calculateGuidesForRect(QRectF(c.left, 400, 30, 30), RZPDFGuides::LowEdge, RZPDFGuides::AllEdges);
        EXPECT_EQ(!guides.verticalGuides().empty(), c.lined);
    }
}

TEST(GuidesTest, EdgeCodesChooseTheEdgesMatched)
{
    // Other object: left 100, right 200, centre 150; bottom 100, top 200, centre 150.
    const RZPDFImprintPtr still = box(QRectF(100, 100, 100, 100));
    struct Case {
        QRectF dragged;
        int vEdge;
        int hEdge;
        std::vector<quint64> vertical;
        std::vector<quint64> horizontal;
    };
    const std::vector<Case> cases = {
        // Left edge at 201 meets the right edge at 200; its own right edge at 241 meets nothing.
        {QRectF(201, 500, 40, 40), 0, 0, {RZPDFGuide::RightEdge}, {}},
        // The same with only the high (right) edge asked: nothing.
        {QRectF(201, 500, 40, 40), 2, 0, {}, {}},
        // Right edge at 102 meets the left edge 100: high edge only.
        {QRectF(62, 500, 40, 40), 2, 0, {RZPDFGuide::LeftEdge}, {}},
        {QRectF(62, 500, 40, 40), 1, 0, {}, {}},
        // Centre to centre only (edges far apart): 150 vs 151.
        {QRectF(141, 500, 20, 40), 0, 0, {RZPDFGuide::HorizontalCentre}, {}},
        {QRectF(141, 500, 20, 40), 1, 0, {}, {}},
        // Horizontal: bottom 198 meets the top 200 (low edge); top edge 238 nothing.
        {QRectF(500, 198, 40, 40), 0, 1, {}, {RZPDFGuide::TopEdge}},
        {QRectF(500, 198, 40, 40), 0, 2, {}, {}},
        // Vertical centre 152 vs 150.
        {QRectF(500, 142, 40, 20), 0, 0, {}, {RZPDFGuide::VerticalCentre}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        RZPDFGuides guides;
        guides.addGuidesForImprints({still}, {}, {});
        guides.calculateGuidesForRect(c.dragged, c.vEdge, c.hEdge);
        std::vector<quint64> vertical, horizontal;
        for (const RZPDFGuide &g : guides.verticalGuides())
            vertical.push_back(g.type);
        for (const RZPDFGuide &g : guides.horizontalGuides())
            horizontal.push_back(g.type);
        EXPECT_EQ(vertical, c.vertical);
        EXPECT_EQ(horizontal, c.horizontal);
    }
}

TEST(GuidesTest, ClosestGuideTiesAndSignedDistances)
{
    struct Case {
        const char *what;
        std::vector<QRectF> others;
        QRectF dragged;
        double vDistance;      // DBL_MAX: none
        double vCoordinate;
        double hDistance;
        double hCoordinate;
    };
    const std::vector<Case> cases = {
        // Guides at 103 and 107 both 2 from the left edge 105: the first in the list wins.
        {"equal distance, first wins", {QRectF(103, 600, 30, 1), QRectF(107, 700, 30, 1)}, QRectF(105, 100, 50, 20), -2,
         103, DBL_MAX, 0},
        // An X guide 2 from both the left and the right edge reports the right edge.
        {"left and right tie, right edge", {QRectF(102, 600, 30, 1)}, QRectF(100, 100, 4, 20), -2, 102, DBL_MAX, 0},
        // A Y guide 2 from both the bottom and the top edge reports the top edge.
        {"bottom and top tie, top edge", {QRectF(600, 102, 1, 30)}, QRectF(300, 100, 20, 4), DBL_MAX, 0, -2, 102},
        // Nearer guide wins over earlier: 101 is 4 away from 105, 108 is 3 away.
        {"nearest wins", {QRectF(101, 600, 30, 1), QRectF(108, 700, 30, 1)}, QRectF(105, 100, 50, 20), 3, 108, DBL_MAX,
         0},
        {"no candidates", {}, QRectF(105, 100, 50, 20), DBL_MAX, 0, DBL_MAX, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RZPDFImprintList others;
        for (const QRectF &r : c.others)
            others.push_back(box(r));
        RZPDFGuides guides;
        guides.addGuidesForImprints(others, {}, {});
        guides.calculateGuidesForRect(c.dragged, RZPDFGuides::AllEdges, RZPDFGuides::AllEdges);
        double dv = 0, dh = 0;
        const std::optional<RZPDFGuide> v = guides.closestVerticalGuide(&dv);
        const std::optional<RZPDFGuide> h = guides.closestHorizontalGuide(&dh);
        EXPECT_DOUBLE_EQ(dv, c.vDistance);
        EXPECT_DOUBLE_EQ(dh, c.hDistance);
        EXPECT_EQ(v.has_value(), c.vDistance != DBL_MAX);
        EXPECT_EQ(h.has_value(), c.hDistance != DBL_MAX);
        if (v) {
            EXPECT_DOUBLE_EQ(v->coordinate, c.vCoordinate);
        }
        if (h) {
            EXPECT_DOUBLE_EQ(h->coordinate, c.hCoordinate);
        }
    }
}

TEST(GuidesTest, BaselinesOnlyForOneDraggedTextBox)
{
    const RZPDFImprintPtr textA = box(QRectF(100, 100, 100, 40), true);
    const RZPDFImprintPtr textB = box(QRectF(300, 300, 100, 40), true);
    const RZPDFImprintPtr picture = box(QRectF(400, 500, 50, 50));
    struct Case {
        const char *what;
        RZPDFImprintList dragged;
        size_t baselines;
    };
    // One text box: the other text box's baseline (340 - 10) and the page's line.
    for (const Case &c : {Case{"one text box", {textB}, 2}, Case{"two text boxes", {textA, textB}, 0},
                          Case{"a picture", {picture}, 0}}) {
        SCOPED_TRACE(c.what);
        RZPDFGuides guides;
        guides.addGuidesForImprints({textA, textB, picture}, oneTextLine(250), c.dragged);
        EXPECT_EQ(guides.blGuides().size(), c.baselines);
    }

    // Dragging text box B so that its baseline (top - 10) comes 1 point
    // above the page's line at 250: that baseline is found, distance -1.
    RZPDFGuides guides;
    guides.addGuidesForImprints({textA, textB, picture}, oneTextLine(250), {textB});
    ASSERT_EQ(guides.blGuides().front().coordinate, 130);
    guides.calculateGuidesForRect(QRectF(600, 241, 100, 20), RZPDFGuides::AllEdges, RZPDFGuides::AllEdges);
    double d = 0;
    const std::optional<RZPDFGuide> nearest = guides.closestHorizontalGuide(&d);
    ASSERT_TRUE(nearest);
    EXPECT_EQ(nearest->type, RZPDFGuide::Baseline);
    EXPECT_DOUBLE_EQ(d, -1);

    // Placing a new text box: the nearest baseline at any distance, the
    // caller applies the tolerance.
    RZPDFGuides placing;
    placing.addGuidesForBaselines(oneTextLine(250));
    EXPECT_TRUE(placing.baselineOnlyMode());
    const std::optional<RZPDFGuide> line = placing.closestBaselineGuideToPoint(QPointF(80, 270), &d);
    ASSERT_TRUE(line);
    EXPECT_DOUBLE_EQ(d, -20);
    RZPDFGuides none;
    EXPECT_FALSE(none.closestBaselineGuideToPoint(QPointF(0, 0), &d));
    EXPECT_EQ(d, DBL_MAX);
}

TEST(GuidesTest, ObjectsOutsideGuidesGiveNoneButCanBeDragged)
{
    const RZPDFImprintPtr stampLike = box(QRectF(100, 100, 50, 50), false, false);
    const RZPDFImprintPtr picture = box(QRectF(300, 300, 50, 50));
    RZPDFGuides guides;
    guides.addGuidesForImprints({stampLike, picture}, {}, {});
    EXPECT_EQ(guides.xGuides().size(), 2u);
    EXPECT_EQ(guides.cyGuides().size(), 1u);

    RZPDFGuides dragging;
    dragging.addGuidesForImprints({stampLike, picture}, {}, {stampLike});
    dragging.calculateGuidesForRect(QRectF(302, 500, 50, 50), RZPDFGuides::AllEdges, RZPDFGuides::AllEdges);
    double d = 0;
    ASSERT_TRUE(dragging.closestVerticalGuide(&d));
    EXPECT_DOUBLE_EQ(d, -2);
}

TEST(GuidesTest, LineRunsFromTheSourceToTheDraggedRectangle)
{
    const RZPDFImprintPtr source = box(QRectF(100, 0, 50, 50));
    RZPDFGuides guides;
    guides.addGuidesForImprints({source}, {}, {});
    // Dragged well above the source, left edges two points apart.
    guides.calculateGuidesForRect(QRectF(102, 200, 30, 60), RZPDFGuides::AllEdges, RZPDFGuides::AllEdges);
    double d = 0;
    const std::optional<RZPDFGuide> v = guides.closestVerticalGuide(&d);
    ASSERT_TRUE(v);
    std::vector<QRectF> redisplayed;
    guides.generateDrawingPathForGuides({*v}, QPointF(10, 1000),
                                        [&redisplayed](const QRectF &r) { redisplayed.push_back(r); });
    ASSERT_TRUE(guides.drawingPath());
    // x 100 + 10; from the source's bottom 0 to the rectangle's top 260, moved up 1000.
    EXPECT_EQ(guides.drawingPath()->boundingRect(), QRectF(110, 1000, 0, 260));
    ASSERT_EQ(redisplayed.size(), 1u);
    EXPECT_EQ(redisplayed.front(), QRectF(109, 999, 2, 262));
    EXPECT_EQ(guides.drawingRectangles(), redisplayed);
    // The same with the dragged rectangle below the source.
    guides.calculateGuidesForRect(QRectF(102, -300, 30, 60), RZPDFGuides::AllEdges, RZPDFGuides::AllEdges);
    EXPECT_EQ(guides.drawingPathForGuide(*v, QPointF()).boundingRect(), QRectF(100, -300, 0, 350));

    guides.clearDrawingPath();
    EXPECT_FALSE(guides.drawingPath());
    EXPECT_TRUE(guides.drawingRectangles().empty());
}

TEST(GuidesTest, Description)
{
    EXPECT_EQ(RZPDFGuide(RZPDFGuide::TopEdge, 12.5, 1, 2).description(), QStringLiteral("<RZPDFGuide: Type: 4 (12.5 [1:2])>"));
    RZPDFGuides guides;
    guides.addGuidesForImprints({box(QRectF(0, 0, 10, 10))}, {}, {});
    const QString text = guides.description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<RZPDFGuides: X  Guides: ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("BL Guides: ()>")));
}

} // namespace
