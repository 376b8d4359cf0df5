/*
 * Checks text placed on a page in code and, built on it, the numbering of a page's text lines. The
 * renderer collects text entries with an anchor point and an alignment, and turns them into one
 * page object on request. The numbering fills such a renderer from the baselines and text pieces
 * of a page, and the last test runs the whole path on an opened document, with undo and redo.
 */
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFPageLineNumbers.h"
#include "model/RZPDFTextRenderer.h"
#include "model/edits/RZPDFLineNumbersEdit.h"
#include "model/imprints/RZPDFImprint.h"

#include "ModelTestSupport.h"
#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFBlob.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"

#include <QFontMetricsF>
#include <QImage>

#include <gtest/gtest.h>

using ledrintest::PdfFixtureBuilder;

TEST(TextRenderer, BoxesAnchorAtTheirPointAndTheObjectCoversTheirUnion)
{
    QFont font("DejaVu Sans");
    font.setPointSizeF(12);
    // Measured in points, as the text is drawn into PDF (72 units an inch).
    QImage pointDevice(1, 1, QImage::Format_ARGB32);
    // 72 dots an inch is 72 / 0.0254, or 2835 dots a metre when rounded, so one pixel of this
    // device is one point. Without it the font would be measured at the default resolution, and
    // the widths and heights expected below need not match.
    pointDevice.setDotsPerMeterX(qRound(72 / 0.0254));
    pointDevice.setDotsPerMeterY(qRound(72 / 0.0254));
    const QFontMetricsF m(font, &pointDevice);
    RZPDFTextRenderer renderer;
    EXPECT_EQ(renderer.imprint(nullptr), nullptr);   // nothing to draw
    renderer.addText("left", font, QPointF(100, 20), RZPDFTextRenderer::Left);
    renderer.addText("right", font, QPointF(500, 20), RZPDFTextRenderer::Right);
    renderer.addText("mid", font, QPointF(300, 40), RZPDFTextRenderer::Center);
    const auto &e = renderer.entries();
    EXPECT_EQ(RZPDFTextRenderer::boxOf(e[0]), QRectF(100, 20, m.horizontalAdvance("left"), m.height()));
    EXPECT_DOUBLE_EQ(RZPDFTextRenderer::boxOf(e[1]).right(), 500);
    EXPECT_DOUBLE_EQ(RZPDFTextRenderer::boxOf(e[2]).center().x(), 300);
    EXPECT_DOUBLE_EQ(renderer.bounds().left(), 100);
    EXPECT_DOUBLE_EQ(renderer.bounds().right(), 500);
    EXPECT_DOUBLE_EQ(renderer.bounds().top(), 20);
    // `mid` starts at 40 while the others start at 20, so its box sets the bottom; left and right
    // come from the first two.
    EXPECT_DOUBLE_EQ(renderer.bounds().bottom(), 40 + m.height());

    auto document = modeltest::openDocument(PdfFixtureBuilder().addTextPage("x").data());
    ASSERT_TRUE(document);
    auto page = document->pageAtIndex(0);
    auto object = renderer.imprint(page.get());
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->locked());
    // The object is one unit larger on each side than the text boxes, so a width from 100 to 500
    // becomes 99 to 501.
    const QRectF grown = renderer.bounds().adjusted(-1, -1, 1, 1);
    EXPECT_NEAR(object->bounds().left(), grown.left(), 0.01);
    EXPECT_NEAR(object->bounds().right(), grown.right(), 0.01);
    EXPECT_NEAR(object->bounds().bottom(), grown.bottom(), 0.01);
    EXPECT_EQ(page->indexOfImprint(object.get()), -1);   // not inserted
}

TEST(TextRenderer, LineNumbersSitInTheMarginOncePerVisualLine)
{
    // Margins: text at 72 puts the numbers' right edge at 64, at 20 at 18,
    // at 9 adds none.
    const QRectF box(0, 0, 612, 792);
    auto lineAt = [](double x, double y) {
        KWPDFBaseline b;
        b.bounds = QRectF(x, y, 100, 12);
        return b;
    };
    // The leftmost line decides: 72 - 8 = 64, and the line indented to 90 has no effect.
    EXPECT_DOUBLE_EQ(RZPDFPageLineNumbers::marginX({lineAt(72, 700), lineAt(90, 680)}, box), 64);
    EXPECT_DOUBLE_EQ(RZPDFPageLineNumbers::marginX({lineAt(20, 700)}, box), 18);
    QFont font("DejaVu Sans");
    RZPDFTextRenderer narrow;
    RZPDFPageLineNumbers::collect(&narrow, {lineAt(9, 700)}, {}, box, font);
    EXPECT_TRUE(narrow.isEmpty());

    // Two columns: the lines at one height share a number; numbers count on.
    std::vector<KWPDFBaseline> lines = {lineAt(72, 700), lineAt(320, 700), lineAt(72, 680), lineAt(72, 660)};
    std::vector<KWPDFBlob> blobs;
    for (int i = 0; i < 4; ++i) {
        KWPDFBlob b;
        // `line` is the index of the baseline that this piece of text belongs to.
        b.line = i;
        b.location = QPointF(lines[size_t(i)].bounds.left(), lines[size_t(i)].bounds.top() + 2);
        b.bounds = lines[size_t(i)].bounds;
        // The numbers take the size of the text they stand beside, 10, and not that of the font
        // passed in, as the check of the entries' fonts shows.
        b.size = b.fontSize = 10;
        blobs.push_back(b);
    }
    RZPDFTextRenderer renderer;
    RZPDFPageLineNumbers::collect(&renderer, lines, blobs, box, font);
    ASSERT_EQ(renderer.entries().size(), 3u);
    QStringList texts;
    for (const auto &e : renderer.entries()) {
        texts << e.text;
        EXPECT_DOUBLE_EQ(e.point.x(), 64);
        EXPECT_EQ(e.alignment, RZPDFTextRenderer::Right);
        EXPECT_DOUBLE_EQ(e.font.pointSizeF(), 10);
    }
    EXPECT_EQ(texts, QStringList({"1", "2", "3"}));
    // The number is placed at the lower edge of its line's bounds, 680, not at the text's own
    // location of 682.
    EXPECT_DOUBLE_EQ(renderer.entries()[1].point.y(), 680);
}

TEST(TextRenderer, LineNumbersOfAMultiColumnPageAreUndoable)
{
    const QByteArray content = PdfFixtureBuilder::textOp("Left one", 72, 700) + PdfFixtureBuilder::textOp("Right one", 320, 700)
                               + PdfFixtureBuilder::textOp("Left two", 72, 680) + PdfFixtureBuilder::textOp("Right two", 320, 680);
    PdfFixtureBuilder::Page p;
    p.content = content;
    auto document = modeltest::openDocument(PdfFixtureBuilder().addPage(p).data());
    ASSERT_TRUE(document);
    auto page = document->pageAtIndex(0);
    const size_t before = page->imprints().size();
    auto object = RZPDFLineNumbersEdit::insertLineNumbers(page, QFont("DejaVu Sans"));
    ASSERT_TRUE(object);
    // All the numbers go in as one object, so a single undo step takes them away together and a
    // single redo brings them back.
    EXPECT_EQ(page->imprints().size(), before + 1);
    EXPECT_LT(object->bounds().right(), 72);
    ASSERT_TRUE(document->undoManager());
    document->undoManager()->undo();
    EXPECT_EQ(page->imprints().size(), before);
    document->undoManager()->redo();
    EXPECT_EQ(page->imprints().size(), before + 1);
}
