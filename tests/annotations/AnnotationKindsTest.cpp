// The drawn kinds: text markup, square and circle, line, ink and polygon,
// caret and stamp, as read from files and drawn without an appearance.
#include "AnnotationFixtures.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationMarkup.h"
#include "kwpdf/KWPDFAnnotationLine.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationCaret.h"
#include "model/imprints/RZPDFAnnotationInk.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "model/imprints/RZPDFAnnotationMarkup.h"
#include "model/imprints/RZPDFAnnotationPolygon.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationStamp.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace annotationtest;

namespace {

// The number of moves is the number of separate strokes in a path. An ink annotation with two
// strokes gives 2 however many points they have; a path that joined them would give 1.
int moveCount(const RZBezierPath &path)
{
    int n = 0;
    for (const auto &e : path.elements())
        n += e.type == RZBezierPath::ElementType::MoveTo;
    return n;
}

// The tolerance applies to x and y separately and includes its limit, so two points may lie a
// little further apart than it on the diagonal.
bool nearPoint(const QPointF &a, const QPointF &b, double tolerance = 0.01)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// Draws with `draw` onto a white 200 x 200 bitmap in page space.
QImage drawn(const std::function<void(QPainter &)> &draw)
{
    QImage image(200, 200, QImage::Format_RGBA8888_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before drawing. White is also what
    // the ink count and the highlight colours are measured against.
    image.fill(Qt::white);
    QPainter painter(&image);
    // QPainter counts y downwards and page space upwards. With this transform a caller draws in
    // page coordinates, and one unit is one pixel because area and bitmap are both 200 by 200.
    painter.setTransform(RZCanvas::transformForArea(QRectF(0, 0, 200, 200), QSizeF(200, 200)));
    draw(painter);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

} // namespace

TEST(TextMarkup, MarksFollowTheQuadPointsInPageSpace)
{
    // The crop box starts at (50, 40): quad points are page space less that.
    Page page;
    page.cropBox = QRectF(50, 40, 400, 600);
    page.annots = {{"/Subtype /Underline /C [1 0 0] /QuadPoints [60 60 160 60 60 50 160 50]", QRectF(60, 50, 100, 10)}};
    auto document = openDocument(pdfWithPages({page}));
    ASSERT_TRUE(document);
    auto markup = first<RZPDFAnnotationMarkup>(*document->pageAtIndex(0));
    ASSERT_TRUE(markup);
    // The quad covers x 60 to 160 and y 50 to 60 in the file. Less the crop corner (50, 40) that
    // is 10 to 110 and 10 to 20, so the bounds start at (10, 10).
    EXPECT_EQ(markup->bounds(), QRectF(10, 10, 100, 10));
    EXPECT_FALSE(markup->canResize());

    struct Case {
        QString subtype;
        QPointF start, end;
    };
    // For this quad, 10 high with its lower edge at 10, the underline and the squiggle start 2
    // above that edge and the strike-out runs through the middle at 15.
    const Case cases[] = {
        {QStringLiteral("Underline"), {10, 12}, {110, 12}},
        {QStringLiteral("StrikeOut"), {10, 15}, {110, 15}},
        {QStringLiteral("Squiggly"), {10, 12}, {110, 12}},
    };
    for (const Case &c : cases) {
        const auto paths = markup->markPaths(c.subtype);
        ASSERT_EQ(paths.size(), 1u) << c.subtype.toStdString();
        const auto &elements = paths[0].elements();
        EXPECT_TRUE(nearPoint(elements.first().points[0], c.start)) << c.subtype.toStdString();
        // The end is allowed to be off by 4 because a squiggle advances in steps and need not
        // finish on the right edge or at its starting height. The start is held to 0.01.
        EXPECT_TRUE(nearPoint(paths[0].currentPoint(), c.end, 4)) << c.subtype.toStdString();
        EXPECT_DOUBLE_EQ(paths[0].lineWidth(), 0.75);
    }
    EXPECT_GT(markup->markPaths(QStringLiteral("Squiggly"))[0].elementCount(), 3);
    // The subtype is compared with its exact case. An unknown name yields an empty list, so
    // callers have to check before taking the first path, as the line above does for a known one.
    EXPECT_TRUE(markup->markPaths(QStringLiteral("underline")).empty());

    // Moving moves the engine's points too, and the bounds follow at once.
    markup->transform(QTransform::fromTranslate(5, 7));
    EXPECT_EQ(markup->bounds(), QRectF(15, 17, 100, 10));
    // The stored points remain in file coordinates: the first x goes from 60 to 65, while the
    // bounds, in page space, go from 10 to 15.
    EXPECT_EQ(markup->pdfAnnotation()->objectForKey("QuadPoints").arrayValue().at(0).realValue(), 65);
}

TEST(TextMarkup, HighlightIsOpaqueOnScreenAndAWashElsewhere)
{
    auto document = openDocument(pdfWithAnnots(
        {{"/Subtype /Highlight /C [1 1 0] /QuadPoints [10 60 110 60 10 10 110 10]", QRectF(10, 10, 100, 50)}}));
    ASSERT_TRUE(document);
    auto markup = first<RZPDFAnnotationMarkup>(*document->pageAtIndex(0));
    // Each call draws on a fresh white bitmap, so the second colour is not laid over the first.
    // The sample at (50, 30) is well inside the quad, away from edges that could be blended.
    const auto colourOn = [&](bool screen) {
        return pixelAt(drawn([&](QPainter &p) {
                           markup->drawSubtype(p, QStringLiteral("Highlight"), markup->color(), screen);
                       }),
                       50, 30);
    };
    EXPECT_EQ(colourOn(true).rgb(), QColor(255, 255, 0).rgb());
    // Yellow at 40 percent over white leaves red at 255, since both colours have it in full, and
    // lowers blue to 0.6 × 255 = 153. Blue is therefore the channel that shows the opacity.
    const QColor wash = colourOn(false);
    EXPECT_EQ(wash.red(), 255);
    EXPECT_NEAR(wash.blue(), 153, 3);   // 60 % of the white left
}

TEST(TextMarkup, ListedByTheTextUnderTheMarks)
{
    const QByteArray words = "BT /F1 12 Tf 100 700 Td (big dog) Tj ET";
    const QByteArray overWords = "/QuadPoints [98 714 150 714 98 697 150 697]";
    const QByteArray overNothing = "/QuadPoints [300 300 350 300 300 280 350 280]";
    struct Case {
        QByteArray entries;
        QString expected;
    };
    // Text found under the marks is listed, after the contents and a blank line if there are any.
    // With no text under them the result is empty even though contents exist, as the third case
    // shows.
    const Case cases[] = {
        {"/Subtype /Highlight /Contents (A) " + overWords, QStringLiteral("A\n\nbig dog")},
        {"/Subtype /Highlight " + overWords, QStringLiteral("big dog")},
        {"/Subtype /Highlight /Contents (A) " + overNothing, QString()},
    };
    std::vector<Annot> annots;
    // Only the entries are given, so the rectangle stays at the default of 50 by 50 at (100, 100),
    // far from the text at y 700. The words can be found only through the quad points.
    for (const Case &c : cases)
        annots.push_back({c.entries});
    auto document = openDocument(pdfWithAnnots(annots, words));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    ASSERT_EQ(found.size(), std::size(cases));
    for (size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i]->displayStringRep(), cases[i].expected) << i;
}

TEST(Shapes, OutlineInsetByHalfTheWidth)
{
    auto document = openDocument(pdfWithAnnots({
        {"/Subtype /Square /BS << /W 4 >> /C [0 0 1]", QRectF(100, 100, 100, 50)},
        {"/Subtype /Circle /BS << /W 4 >> /C [0 0 1]", QRectF(100, 300, 100, 50)},
    }));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    auto square = std::dynamic_pointer_cast<RZPDFAnnotationShape>(found.at(0));
    auto circle = std::dynamic_pointer_cast<RZPDFAnnotationShape>(found.at(1));
    ASSERT_TRUE(square && circle);
    // A stroke is centred on its path, so the path lies half the width, 2, inside the rectangle:
    // 100 + 2 for the corner, 100 - 4 and 50 - 4 for the size. The outer edge of the line then
    // meets the rectangle.
    EXPECT_EQ(square->bezierPath().bounds(), QRectF(102, 102, 96, 46));
    EXPECT_EQ(square->bezierPath().elementCount(), 5);
    EXPECT_NEAR(circle->bezierPath().bounds().width(), 96, 0.01);
    EXPECT_TRUE(circle->bezierPath().elements().at(1).type == RZBezierPath::ElementType::CurveTo);

    // Width 0 fills without stroking.
    square->setFillColor(QColor(0, 255, 0));
    square->setStrokeWidthF(0);
    const QImage image = drawn([&](QPainter &p) { square->drawFallback(p); });
    EXPECT_EQ(pixelAt(image, 150, 125).rgb(), QColor(0, 255, 0).rgb());
    // This pixel is half a unit inside the left edge, where the 4 wide blue line ran before. Green
    // here shows that the fill now reaches the edge and that a width of 0 is not taken as a
    // hairline.
    EXPECT_EQ(pixelAt(image, 100.5, 125).rgb(), QColor(0, 255, 0).rgb());
}

// Opacity set through either colour is carried to the other: 0.5 given to the stroke appears on
// the fill, then 0.3 given to the fill appears on the stroke. An opaque stroke colour does not
// work the same way, as the last two checks of that part show: the fill still reports 0.3 while
// the annotation's own opacity is back at 1.
TEST(Shapes, StrokeAndFillShareOneOpacity)
{
    auto document = openDocument(pdfWithAnnots({{"/Subtype /Square /C [0 0 1] /IC [1 0 0]"}}));
    ASSERT_TRUE(document);
    auto shape = first<RZPDFAnnotationShape>(*document->pageAtIndex(0));
    ASSERT_TRUE(shape);
    shape->setColor(QColor::fromRgbF(0, 0, 1, 0.5f));
    EXPECT_NEAR(shape->fillColor().alphaF(), 0.5, 0.01);
    shape->setFillColor(QColor::fromRgbF(1, 0, 0, 0.3f));
    EXPECT_NEAR(shape->color().alphaF(), 0.3, 0.01);
    shape->setColor(QColor(0, 0, 255));
    EXPECT_NEAR(shape->fillColor().alphaF(), 0.3, 0.01);
    EXPECT_NEAR(shape->pdfAnnotation()->opacity(), 1, 0.01);

    // A one-value dash is no pattern for the panels, but still drawn.
    shape->pdfAnnotation()->setStrokePattern({3});
    // The pattern list is empty for a single dash value, although the annotation itself holds it.
    // An empty list here therefore does not mean a solid line.
    EXPECT_TRUE(shape->patternArray().isEmpty());
    shape->setPatternArray({QVariant(4.0), QVariant(2.0)});
    EXPECT_EQ(shape->pdfAnnotation()->strokePattern(), (QList<double>{4, 2}));
}

TEST(Lines, EndingsAndBounds)
{
    auto document = openDocument(pdfWithAnnots({{"/Subtype /Line /L [0 0 100 0] /BS << /W 2 >> /C [0 0 0] "
                                                 "/LE [/OpenArrow /OpenArrow]",
                                                 QRectF(-20, -20, 140, 40)}}));
    ASSERT_TRUE(document);
    auto line = first<RZPDFAnnotationLine>(*document->pageAtIndex(0));
    ASSERT_TRUE(line);
    // The bounds lie 1, half of the line width, inside the annotation's rectangle on all sides:
    // -20 becomes -19 and 140 becomes 138.
    EXPECT_EQ(line->drawnBounds(), QRectF(-19, -19, 138, 38));

    // The same three variables are passed to endingPaths again for the cases below. The counts
    // there hold only if the call replaces what the paths contained instead of adding to it.
    RZBezierPath path, endings;
    bool hasEndings = false;
    line->endingPaths(&path, &endings, &hasEndings);
    std::vector<QPointF> points;
    for (const auto &e : path.elements())
        points.push_back(e.points[0]);
    // Two points belong to the line itself, followed by three for each open arrow: arm, tip, arm.
    // The arms are 18 long at 30 degrees to the line, so they end 18 × cos 30 = 15.59 along it and
    // 18 × sin 30 = 9 to the side; at the far end that is 100 - 15.59 = 84.41.
    ASSERT_EQ(points.size(), 8u);
    EXPECT_TRUE(nearPoint(points[2], {15.59, -9}));
    EXPECT_TRUE(nearPoint(points[3], {0, 0}));
    EXPECT_TRUE(nearPoint(points[4], {15.59, 9}));
    EXPECT_TRUE(nearPoint(points[5], {84.41, 9}));
    EXPECT_TRUE(nearPoint(points[7], {84.41, -9}));
    // Open arrows are strokes and go into the main path. The flag and the second path are for
    // closed endings such as the circle and square below.
    EXPECT_FALSE(hasEndings);

    struct Case {
        QStringList endings;
        QRectF endingBounds;   // null: no closed ending
        QPointF segmentFrom, segmentTo;
    };
    // With a width of 2 the circle and the square reach 6 around their end points, which makes the
    // box -6 to 106 by -6 to 6. The butt is a stroke of the same reach across the start. An
    // unknown name draws no ending, so only the two elements of the line are left.
    const Case cases[] = {
        {{QStringLiteral("Circle"), QStringLiteral("Square")}, QRectF(-6, -6, 112, 12), {}, {}},
        {{QStringLiteral("Butt"), QStringLiteral("None")}, QRectF(), {0, -6}, {0, 6}},
        {{QStringLiteral("Bogus"), QStringLiteral("None")}, QRectF(), {}, {}},
    };
    for (const Case &c : cases) {
        line->setStrokeEndpoints(c.endings);
        line->endingPaths(&path, &endings, &hasEndings);
        EXPECT_EQ(hasEndings, !c.endingBounds.isNull()) << c.endings.join(' ').toStdString();
        if (hasEndings) {
            // Rounded to whole units before comparing, since the curves of a circle need not give
            // exact bounds.
            EXPECT_TRUE(endings.bounds().toRect() == c.endingBounds.toRect());
        }
        if (!c.segmentFrom.isNull()) {
            ASSERT_EQ(path.elementCount(), 4);
            // Element 2 is where the butt's stroke begins, after the two elements of the line.
            // Either end is accepted because its direction makes no visible difference.
            EXPECT_TRUE(nearPoint(path.elementAt(2).points[0], c.segmentTo) || nearPoint(path.elementAt(2).points[0], c.segmentFrom));
        } else if (c.endingBounds.isNull()) {
            EXPECT_EQ(path.elementCount(), 2);
        }
    }

    // Width 0 draws nothing; the hit area grows with a wide line.
    line->setStrokeWidthF(0);
    EXPECT_EQ(inked(drawn([&](QPainter &p) { line->drawFallback(p); })), 0);
    line->setStrokeWidthF(10);
    // The last case left the line without a known ending, so these heights come from the
    // horizontal line and its width alone.
    EXPECT_GT(line->boundsPath().bounds().height(), 9.0);
    line->setStrokeWidthF(1);
    EXPECT_LT(line->boundsPath().bounds().height(), 7.0);
}

TEST(Lines, EndPointsComeFromTheEngineInPageSpace)
{
    Page page;
    page.cropBox = QRectF(100, 50, 400, 600);
    page.annots = {{"/Subtype /Line /L [150 100 250 200] /C [1 0 0]", QRectF(140, 90, 120, 120)}};
    auto document = openDocument(pdfWithPages({page}));
    ASSERT_TRUE(document);
    auto line = first<RZPDFAnnotationLine>(*document->pageAtIndex(0));
    // A stored point list that disagrees loses to the engine's end points.
    line->pdfAnnotation()->setDictionary(
        {{RZPDFImprint::ControlPointsKey, RZPDFImprint::swizeledControlPoints64({{1, 1}, {2, 2}})}});
    // A second wrapper is built on the same annotation, which makes it read the geometry afresh
    // with the contradicting list in place. The file's end points less the crop corner (100, 50)
    // give (50, 50) and (150, 150), not the planted (1, 1) and (2, 2).
    auto reread = RZPDFAnnotationLine::imprintWith(line->pdfAnnotation(), document->pageAtIndex(0).get());
    auto again = std::dynamic_pointer_cast<RZPDFAnnotationLine>(reread);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->controlPoints(), (std::vector<QPointF>{{50, 50}, {150, 150}}));
    EXPECT_EQ(again->width(), 0);

