// Page-object geometry: bounds, handles, edits, hit tests, cursor
// rectangles, search and the behaviour flags.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFImprint.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDrawing.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZCollector.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <limits>

using namespace offscreentest;
using Points = std::vector<QPointF>;

namespace {

// The order is lower left, upper left, upper right, lower right, with y upward. Handle numbers in
// these tests index this list, and side i runs from point i to the next: 0 left, 1 top, 2 right, 3
// bottom.
Points rectPoints(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// A placed object of the given class over an engine object, with `points`.
template <class T = RZPDFImprint>
std::shared_ptr<T> object(const Points &points)
{
    const QRectF frame(0, 0, 10, 10);
    // The engine object is a real one-page PDF of 10 by 10 units. The points set afterwards decide
    // where the object lies and how large it is, whatever the size of that page.
    auto engine = KWPDFImprint::imprintWithData(
        RZPDFDrawing::onePagePDF(frame, [](QPainter &p) { p.fillRect(0, 0, 10, 10, Qt::gray); }), QPointF());
    // No page owns the object, so these tests cover geometry that works without one.
    auto made = RZPDFImprint::make<T>(engine, nullptr);
    made->setControlPoints(points);
    return made;
}

// Reporting the text kind makes an object keep its rotation, where the base class falls back to an
// upright rectangle. Tests that need a turned object therefore use this class. It also supplies
// the string that search looks through.
class TextLike : public RZPDFImprint {
public:
    Kind kind() const override { return Kind::Text; }
    QString searchStringRep() const override { return text; }
    QString text;
};

// Compares the points in order, so the same rectangle started from another corner fails. An ASSERT
// leaves this helper but not the calling test; it stops the loop from indexing past a shorter
// list.
void expectPoints(const RZPDFImprintPtr &o, const Points &expected)
{
    const Points &actual = o->controlPoints();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-4) << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-4) << i;
    }
}

} // namespace

TEST(ImprintGeometry, BoundsPathClosesOnlyForMoreThanTwoPoints)
{
    const auto line = object({{0, 0}, {10, 5}});
    const RZBezierPath open = line->boundsPath();
    ASSERT_EQ(open.elementCount(), 2);
    EXPECT_NE(open.elementAt(1).type, RZBezierPath::ElementType::ClosePath);
    // The point is the exact middle of the line, yet no side is reported: two points have handles
    // but no sides.
    EXPECT_EQ(line->controlSideIndexAt(QPointF(5, 2.5), 1), -1);
    EXPECT_EQ(line->centerPoint(), QPointF(5, 2.5));

    const auto box = object(rectPoints(0, 0, 10, 10));
    // The four corners take elements 0 to 3, so the closing element is the fifth.
    EXPECT_EQ(box->boundsPath().elementAt(4).type, RZBezierPath::ElementType::ClosePath);
    EXPECT_EQ(box->centerPoint(), QPointF(5, 5));
    // The margin is uneven: 3.5 units on the low edges and 4 on the high ones, hence 20 + 7.5 =
    // 27.5.
    EXPECT_EQ(RZPDFImprint::rectExpandedForSelection(QRectF(10, 10, 20, 20), 1), QRectF(6.5, 6.5, 27.5, 27.5));
    // Zooming in narrows the margin without halving it: at zoom 2 the low edges move out by 2.25
    // and the high ones by 2.75.
    EXPECT_EQ(box->selectionBoundsWithZoom(2), QRectF(-2.25, -2.25, 15, 15));
}

TEST(ImprintGeometry, OppositePoints)
{
    struct Case {
        int n;
        int index;
        int opposite;
    };
    // With four points the opposite is the diagonal one, two places on. With two or three it is
    // the next point, wrapping round, so for three points 0 gives 1 and 2 gives 0.
    for (const Case &c : {Case{4, 0, 2}, Case{4, 1, 3}, Case{4, 2, 0}, Case{4, 3, 1}, Case{2, 0, 1}, Case{2, 1, 0},
                          Case{3, 0, 1}, Case{3, 2, 0}}) {
        Points points;
        // Each point has its own coordinates, so the returned origin shows which index was used.
        for (int i = 0; i < c.n; ++i)
            points.emplace_back(i, i * 10);
        const auto o = object(points);
        EXPECT_EQ(o->indexOriginForControlPoint(c.index), c.opposite) << c.n << " " << c.index;
        EXPECT_EQ(o->originForControlPoint(c.index), points[size_t(c.opposite)]);
    }
}

