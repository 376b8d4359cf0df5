/*
 * Checks how stroke objects behave while they are drawn and edited: when a polygon closes, how far
 * a line's selection outline reaches, which style the highlighter takes, and what the selection
 * drawing paints. Objects that need a drawing tool's starting state come from the palette factory,
 * the others straight from RZPDFImprint::make. Several checks call through a RZPDFImprint
 * reference, so they test what a caller gets who knows only the base class.
 */
#include "StrokeTestSupport.h"

#include "kwpdf/KWPDFImprint.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFHighlightImprint.h"
#include "model/imprints/RZPDFLineImprint.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "geometry/RZPathText.h"
#include "strokes/PaletteStrokeFactory.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace palette = ledrintest::palette;

TEST(StrokeEditing, APolygonClosesOnItsFirstPointWithinTwoPoints)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    struct Case {
        const char *name;
        std::vector<QPointF> clicks;
        bool closes;
    };
    const Case cases[] = {
        {"last point 2.0 away", {{100, 100}, {200, 100}, {200, 200}, {102, 100}}, true},
        {"last point 2.01 away", {{100, 100}, {200, 100}, {200, 200}, {102.01, 100}}, false},
        {"on the first point", {{100, 100}, {200, 100}, {100, 100}}, true},
        {"two elements", {{100, 100}, {101, 100}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        palette::BarProperties bar;
        bar.strokeWidth = 2;
        const auto polygon = palette::createFromPaletteItemInRect(palette::PolygonTool, QRectF(), QPointF(),
                                                                  QPointF(), page.get(), bar);
        // The polygon starts over the whole page, with an empty path.
        EXPECT_EQ(polygon->drawnBounds(), page->bounds());
        EXPECT_TRUE(polygon->bezierPath().isEmpty());
        bool closed = false;
        // Only the answer to the last click is kept, as that is the one meant to close the
        // polygon.
        for (const QPointF &p : c.clicks)
            closed = palette::polygonClick(*polygon, p);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(polygon->isBeingCreated(), !c.closes);
        // An open polygon has not been fitted, so the checks below hold for closed ones only.
        if (!c.closes)
            continue;
        const RZBezierPath path = polygon->bezierPath();
        // In the first case the last click was at (102, 100), yet the closed path ends exactly on
        // the first point.
        EXPECT_EQ(path.currentPoint(), QPointF(100, 100));
        // Fitted to the closed path at the stroke width.
        EXPECT_EQ(polygon->drawnBounds(), RZPathText::boundsForPaths({path}, 2));
    }
}

TEST(StrokeEditing, ALineSelectsAroundItsSegment)
{
    auto line = RZPDFImprint::make<RZPDFLineImprint>(nullptr, nullptr);
    line->setLineControlPointsOrigin(QPointF(10, 10), QPointF(50, 10));
    // The outline reaches int(stretch + 1) beyond the ends and to either
    // side: stretch 2 below width 4, half the width from 4 up.
    const std::pair<float, int> reaches[] = {{0, 3}, {1.5f, 3}, {3.99f, 3}, {4, 3}, {6, 4}, {10, 6}};
    // For width 6 the stretch is 3 and the reach int(3 + 1) = 4, so the 40 long segment gives the
    // rectangle (6, 6, 48, 8).
    for (const auto &[width, reach] : reaches) {
        SCOPED_TRACE(width);
        line->setStrokeWidthF(width);
        EXPECT_EQ(line->boundsPath().bounds(), QRectF(10 - reach, 10 - reach, 40 + 2 * reach, 2 * reach));
    }

    // Lines have no size of their own; the second end moves alone.
    EXPECT_EQ(line->width(), 0);
    EXPECT_EQ(line->height(), 0);
    line->setStrokeWidthF(2);
    // The first end and y2 must stay put, which leaves a level segment 70 long.
    line->setX2(80);
    EXPECT_EQ(line->controlPoints(), (std::vector<QPointF>{{10, 10}, {80, 10}}));
    EXPECT_EQ(line->y2(), 10.0f);
    // Its drawn bounds are the segment grown by half the width.
    EXPECT_EQ(line->drawnBounds(), QRectF(9, 9, 72, 2));
    // The engine object follows the edit: 70 plus 1 at either end is 72, by the stroke width of 2.
    EXPECT_EQ(line->pdfImprint()->size(), QSizeF(72, 2));
}

TEST(StrokeEditing, TheHighlighterDrawsWideHalfTransparentScribbles)
{
    auto document = stroketest::blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    palette::BarProperties bar;
    // Red and width 2 differ from what the highlighter should have, so a style wrongly taken from
    // the bar would show.
    bar.color = Qt::red;
    bar.strokeWidth = 2;
    const QPointF origin(50, 60);
    struct Case {
        const char *name;
        QColor selected;
        QColor expected;
    };
    const Case cases[] = {
        {"no colour chosen", QColor(), palette::firstHighlightColor()},
        {"an opaque colour chosen", QColor(0, 128, 255), QColor(0, 128, 255, 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto marker = palette::createFromPaletteItemInRect(palette::HighlighterTool, QRectF(origin, QSizeF()),
                                                                 origin, origin, page.get(), bar, c.selected);
        ASSERT_TRUE(std::dynamic_pointer_cast<RZPDFScribbleImprint>(marker));
        EXPECT_TRUE(marker->isBeingCreated());
        EXPECT_EQ(marker->strokeWidthF(), 8.0f);
        EXPECT_NEAR(marker->color().alphaF(), 0.5, 0.003);
        // rgb() leaves out the alpha, which is why the line above checks it separately and with a
        // tolerance.
        EXPECT_EQ(marker->color().rgb(), c.expected.rgb());
        const RZBezierPath path = marker->bezierPath();
        // Creation leaves a single move to the origin; the lines come later, from dragTo.
        ASSERT_EQ(path.elementCount(), 1);
        EXPECT_EQ(path.elementAt(0).points[0], origin);
    }
    EXPECT_EQ(palette::firstHighlightColor().rgb(), qRgb(207, 255, 0));

    // The scribble tool takes the bar's style instead.
    const auto scribble = palette::createFromPaletteItemInRect(palette::ScribbleTool, QRectF(origin, QSizeF()),
                                                               origin, origin, page.get(), bar);
    EXPECT_EQ(scribble->color(), QColor(Qt::red));
    EXPECT_EQ(scribble->strokeWidthF(), 2.0f);
    // 7 is none of the three tool numbers, so the factory answers null.
    EXPECT_FALSE(palette::createFromPaletteItemInRect(7, QRectF(), origin, origin, page.get()));
}

// Runs the same base class calls on a line, a highlight and a stroke. The last two start as the
// same rectangle turned by 30, so their different answers come from their classes.
TEST(StrokeEditing, EachKindAnswersTheBaseOperationsItsOwnWay)
{
    auto line = RZPDFImprint::make<RZPDFLineImprint>(nullptr, nullptr);
    line->setLineControlPointsOrigin(QPointF(10, 10), QPointF(50, 10));
    auto highlight = RZPDFImprint::make<RZPDFHighlightImprint>(nullptr, nullptr);
    highlight->setRectControlPointsOrigin(QPointF(0, 0), QPointF(40, 20), 30);
    auto stroke = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    stroke->setRectControlPointsOrigin(QPointF(0, 0), QPointF(40, 20), 30);

    // Asked as page objects, not as their own classes.
    RZPDFImprint &asLine = *line;
    EXPECT_EQ(asLine.width(), 0);
    EXPECT_EQ(asLine.height(), 0);
    // Neither a width nor normalizing may move a line's ends.
    asLine.setWidth(100);
    asLine.normalizeRectangle();
    EXPECT_EQ(line->controlPoints(), (std::vector<QPointF>{{10, 10}, {50, 10}}));
    // The new line has width 1, so the reach is 3 on every side: 10 - 3 = 7, 40 + 6 = 46 and 2 * 3
    // = 6.
    EXPECT_EQ(asLine.boundsPath().bounds(), QRectF(7, 7, 46, 6));

    RZPDFImprint &asHighlight = *highlight;
    const std::vector<QPointF> turned = highlight->controlPoints();
    // A highlight keeps its turned corners here, whereas the stroke below loses its rotation.
    asHighlight.normalizeRectangle();
    EXPECT_EQ(highlight->controlPoints(), turned);
    EXPECT_EQ(asHighlight.layer(), -1);

    RZPDFImprint &asStroke = *stroke;
    asStroke.normalizeRectangle();
    // Starts at 1 so that the 0 expected below has to be written by the call.
    float angle = 1;
    stroke->boundsWithRotation(&angle);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(asStroke.layer(), 0);
    // Fitting into a rectangle is still there beside fitting to the paths.
    stroke->sizeToFit(QRectF(0, 0, 10, 10));
    // The small margin allows for rounding in the fit.
    EXPECT_LE(stroke->drawnBounds().width(), 10.001);
}

TEST(StrokeEditing, ThePolygonBeingDrawnShowsItsPointsAndWhereItCloses)
{
    auto document = stroketest::blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto polygon = palette::createFromPaletteItemInRect(palette::PolygonTool, QRectF(), QPointF(), QPointF(),
                                                              page.get(), palette::BarProperties());
    RZBezierPath path;
    path.moveTo(QPointF(10, 10));
    path.lineTo(QPointF(90, 10));
    path.lineTo(QPointF(90, 90));
    // This point lies 2 from the first one, just near enough to close.
    path.lineTo(QPointF(12, 10));
    // The path is set directly because a polygonClick at (12, 10) would close the polygon and end
    // its creation.
    polygon->setBezierPath(path);
    ASSERT_TRUE(polygon->canConsolidateLastPoint());

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Turns page coordinates, with y up, into image rows, with y down: page y 10 lands on row 90.
    painter.setTransform(QTransform(1, 0, 0, -1, 0, 100));
    int redisplayed = 0;
    RZPDFImprint::SelectionContext context;
    context.painter = &painter;
    context.zoom = 1;
    // The view has the same coordinates as the page here, so rectangles pass through unchanged.
    context.pageToScrollView = [](const QRectF &r) { return r; };
    context.redisplay = [&](const QRectF &) { ++redisplayed; };
    const QColor handles(0, 0, 255);
    RZPDFImprint &asObject = *polygon;
    asObject.drawSelectionOutlineWithColor(context, handles);
    // The red circle around the first point, the last point a filled square.
    EXPECT_EQ(image.pixelColor(8, 90), QColor(255, 0, 0));
    // Column 14 is 2 to the right of the last point at x 12, inside its square; column 8 above is
    // 2 to the left of the first point, on its circle.
    EXPECT_EQ(image.pixelColor(14, 90), handles);
    // The outline's bookkeeping went on as for every object.
    EXPECT_FALSE(polygon->prevOutlineRect().isNull());

    // A line shows no outline at all.
    auto line = RZPDFImprint::make<RZPDFLineImprint>(nullptr, page.get());
    line->setLineControlPointsOrigin(QPointF(20, 50), QPointF(80, 50));
    RZPDFImprint &asLine = *line;
    asLine.drawSelectionOutlineWithColor(context, handles);
    painter.end();
    EXPECT_TRUE(line->prevOutlineRect().isNull());
    // Neither the polygon nor the line may ask for a redisplay while its outline is drawn.
    EXPECT_EQ(redisplayed, 0);
}