    // Only the x of the end point changes: 170 in page space is 270 in the file. The checks also
    // make sure that the start and the end's y are left alone.
    again->setX2(170);
    QPointF start, end;
    std::dynamic_pointer_cast<KWPDFAnnotationLine>(again->pdfAnnotation())->points(&start, &end);
    EXPECT_EQ(start, QPointF(150, 100));
    EXPECT_EQ(end, QPointF(270, 200));
    EXPECT_EQ(again->y2(), 150);
}

// An alpha of 0.4 on the fill becomes the line's too, and the opaque green set afterwards replaces
// only the colour and keeps 0.4. Setting an opaque colour is thus no way to make such a line
// opaque again.
TEST(Lines, AnOpaqueColourTakesTheOthersOpacity)
{
    auto document = openDocument(pdfWithAnnots({{"/Subtype /Line /L [0 0 100 0] /C [0 0 1] /IC [1 0 0]"}}));
    auto line = first<RZPDFAnnotationLine>(*document->pageAtIndex(0));
    line->setFillColor(QColor::fromRgbF(1, 0, 0, 0.4f));
    EXPECT_NEAR(line->color().alphaF(), 0.4, 0.01);
    line->setColor(QColor(0, 255, 0));
    EXPECT_NEAR(line->color().alphaF(), 0.4, 0.01);
    EXPECT_EQ(line->color().green(), 255);
}