TEST(ImprintGeometry, HandleAndSideHitsAtZoomTwo)
{
    const auto o = object(rectPoints(100, 100, 150, 140));
    struct Case {
        QPointF at;
        int handle;
        int side;
    };
    // At zoom 2 a handle reaches 2 units each way from its corner, with the low edge included and
    // the high edge not: around x = 100, 98 hits and 102 misses. A point on a handle reports no
    // side, and just past the handle the side takes over, as (102.1, 100) does with the bottom
    // side.
    const Case cases[] = {
        {{101.9, 98.1}, 0, -1}, {{102.1, 100}, -1, 3}, {{98, 98}, 0, -1},  {{102, 100}, -1, 3},
        {{150, 140}, 2, -1},    {{151, 99}, 3, -1},    {{100, 120}, -1, 0}, {{125, 140}, -1, 1},
        {{150, 120}, -1, 2},    {{125, 120}, -1, -1},  {{97.9, 120}, -1, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(o->controlPointIndexAt(c.at, 2), c.handle) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(o->controlSideIndexAt(c.at, 2), c.side) << c.at.x() << "," << c.at.y();
    }
}

TEST(ImprintGeometry, ClicksSelectWithinFourUnits)
{
    const auto box = object(rectPoints(10, 10, 20, 20));
    // Each call uses a fresh collector, since collected objects stay in it and an earlier hit
    // would hide a later miss.
    auto hits = [&](const RZCollector::Argument &arg, int layer = 0) {
        RZCollector collector(arg, 1, layer);
        box->addIfSelected(collector);
        return !collector.objects().empty();
    };
    EXPECT_TRUE(hits(QPointF(15, 15)));
    // The box ends at x = 20, so 23 is 3 units away and still hits, while 25 is 5 away and misses.
    EXPECT_TRUE(hits(QPointF(23, 15)));
    EXPECT_FALSE(hits(QPointF(25, 15)));
    EXPECT_TRUE(hits(QPointF(15, 7)));
    EXPECT_TRUE(hits(QRectF(0, 0, 12, 12)));       // a rectangle meeting it
    EXPECT_FALSE(hits(QRectF(30, 30, 5, 5)));
    EXPECT_FALSE(hits(RZCollector::Argument()));   // the zero rectangle
    EXPECT_FALSE(hits(QPointF(15, 15), -1));       // another layer

    // Locking takes a content object out of reach of clicks; the next test shows that annotations
    // behave differently.
    box->setLocked(true);
    EXPECT_FALSE(hits(QPointF(15, 15)));

    for (const QPointF &bad : {QPointF(std::nan(""), 10), QPointF(10, std::nan(""))}) {
        const auto broken = object(rectPoints(10, 10, 20, 20));
        // The bad value goes into x and then into y, because a check on one coordinate would let
        // the other through. The click is in the middle of the shape, so an empty result comes
        // from the NaN and not from a miss.
        broken->setControlPointsNoSideEffects({{10, 10}, bad, {20, 20}, {20, 10}});
        RZCollector collector(QPointF(15, 15), 1, 0);
        broken->addIfSelected(collector);
        EXPECT_TRUE(collector.objects().empty());
    }
}

TEST(ImprintGeometry, LockedAnnotationsStaySelectable)
{
    auto document = openDocument(annotatedPdf({{"/Subtype /Square /F 4", "[100 100 150 150]"}}));
    ASSERT_TRUE(document);
    const RZPDFImprintList objects = document->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 1u);
    const RZPDFImprintPtr square = objects[0];
    square->setLocked(true);
    RZCollector collector(square->bounds().center(), 1, 0);
    // Unlike the content object in the test above, a locked annotation is still found by a click
    // on it.
    square->addIfSelected(collector);
    EXPECT_EQ(collector.objects().size(), 1u);
    // Handles of locked objects are not offered.
    RZCollector handles(square->controlPoints()[0], 1, 0);
    square->addIfControlPointSelected(handles);
    EXPECT_TRUE(handles.objects().empty());
    square->setLocked(false);
    // The same collector is used again after unlocking. It was still empty, so the single object
    // in it comes from this call.
    square->addIfControlPointSelected(handles);
    EXPECT_EQ(handles.objects().size(), 1u);
}

