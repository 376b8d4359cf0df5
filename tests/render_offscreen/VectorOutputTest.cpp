// PDF made from pages and objects stays vector: text stays text, lines stay
// lines, and the Qt-drawn parts and the composed PDF pages keep their order.
#include "OffscreenFixtures.h"

#include "kwpdf/KWPDFComposer.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "graphics/RZCanvas.h"
#include "graphics/RZPDFImageRenderer.h"
#include "model/imprints/RZPDFImprintRenderer.h"
#include "support/ImageCompare.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace offscreentest;
using ledrintest::imageMismatch;
using ledrintest::PdfFixtureBuilder;

namespace {

// Text and a 0.5 pt hairline across the middle of a 100 x 100 page.
const QByteArray textAndLine = PdfFixtureBuilder::textOp(QStringLiteral("Vector Hello"), 10, 70, 12)
    + "0 0 0 RG 0.5 w 10 50 m 90 50 l S\n";

// An object that draws itself with QPainter: text and a filled box.
class PaintedObject : public RZPDFImprint {
public:
    void draw(RZCanvas &canvas) override
    {
        QPainter &p = canvas.painter();
        const QRectF b = bounds();
        p.fillRect(QRectF(b.x(), b.y(), 20, 20), QColor(0, 128, 0));
        // Text reads upright: flip the y-up page space back for it.
        p.save();
        p.translate(b.x() + 5, b.y() + b.height() - 20);
        p.scale(1, -1);
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        p.setPen(Qt::black);
        p.drawText(QPointF(0, 0), QStringLiteral("Painted words"));
        p.restore();
    }
};

// Rows of the column `x` darker than mid grey, between rows `from` and `to`.
int darkRunAtColumn(const QImage &image, int x, int from, int to)
{
    int dark = 0;
    for (int y = from; y < to; ++y)
        if (qGray(image.pixel(x, y)) < 128)
            ++dark;
    return dark;
}

} // namespace

TEST(VectorOutput, AnEngineObjectsAppearanceKeepsItsTextAndItsLines)
{
    auto engine = KWPDFImprint::imprintWithData(pagePdf(textAndLine), QPointF(0, 0));
    ASSERT_TRUE(engine);
    RZPDFImageRenderer renderer(QRectF(0, 0, 100, 100));
    renderer.setPDFImprint(engine, QPointF(0, 0));
    const QByteArray pdf = renderer.dataWithPDFInsideRect(QRectF(0, 0, 100, 100));
    ASSERT_FALSE(pdf.isEmpty());

    EXPECT_TRUE(pageText(pdf).contains(QStringLiteral("Vector Hello")));
    EXPECT_EQ(imageObjectCount(pdf), 0);
    // At 8x the 0.5 pt line is four pixels high; a raster of it would have
    // been smeared over eight or more.
    const QImage zoomed = renderPdf(pdf, 8);
    ASSERT_EQ(zoomed.size(), QSize(800, 800));
    const int run = darkRunAtColumn(zoomed, 400, 370, 430);
    EXPECT_GE(run, 3);
    EXPECT_LE(run, 5);
}

TEST(VectorOutput, AnObjectDrawnWithQPainterBecomesTextInItsAppearance)
{
    auto object = std::make_shared<PaintedObject>();
    object->setControlPointsNoSideEffects({{10, 10}, {10, 60}, {160, 60}, {160, 10}});
    const QByteArray pdf = RZPDFImprintRenderer::pdfDataForImprint(object.get());
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pageText(pdf).contains(QStringLiteral("Painted words")));
    EXPECT_EQ(imageObjectCount(pdf), 0);
    // The media box is the object's bounds; the box sits at its lower left.
    const QImage image = renderPdf(pdf, 1);
    ASSERT_EQ(image.size(), QSize(150, 50));
    EXPECT_TRUE(near(pixel(image, 10, 40), QColor(0, 128, 0), 12));
    EXPECT_TRUE(near(pixel(image, 30, 10), Qt::white));
}