TEST(InkAndPolygons, PathsAndColours)
{
    auto document = openDocument(pdfWithAnnots({
        {"/Subtype /Ink /C [0 0 1] /InkList [[10 10 20 20 30 10] [40 10 50 20 60 10]]", QRectF(10, 10, 50, 10)},
        {"/Subtype /Polygon /C [1 0 0] /Vertices [100 100 150 100 125 150]", QRectF(100, 100, 50, 50)},
        {"/Subtype /Polygon /C [1 0 0] /Vertices [100 100 150 100 125 150] /BS << /W 0 >>", QRectF(100, 100, 50, 50)},
    }));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    auto ink = std::dynamic_pointer_cast<RZPDFAnnotationInk>(found.at(0));
    auto polygon = std::dynamic_pointer_cast<RZPDFAnnotationPolygon>(found.at(1));
    auto thin = std::dynamic_pointer_cast<RZPDFAnnotationPolygon>(found.at(2));
    ASSERT_TRUE(ink && polygon && thin);
    EXPECT_EQ(moveCount(ink->bezierPath()), 2);
    // Two strokes of three points give one move and two lines each, six elements in all. A closing
    // element would raise the count, so this also shows that ink strokes stay open, unlike the
    // polygon.
    EXPECT_EQ(ink->bezierPath().elementCount(), 6);
    EXPECT_EQ(polygon->bezierPath().elements().last().type, RZBezierPath::ElementType::ClosePath);
    EXPECT_FALSE(ink->isUsedWithGuides());
    EXPECT_TRUE(polygon->isUsedWithGuides());
    EXPECT_EQ(inked(drawn([&](QPainter &p) { thin->drawFallback(p); })), 0);
    EXPECT_GT(inked(drawn([&](QPainter &p) { polygon->drawFallback(p); })), 0);

    // An invalid colour means none. The polygon accepts it and loses its colour, while the ink
    // keeps a valid one.
    ink->setColor(QColor());
    EXPECT_TRUE(ink->pdfAnnotation()->color().isValid());
    polygon->setColor(QColor());
    EXPECT_FALSE(polygon->pdfAnnotation()->color().isValid());

    // Moving the rectangle carries the strokes along.
    ink->transform(QTransform::fromTranslate(100, 0));
    // The strokes cover x 10 to 60 and y 10 to 20 before the move, so a shift by 100 gives exactly
    // this box with its size unchanged.
    EXPECT_EQ(ink->bezierPath().bounds(), QRectF(110, 10, 50, 10));
}