TEST(ImprintGeometry, CursorRectanglesByShapeAndAngle)
{
    // At 4 units wide the object is too narrow for cursor rectangles at zoom 1, and it gets none
    // at all.
    EXPECT_TRUE(object(rectPoints(0, 0, 4, 20))->resetCursorRects(1, QRectF()).empty());

    const auto line = object({{0, 0}, {20, 20}});
    const auto lineRects = line->resetCursorRects(1, QRectF());
    ASSERT_EQ(lineRects.size(), 2u);
    for (const auto &r : lineRects)
        EXPECT_EQ(r.cursor, Qt::SizeAllCursor);

    const auto box = object(rectPoints(0, 0, 40, 20));
    // The rectangles alternate between handles and sides, starting with handle 0 and then the left
    // side. The origin of the second argument shifts them, so the corner (0, 0) is centred on
    // (100, 200): 100 - 3.5 / 2 = 98.25.
    const auto rects = box->resetCursorRects(2, QRectF(100, 200, 300, 400));
    ASSERT_EQ(rects.size(), 8u);
    EXPECT_EQ(rects[0].rect, QRectF(98.25, 198.25, 3.5, 3.5));
    const std::optional<Qt::CursorShape> expected[] = {Qt::SizeBDiagCursor, Qt::SizeHorCursor, Qt::SizeFDiagCursor,
                                                       Qt::SizeVerCursor,   Qt::SizeBDiagCursor, Qt::SizeHorCursor,
                                                       Qt::SizeFDiagCursor, Qt::SizeVerCursor};
    for (size_t i = 0; i < rects.size(); ++i)
        EXPECT_EQ(rects[i].cursor, expected[i]) << i;
    // The left side between its handles.
    EXPECT_EQ(rects[1].rect, QRectF(98.25, 201.75, 3.5, 16.5));

    // Turned a quarter: the first handle takes the other diagonal; turned
    // 30 degrees: slanted sides have no cursor.
    const auto turned = object<TextLike>(rectPoints(0, 0, 40, 20));
    turned->transform(QTransform().rotate(90));
    // After the turn the first point is the lower right corner of the shape, so its diagonal runs
    // the other way.
    EXPECT_EQ(turned->resetCursorRects(1, QRectF())[0].cursor, Qt::SizeFDiagCursor);
    const auto slanted = object<TextLike>(rectPoints(0, 0, 40, 20));
    slanted->transform(QTransform().rotate(30));
    // Index 1 is the left side. The rectangle is still listed, but without a cursor, which is why
    // the type is optional.
    EXPECT_EQ(slanted->resetCursorRects(1, QRectF())[1].cursor, std::nullopt);
}

TEST(ImprintGeometry, SmallMovesDoNotRerender)
{
    for (bool picture : {true, false}) {
        const RZPDFImprintPtr o = picture ? object(rectPoints(10, 10, 20, 20)) : object<TextLike>(rectPoints(10, 10, 20, 20));
        // The count is read after construction because setting the points may already have raised
        // it.
        const int before = o->rerenderCount();
        // A shift of 0.004 leaves the count alone, and one of 0.01 raises it, for both kinds of
        // object. Code that moves an object can't count on a new rendering for such tiny steps.
        o->transform(QTransform::fromTranslate(0.004, 0.004));
        EXPECT_EQ(o->rerenderCount(), before) << picture;
        o->transform(QTransform::fromTranslate(0.01, 0));
        EXPECT_GT(o->rerenderCount(), before) << picture;
    }
}

