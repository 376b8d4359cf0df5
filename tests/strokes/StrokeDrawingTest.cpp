#include "StrokeTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "geometry/RZPathText.h"
#include "support/ImageCompare.h"
#include "support/MutoolRender.h"
#include "strokes/PaletteStrokeFactory.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace palette = ledrintest::palette;

namespace {

bool isColor(const QImage &image, int x, int y, QRgb expected)
{
    const QRgb p = image.pixel(x, y);
    return std::abs(qRed(p) - qRed(expected)) < 40 && std::abs(qGreen(p) - qGreen(expected)) < 40
        && std::abs(qBlue(p) - qBlue(expected)) < 40;
}

} // namespace

TEST(StrokeDrawing, AScribbleIsSmoothedSavedAndReopenedAsTheSameStroke)
{
    auto document = stroketest::blankDocument();
    ASSERT_TRUE(document);
    const RZPDFPagePtr page = document->pageAtIndex(0);

    palette::BarProperties bar;
    bar.color = QColor(0, 0, 255);
    bar.strokeWidth = 3;
    const QPointF start(100, 400);
    const auto object = palette::createFromPaletteItemInRect(palette::ScribbleTool, QRectF(start, QSizeF()), start,
                                                             start, page.get(), bar);
    ASSERT_TRUE(std::dynamic_pointer_cast<RZPDFScribbleImprint>(object));
    for (int i = 1; i <= 80; ++i)
        palette::dragTo(*object, start + QPointF(3 * i, 40 * std::sin(i / 8.0)));
    const int drawnElements = object->bezierPath().elementCount();
    EXPECT_EQ(drawnElements, 81);
    palette::finishDrawing(*object);

    // Smoothed into a few curves; the rectangle fits them at the width.
    const RZBezierPath smooth = object->bezierPath();
    EXPECT_LT(smooth.elementCount(), 20);
    EXPECT_EQ(smooth.elementAt(1).type, RZBezierPath::ElementType::CurveTo);
    EXPECT_EQ(object->drawnBounds(), RZPathText::boundsForPaths(object->bezierPaths(), 3));

    ASSERT_TRUE(page->insertImprint(object, 0));
    const QImage drawn = stroketest::appearanceImage(*object);
    EXPECT_GT(stroketest::inkedPixels(drawn), 500);
    const QString text = object->pathString();
    // Drawn as vector paths, not as a picture.
    EXPECT_FALSE(QString::fromLatin1(object->imageData()).contains(QRegularExpression("/Subtype\\s*/Image")));

    QByteArray saved;
    auto reopened = stroketest::saveAndReopen(*document, &saved);
    ASSERT_TRUE(reopened);
    const RZPDFImprintList list = reopened->pageAtIndex(0)->imprints();
    ASSERT_EQ(list.size(), 1u);
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(list[0]);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->kind(), RZPDFImprint::Kind::Stroke);
    EXPECT_FALSE(std::dynamic_pointer_cast<RZPDFScribbleImprint>(stroke));
    EXPECT_EQ(stroke->pathString(), text);
    EXPECT_EQ(stroke->color(), QColor(0, 0, 255));
    EXPECT_EQ(stroke->strokeWidthF(), 3.0f);
    // Reading the object back writes nothing into the document.
    EXPECT_EQ(reopened->pdfDocument()->dataRepresentation(), saved);

    // The stored appearance, and one drawn again from the paths read back,
    // look like the one drawn before saving.
    EXPECT_LT(ledrintest::imageMismatch(stroketest::appearanceImage(*stroke), drawn, 40), 0.002);
    stroke->rerender();
    EXPECT_LT(ledrintest::imageMismatch(stroketest::appearanceImage(*stroke), drawn, 40), 0.002);

    // In the saved file the stroke stands where it was drawn (y up on the
    // page, down in the picture).
    bool available = false;
    const QImage pageImage = ledrintest::renderWithMutool(saved, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    ASSERT_EQ(pageImage.size(), QSize(612, 792));
    bool inked = false;
    for (int dy = -3; dy <= 3; ++dy)
        inked = inked || isColor(pageImage, int(start.x()) + 1, 792 - int(start.y()) + dy, qRgb(0, 0, 255));
    EXPECT_TRUE(inked);
    EXPECT_EQ(stroketest::inkedPixels(pageImage.copy(0, 0, 612, 300)), 0);
    EXPECT_GT(stroketest::inkedPixels(pageImage), 300);
}