TEST(Carets, KeepTheirAppearancesSize)
{
    auto document = openDocument(pdfWithAnnots({
        {"/Subtype /Caret /NM (c)", QRectF(100, 100, 20, 10), "0 0 1 rg 0 0 20 10 re f"},
        {"/Subtype /Caret /NM (n)", QRectF(300, 100, 20, 10)},
    }));
    ASSERT_TRUE(document);
    const auto found = annotationsOf(*document->pageAtIndex(0));
    auto caret = std::dynamic_pointer_cast<RZPDFAnnotationCaret>(found.at(0));
    auto bare = std::dynamic_pointer_cast<RZPDFAnnotationCaret>(found.at(1));
    ASSERT_TRUE(caret && bare);
    EXPECT_FALSE(caret->canResize());
    caret->setWidth(60);
    caret->setHeight(40);
    // The new size is set first and then undone here: a caret with an appearance goes back to the
    // 20 by 10 it was written with. The bare caret below has nothing to go back to and keeps its
    // width of 60.
    caret->fixTransform();
    EXPECT_EQ(caret->bounds(), QRectF(100, 100, 20, 10));
    bare->setWidth(60);
    bare->fixTransform();
    EXPECT_EQ(bare->bounds().width(), 60);

    const QImage page = ourRendering(*document->pageAtIndex(0));
    // Image rows count from the top, so row 792 - 112 is page height 112 and the 14 rows reach
    // down to 98. That takes in the caret from 100 to 110 with a margin of 2. The filled box
    // covers about 200 pixels, well over the 100 asked for.
    EXPECT_GT(inked(page.copy(100, 792 - 112, 22, 14)), 100);
    // The bare caret is searched over its widened 60 units and must leave no mark, since it has no
    // appearance to show.
    EXPECT_EQ(inked(page.copy(300, 792 - 112, 60, 14)), 0);
}