TEST(ImprintGeometry, PicturesKeepNoRotation)
{
    const auto picture = object(rectPoints(0, 0, 10, 10));
    picture->transform(QTransform().rotate(30));
    const double c = std::cos(M_PI / 6) * 10, s = std::sin(M_PI / 6) * 10;
    // The picture becomes the upright rectangle around its turned corners. With c = 8.66 and s = 5
    // that is x from -5 to 8.66 and y from 0 to 13.66, so it grows and the angle is lost.
    expectPoints(picture, rectPoints(-s, 0, c, c + s));
    const auto text = object<TextLike>(rectPoints(0, 0, 10, 10));
    text->transform(QTransform().rotate(30));
    float angle = 0;
    text->boundsWithRotation(&angle);
    EXPECT_NEAR(angle, 30, 1e-3);
}

TEST(ImprintGeometry, DraggingACornerKeepsARectangle)
{
    const auto box = object(rectPoints(0, 0, 10, 10));
    // The second argument is a distance, not a target. The opposite corner (0, 0) stays, and the
    // two neighbours follow in one coordinate each, to (0, 15) and (15, 0).
    box->translateViaControlPoint(2, QPointF(5, 5));
    expectPoints(box, rectPoints(0, 0, 15, 15));
    box->translateViaControlPoint(0, QPointF(-2, -3));
    expectPoints(box, rectPoints(-2, -3, 15, 15));
    const auto line = object({{0, 0}, {10, 10}});
    // A line has no neighbours to keep square, so the dragged end alone moves: (10, 10) + (1, 2) =
    // (11, 12).
    line->translateViaControlPoint(1, QPointF(1, 2));
    expectPoints(line, {{0, 0}, {11, 12}});
}

TEST(ImprintGeometry, ScalingHappensInTheObjectsOwnFrame)
{
    const auto box = object<TextLike>(rectPoints(0, 0, 10, 10));
    box->scaleAroundTranslation(QTransform(), QTransform::fromScale(2, 1));
    expectPoints(box, rectPoints(0, 0, 20, 10));
    // Turned a quarter, its own width runs up the page.
    const auto turned = object<TextLike>(rectPoints(0, 0, 10, 10));
    turned->transform(QTransform().rotate(90));
    // The factor 2 in x acts before the rotation is put back, so the side from (0, 0) to (0, 10)
    // grows to 20 while the other keeps its length.
    turned->scaleAroundTranslation(QTransform(), QTransform::fromScale(2, 1));
    expectPoints(turned, {{0, 0}, {-10, 0}, {-10, 20}, {0, 20}});
    // Normalizing covers the same area but starts the list at the lower left again, so stored
    // handle indexes no longer name the same corners.
    turned->normalizeRectangle();
    expectPoints(turned, rectPoints(-10, 0, 0, 20));
}

TEST(ImprintGeometry, SizeToFitScalesDownOnlyAndCentresOnWholeNumbers)
{
    const auto large = object(rectPoints(0, 0, 200, 100));
    // The factor is 100 / 200 = 0.5, giving 100 by 50. Centring leaves (100 - 50) / 2 = 25 below
    // it.
    large->sizeToFit(QRectF(0, 0, 100, 100));
    expectPoints(large, rectPoints(0, 25, 100, 75));
    const auto small = object(rectPoints(0, 0, 51, 50));
    // This one fits already and keeps its size. Exact centring would put x at 24.5, and the result
    // is 24.
    small->sizeToFit(QRectF(0, 0, 100, 100));
    expectPoints(small, rectPoints(24, 25, 75, 75));
}