TEST(StrokeDrawing, FillIsPaintedOverTheStrokeAndShortPatternsAreSolid)
{
    auto document = stroketest::blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);

    // A square from (100, 100) to (140, 140), stroked 10 wide in red and
    // filled in blue: the fill covers the stroke's inner half.
    auto square = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    square->stillBeingInitialized();
    square->setColor(QColor(255, 0, 0));
    square->setFillColor(QColor(0, 0, 255));
    square->setStrokeWidthF(10);
    square->setBezierPath(RZBezierPath::bezierPathWithRect(QRectF(100, 100, 40, 40)));
    square->setBeingInitialized(false);
    square->sizeToFit();
    ASSERT_TRUE(page->insertImprint(square, 0));
    ASSERT_EQ(square->drawnBounds(), QRectF(95, 95, 50, 50));
    const QImage image = stroketest::appearanceImage(*square, 2);
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_TRUE(isColor(image, 2 * 2, 50, qRgb(255, 0, 0)));  // outer half of the stroke
    EXPECT_TRUE(isColor(image, 2 * 8, 50, qRgb(0, 0, 255)));  // inner half, under the fill
    EXPECT_TRUE(isColor(image, 50, 50, qRgb(0, 0, 255)));

    // A horizontal stroke with a dash pattern: gaps with two entries, a
    // solid line with one.
    const auto gapsAlong = [&](const QVariantList &pattern) {
        auto dashed = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
        dashed->stillBeingInitialized();
        dashed->setStrokeWidthF(4);
        dashed->setPatternArray(pattern);
        RZBezierPath path;
        path.moveTo(QPointF(100, 300));
        path.lineTo(QPointF(200, 300));
        dashed->setBezierPath(path);
        dashed->setBeingInitialized(false);
        dashed->sizeToFit();
        EXPECT_TRUE(page->insertImprint(dashed, 0));
        const QImage line = stroketest::appearanceImage(*dashed, 1);
        int gaps = 0;
        for (int x = 2; x < line.width() - 2; ++x)
            gaps += qGray(line.pixel(x, line.height() / 2)) > 200 ? 1 : 0;
        return gaps;
    };
    EXPECT_GT(gapsAlong({10.0, 10.0}), 30);
    EXPECT_EQ(gapsAlong({10.0}), 0);
}

TEST(StrokeDrawing, WhileBeingCreatedTheLivePathIsDrawn)
{
    auto document = stroketest::blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    palette::BarProperties bar;
    bar.strokeWidth = 4;
    const auto polygon = palette::createFromPaletteItemInRect(palette::PolygonTool, QRectF(), QPointF(), QPointF(),
                                                              page.get(), bar);
    palette::polygonClick(*polygon, QPointF(10, 10));
    palette::polygonClick(*polygon, QPointF(90, 10));
    ASSERT_TRUE(polygon->isBeingCreated());

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(image, QRectF(0, 0, 100, 100));
        ASSERT_TRUE(canvas);
        polygon->draw(*canvas);
    }
    EXPECT_EQ(qGray(image.pixel(50, 90)), 0);
    EXPECT_EQ(qGray(image.pixel(50, 50)), 255);
}

namespace {

// How many pixels across the ink is along a row (a column when `vertical`)
// through the middle of the image; clear pixels are no ink.
int inkAcross(const QImage &image, bool vertical)
{
    int count = 0;
    const int n = vertical ? image.height() : image.width();
    for (int i = 0; i < n; ++i) {
        const QRgb p = vertical ? image.pixel(image.width() / 2, i) : image.pixel(i, image.height() / 2);
        count += qAlpha(p) > 128 && qGray(p) < 200 ? 1 : 0;
    }
    return count;
}

} // namespace

TEST(StrokeDrawing, StrokesKeepTheirWidthTurnedOrNotAndDrawAsPathsIntoPDF)
{
    auto document = stroketest::blankDocument();
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto stroke = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, nullptr);
    stroke->stillBeingInitialized();
    stroke->setColor(QColor(255, 0, 0));
    stroke->setStrokeWidthF(10);
    RZBezierPath path;
    path.moveTo(QPointF(100, 100));
    path.lineTo(QPointF(200, 100));
    stroke->setBezierPath(path);
    stroke->setBeingInitialized(false);
    stroke->sizeToFit();
    ASSERT_TRUE(page->insertImprint(stroke, 0));
    EXPECT_NEAR(inkAcross(stroketest::appearanceImage(*stroke, 1), true), 10, 1);

    // Turned upright, the line is as wide as before.
    stroke->transform(QTransform::fromTranslate(-150, -100) * QTransform().rotate(90)
                      * QTransform::fromTranslate(150, 100));
    const QImage turned = stroketest::appearanceImage(*stroke, 1);
    EXPECT_GT(turned.height(), turned.width());
    EXPECT_NEAR(inkAcross(turned, false), 10, 1);

    // Into PDF the stroke goes as paths; on a bitmap it shows in its place.
    const QRectF bounds = page->bounds();
    const QByteArray pdf = RZCanvas::pdfData(bounds, [&](RZCanvas &canvas) { stroke->draw(canvas); });
    EXPECT_FALSE(QString::fromLatin1(pdf).contains(QRegularExpression("/Subtype\\s*/Image")));
    QImage bitmap(bounds.size().toSize(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        std::unique_ptr<RZCanvas> canvas = RZCanvas::forImage(bitmap, bounds);
        ASSERT_TRUE(canvas);
        stroke->draw(*canvas);
    }
    EXPECT_TRUE(isColor(bitmap, 150, 792 - 100, qRgb(255, 0, 0)));
    EXPECT_TRUE(isColor(bitmap, 100, 792 - 100, qRgb(255, 255, 255)));

    // The image renderer draws given paths at the stroke's own width.
    const RZBezierPathList given{[] {
        RZBezierPath line;
        line.moveTo(QPointF(0, 0));
        line.lineTo(QPointF(80, 0));
        return line;
    }()};
    RZPDFImageRenderer renderer(QRectF(0, 0, 100, 100));
    renderer.setDoScale(false);
    renderer.setStroke(stroke.get(), &given, QPointF(10, 50));
    EXPECT_NEAR(inkAcross(renderer.imageOfRect(QRectF(0, 0, 100, 100), 1), true), 10, 1);
}