TEST(VectorOutput, QtDrawingAndPdfPagesKeepTheirOrderInBothOutputs)
{
    const auto blueSquare = pageDocument("0 0 1 rg 0 0 40 40 re f\n", QSizeF(40, 40));
    ASSERT_TRUE(blueSquare);
    const QRectF area(0, 0, 100, 100);
    auto draw = [&](RZCanvas &canvas) {
        QPainter &p = canvas.painter();
        p.fillRect(QRectF(10, 10, 60, 60), Qt::red);
        p.save();
        p.translate(30, 30);
        canvas.drawPDFPage(blueSquare, 0);
        p.restore();
        p.fillRect(QRectF(40, 40, 10, 10), QColor(0, 160, 0));
    };
    // What it must look like (y down): red, blue over it, green on top.
    QImage reference(100, 100, QImage::Format_RGBA8888_Premultiplied);
    reference.fill(Qt::white);
    {
        QPainter p(&reference);
        p.fillRect(QRectF(10, 30, 60, 60), Qt::red);
        p.fillRect(QRectF(30, 30, 40, 40), Qt::blue);
        p.fillRect(QRectF(40, 50, 10, 10), QColor(0, 160, 0));
    }

    QImage bitmap(100, 100, QImage::Format_RGBA8888_Premultiplied);
    bitmap.fill(Qt::white);
    {
        auto canvas = RZCanvas::forImage(bitmap, area);
        ASSERT_TRUE(canvas);
        draw(*canvas);
    }
    EXPECT_LT(imageMismatch(bitmap, reference), 0.01);

    auto pdfCanvas = RZCanvas::forPDF(area);
    ASSERT_TRUE(pdfCanvas);
    draw(*pdfCanvas);
    const QByteArray pdf = pdfCanvas->finishPDF();
    EXPECT_EQ(imageObjectCount(pdf), 0);
    EXPECT_LT(imageMismatch(renderPdf(pdf), reference), 0.01);
}

TEST(VectorOutput, OpacityClipAndBlendReachComposedPages)
{
    // Two overlapping grey squares: drawn as one group at half opacity the
    // overlap is no darker than the rest.
    const auto overlap = pageDocument("0 g 0 0 30 30 re f 10 10 30 30 re f\n", QSizeF(40, 40));
    ASSERT_TRUE(overlap);
    auto canvas = RZCanvas::forPDF(QRectF(0, 0, 100, 100));
    ASSERT_TRUE(canvas);
    QPainter &p = canvas->painter();
    p.save();
    p.setOpacity(0.5);
    canvas->drawPDFPage(overlap, 0);
    p.restore();
    p.save();
    p.translate(50, 50);
    p.setClipRect(QRectF(0, 0, 20, 40));
    canvas->drawPDFPage(overlap, 0);
    p.restore();
    const QImage image = renderPdf(canvas->finishPDF());
    ASSERT_EQ(image.size(), QSize(100, 100));
    const int single = qGray(pixel(image, 5, 95).rgb());
    const int both = qGray(pixel(image, 20, 80).rgb());
    EXPECT_NEAR(single, 128, 12);
    EXPECT_NEAR(both, single, 6);
    // The second copy is cut at 20 units.
    EXPECT_LT(qGray(pixel(image, 65, 30).rgb()), 40);
    EXPECT_GT(qGray(pixel(image, 75, 30).rgb()), 240);
}

TEST(VectorOutput, ComposerLeavesOutSourcesItCannotRead)
{
    const auto page = pageDocument("0 0 1 rg 0 0 40 40 re f\n", QSizeF(40, 40));
    KWPDFComposer composer(QSizeF(50, 50));
    composer.addPage(page, 7, {});                      // no such page
    composer.addPageOfData("not a pdf", 0, {});         // unreadable
    composer.addPage(page, 0, {});
    KWPDFError error;
    const QByteArray pdf = composer.pdfData(&error);
    ASSERT_FALSE(pdf.isEmpty()) << qPrintable(error.message());
    const QImage image = renderPdf(pdf);
    EXPECT_TRUE(near(pixel(image, 10, 40), Qt::blue));
    EXPECT_TRUE(KWPDFComposer(QSizeF(0, 10)).pdfData(&error).isEmpty());
    EXPECT_TRUE(error.isError());
}

TEST(VectorOutput, PathOperatorsNeverUseExponents)
{
    // What Qt hands over as the clip of a page laid out by QTextDocument.
    QPainterPath clip;
    clip.addRect(QRectF(26.166276, 6.6757202e-06, 559.667444, 791.99999 - 6.6757202e-06));
    clip.lineTo(QPointF(-3e-9, 1234567.125));
    const QByteArray ops = KWPDFComposer::pathOperators(clip);
    EXPECT_FALSE(ops.contains('e')) << ops.toStdString();
    EXPECT_TRUE(ops.startsWith("26.166276 0.000007 m ")) << ops.toStdString();
    EXPECT_TRUE(ops.contains(" 0 1234567.125 l ")) << ops.toStdString();
}
