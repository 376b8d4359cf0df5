// The rules behind scaling by handles, the selection rectangle's handles
// and the measurement label, case by case.
#include <gtest/gtest.h>

#include "editing/RZPDFMeasurement.h"
#include "foundation/KWPreferencesManager.h"
#include "view/RZPDFDocDisplayCursors.h"
#include "editing/RZPDFDocDisplayDragging.h"

#include <cmath>

namespace {

using Dragging = RZPDFDocDisplayDragging;

TEST(ArrangingRulesTest, ScaleFactorsFollowTheConstraints)
{
    // constrain and proportional are separate switches. The last two proportional rows show the
    // second one winning when both are set, since the result is 0.15 on both axes and not a pair
    // of differing factors.
    struct Case {
        const char *name;
        double fx, fy;
        bool constrain, proportional;
        QPointF expected;
    };
    // Under constrain, 1.5 and 1.2 count as one size: both axes take the larger magnitude and keep
    // their own signs. With 3 and 1.1, only the x change survives and y goes back to 1.
    // Proportional takes the larger signed factor for both axes, with 0.15 as its floor, so -2 and
    // -3 end at 0.15.
    const Case cases[] = {
        {"free", 1.5, 0.5, false, false, {1.5, 0.5}},
        {"free mirrors", -1, 2, false, false, {-1, 2}},
        {"constrain, nearly uniform", 1.5, 1.2, true, false, {1.5, 1.5}},
        {"constrain, nearly uniform, mirrored", -1.5, 1.2, true, false, {-1.5, 1.5}},
        {"constrain, lopsided keeps y", 3, 1.1, true, false, {3, 1}},
        {"constrain, lopsided keeps x", 1.1, 0.2, true, false, {1, 0.2}},
        {"constrain, x zero: y stays", 0, 1.5, true, false, {0, 1}},
        {"constrain, both zero", 0, 0, true, false, {1, 0}},
        {"free keeps both", 0.5, 2, false, false, {0.5, 2}},
        {"proportional", 0.5, 2, false, true, {2, 2}},
        {"proportional never mirrors", -2, -3, false, true, {0.15, 0.15}},
        {"proportional at least 0.15", 0.01, -1, true, true, {0.15, 0.15}},
        {"not a number", NAN, 2, false, false, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF s = Dragging::scaleWith(c.fx, c.fy, c.constrain, c.proportional);
        EXPECT_DOUBLE_EQ(s.x(), c.expected.x());
        EXPECT_DOUBLE_EQ(s.y(), c.expected.y());
        // A NaN factor is replaced by 1 on its own axis, so the other axis still scales.
        EXPECT_TRUE(std::isfinite(s.x()) && std::isfinite(s.y()));
    }
    // Along one axis: the anchor's snapped place over the unsnapped span.
    EXPECT_DOUBLE_EQ(Dragging::scaleFactor(false, 500, 0, 100, 0), 1);
    EXPECT_DOUBLE_EQ(Dragging::scaleFactor(true, 150, 0, 100, 0), 1.5);
    // The third and fifth arguments are offsets within the span: (150 - 18) / (100 - 20) = 132 /
    // 80 = 1.65.
    EXPECT_DOUBLE_EQ(Dragging::scaleFactor(true, 150, 18, 100, 20), 1.65);
    // Here the span is 100 - 100 = 0. The expected 50 is the distance 150 - 100 over a divisor of
    // 1, so no division by zero takes place.
    EXPECT_DOUBLE_EQ(Dragging::scaleFactor(true, 150, 100, 100, 100), 50);
}

TEST(ArrangingRulesTest, SelectionRectangleHandlesMoveTheirEdgesAndNeverCross)
{
    // The rectangle covers x 100 to 150 and y 100 to 140, and the points checked further down are
    // its corners and edge midpoints.
    const QRectF r(100, 100, 50, 40);
    struct Case {
        int handle;
        QPointF by;
        QRectF expected;
    };
    // Handles 0 to 3 are corners and move two edges, while 4 to 7 are sides and ignore the
    // movement along their edge. -1 shifts the whole rectangle, and the unknown handle 8 leaves it
    // alone. Merely reaching the opposite edge is refused too: handle 7 moved by -50 would give
    // width 0, so the width stays 50.
    const Case cases[] = {
        {-1, {10, -5}, {110, 95, 50, 40}},
        {0, {10, 10}, {110, 110, 40, 30}},
        {1, {10, 10}, {100, 100, 60, 50}},
        {2, {10, 10}, {100, 110, 60, 30}},
        {3, {10, 10}, {110, 100, 40, 50}},
        {4, {10, 10}, {100, 110, 50, 30}},
        {5, {10, -10}, {100, 100, 50, 30}},
        {6, {-10, 0}, {90, 100, 60, 40}},
        {7, {-10, 0}, {100, 100, 40, 40}},
        // Past the opposite edge: that edge stays.
        {0, {60, 45}, {100, 100, 50, 40}},
        {7, {-50, 0}, {100, 100, 50, 40}},
        {5, {0, -40}, {100, 100, 50, 40}},
        {8, {5, 5}, {100, 100, 50, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(RZPDFDocDisplayCursors::movedSelectionRect(r, c.handle, c.by), c.expected);
    }
    // The index into this list is the handle number used above, so both functions must keep the
    // same order: 1 is the bottom right corner here as well.
    const auto handles = RZPDFDocDisplayCursors::handleRects(r);
    EXPECT_TRUE(handles[0].contains(r.topLeft()));
    EXPECT_TRUE(handles[1].contains(QPointF(150, 140)));
    EXPECT_TRUE(handles[2].contains(QPointF(150, 100)));
    EXPECT_TRUE(handles[3].contains(QPointF(100, 140)));
    EXPECT_TRUE(handles[4].contains(QPointF(125, 100)) && handles[5].contains(QPointF(125, 140)));
    EXPECT_TRUE(handles[6].contains(QPointF(100, 120)) && handles[7].contains(QPointF(150, 120)));
}

TEST(ArrangingRulesTest, MeasurementsReadInThePreferredUnit)
{
    // The manager is shared by the whole process, so the unit is saved here and put back at the
    // end. The checks in the loop are EXPECTs, which let the test run on to that restore.
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const int saved = prefs->measurementUnits();
    const struct {
        int unit;
        const char *text;
    } cases[] = {{0, "72.0 pts"}, {1, "1.00 in"}, {2, "25.4 mm"}, {7, ""}};
    for (const auto &c : cases) {
        prefs->setMeasurementUnits(c.unit);
        // The line runs from y 10 to y 82, which is 72 points, or one inch, or 25.4 mm. Unit 7 is
        // none of the known ones and gives an empty label.
        RZPDFMeasurement line(nullptr, QPointF(10, 10));
        line.setEndPoint(QPointF(10, 82));
        EXPECT_EQ(line.labelString(), QString::fromLatin1(c.text));
    }
    prefs->setMeasurementUnits(saved);
}

} // namespace