TEST(Stamps, HighlighterStampsAndProportions)
{
    auto document = blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto stamp = RZPDFAnnotationStamp::highlighterStampWithRect(
        QRectF(100, 100, 80, 20), page.get(), [](QPainter &p, const QRectF &b) { p.fillRect(b, Qt::yellow); });
    ASSERT_TRUE(stamp);
    // Without contents the stamp is listed under this fixed name; contents set later take its
    // place.
    EXPECT_EQ(stamp->displayStringRep(), QStringLiteral("Highlight"));
    EXPECT_TRUE(stamp->locked());
    EXPECT_EQ(stamp->compositionOperation(), RZPDFAnnotation::Darken);
    EXPECT_TRUE(stamp->shouldResizeProportionally());
    EXPECT_FALSE(stamp->isUsedWithGuides());
    stamp->pdfAnnotation()->setContents(QStringLiteral("note"));
    EXPECT_EQ(stamp->displayStringRep(), QStringLiteral("note"));

    // Resizing only stretches the same appearance.
    const QByteArray before = stamp->pdfAnnotation()->pdfDataForAppearance();
    // The opposite corners (100, 100) and (260, 140) give 160 by 40, double the original 80 by 20,
    // so the proportions hold. The appearance is compared by the length of its data only, not byte
    // for byte.
    stamp->setRectControlPointsOrigin({100, 100}, {260, 140}, 0);
    EXPECT_EQ(stamp->pdfAnnotation()->rect(), QRectF(100, 100, 160, 40));
    EXPECT_EQ(stamp->pdfAnnotation()->pdfDataForAppearance().size(), before.size());
}