TEST(ImprintGeometry, GroupsCentreWithinTheirLimits)
{
    const auto o = object(rectPoints(0, 0, 10, 10));
    // The first rectangle is the group's, and the object moves by the group's shift. Centring on
    // (100, 100) would start it at 95, so it is held back to 40, where its far edge meets the
    // limit of 50.
    o->fixCenterOfRect(QRectF(0, 0, 10, 10), QPointF(100, 100), QRectF(0, 0, 50, 50));
    expectPoints(o, rectPoints(40, 40, 50, 50));
    // Each axis is limited separately: x would be -35 and stops at 0, while y becomes 15 as asked.
    o->fixCenterOfRect(QRectF(40, 40, 10, 10), QPointF(-30, 20), QRectF(0, 0, 50, 50));
    expectPoints(o, rectPoints(0, 15, 10, 25));
}

TEST(ImprintGeometry, ScriptingGeometryKeepsTheAngle)
{
    const auto o = object<TextLike>(rectPoints(10, 20, 40, 30));
    EXPECT_EQ(o->xPosition(), 10);
    EXPECT_EQ(o->yPosition(), 20);
    EXPECT_EQ(o->width(), 30);
    EXPECT_EQ(o->height(), 10);
    o->setXPosition(15);
    o->setYPosition(5);
    expectPoints(o, rectPoints(15, 5, 45, 15));
    // Qt applies the left factor first: the lower left corner goes to the origin, the object
    // turns, and the corner goes back to (15, 5).
    o->transform(QTransform::fromTranslate(-15, -5) * QTransform().rotate(90) * QTransform::fromTranslate(15, 5));
    // Width means the object's own width, which now runs up the page. The bounds read back are
    // those before rotation, hence 50 by 10 at 90 degrees.
    o->setWidth(50);
    float angle = 0;
    const QRectF b = o->boundsWithRotation(&angle);
    EXPECT_NEAR(angle, 90, 1e-3);
    EXPECT_NEAR(b.width(), 50, 1e-3);
    EXPECT_NEAR(b.height(), 10, 1e-3);
}

TEST(ImprintGeometry, SearchFindsEveryMatchIgnoringCase)
{
    TextLike o;
    o.text = QStringLiteral("abcAB");
    const auto found = o.search(QStringLiteral("ab"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].first, 0);
    EXPECT_EQ(found[1].first, 3);
    // Each match pairs its offset with the whole searched string, not with the matching part.
    EXPECT_EQ(found[1].second, QStringLiteral("abcAB"));
    o.text = QStringLiteral("aaaa");
    // The search goes on after the end of a match, so "aa" is found at 0 and 2 and not at the
    // overlapping 1.
    EXPECT_EQ(o.search(QStringLiteral("aa")).size(), 2u);
    EXPECT_TRUE(o.search(QStringLiteral("x")).empty());
    EXPECT_TRUE(RZPDFImprint().search(QStringLiteral("a")).empty());
}

TEST(ImprintGeometry, BaseFlags)
{
    // These are the answers a subclass inherits unless it overrides them.
    const auto o = object(rectPoints(0, 0, 10, 10));
    EXPECT_TRUE(o->canResize());
    EXPECT_FALSE(o->shouldResizeProportionally());
    EXPECT_TRUE(o->isUsedWithGuides());
    EXPECT_FALSE(o->isUsedWithBaselineGuides());
    EXPECT_EQ(o->distanceFromTopToBaselineGuide(), 0);
    EXPECT_TRUE(o->canDrawInBackground());
    EXPECT_FALSE(o->prefersNotToBeCached());
    EXPECT_EQ(o->compositionOperation(), 2);
    EXPECT_TRUE(o->hitTest(QPointF()));
    EXPECT_FALSE(o->hasName());
    EXPECT_FALSE(o->selectionOutlinePath());
    EXPECT_TRUE(o->displayStringRep().isNull());
    // Caching is allowed until an image has been computed, so this check has to come before the
    // call below it.
    EXPECT_TRUE(o->canBeCachedForScreen());
    o->computeImageRep();
    EXPECT_FALSE(o->canBeCachedForScreen());
}
