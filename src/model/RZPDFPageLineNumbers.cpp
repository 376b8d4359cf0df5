/*
 * Works out a column left of the text and draws a running number there for each visual line. The
 * entry point copies the engine page's runs that belong to the given lines and re-indexes them,
 * because the drawing step finds a line's run by its position in that list. One text renderer
 * gathers the numbers and yields the object returned.
 */
#include "model/RZPDFPageLineNumbers.h"
#include "model/RZPDFPage.h"
#include "model/RZPDFTextRenderer.h"
#include "model/imprints/RZPDFImprint.h"

#include "kwpdf/KWPDFBaseline.h"
#include "kwpdf/KWPDFBlob.h"
#include "kwpdf/KWPDFPage.h"

#include <limits>

double RZPDFPageLineNumbers::marginX(const std::vector<KWPDFBaseline> &lines, const QRectF &croppedMediaBox)
{
    double m = std::numeric_limits<double>::max();
    // A line with null bounds counts as 0, which brings the result below 8, so collect numbers
    // nothing.
    for (const auto &line : lines)
        m = std::min(m, line.bounds.isNull() ? 0.0 : line.bounds.left());
    // With the box's left edge at 0, text at 72 gives 64 and text at 20 gives 18.
    return m > croppedMediaBox.left() + 28 ? m - 8 : m - 2;
}

void RZPDFPageLineNumbers::collect(RZPDFTextRenderer *renderer, const std::vector<KWPDFBaseline> &lines,
                                   const std::vector<KWPDFBlob> &blobs, const QRectF &croppedMediaBox,
                                   const QFont &font)
{
    if (lines.empty())
        return;
    const double x = marginX(lines, croppedMediaBox);
    if (x < 8)
        return;
    auto firstRun = [&](int line) -> const KWPDFBlob * {
        for (const auto &b : blobs)
            if (b.line == line)
                return &b;
        return nullptr;
    };
    long counter = 1;
    const KWPDFBlob *lastNumbered = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const KWPDFBlob *run = firstRun(int(i));
        // A line on the same row as the last numbered run is skipped without using up a number. A
        // line without a run is numbered, and so is the one after it.
        if (run && lastNumbered && run->onSameLineAs(*lastNumbered))
            continue;
        QFont sized = font;
        sized.setPointSizeF(run && run->fontSize > 1 ? run->fontSize : 0.8 * lines[i].bounds.height());
        renderer->addText(QString::number(counter), sized, QPointF(x, lines[i].bounds.top()), RZPDFTextRenderer::Right);
        ++counter;
        lastNumbered = run;
    }
}

RZPDFImprintPtr RZPDFPageLineNumbers::lineNumbersForBaselines(RZPDFPage *page,
                                                              const std::vector<KWPDFBaseline> &lines,
                                                              const QFont &font)
{
    auto engine = page ? page->pdfPage() : nullptr;
    if (!engine || lines.empty())
        return nullptr;
    // The runs name their line by its index among all the page's lines:
    // renamed by the index among the lines numbered here.
    const std::vector<KWPDFBaseline> all = engine->baselines();
    std::vector<KWPDFBlob> blobs;
    const std::vector<KWPDFBlob> pageBlobs = engine->blobs();
    for (size_t k = 0; k < lines.size(); ++k) {
        for (size_t j = 0; j < all.size(); ++j) {
            // Start and length together identify a line; one with no match gets no runs and is
            // sized by its height.
            if (all[j].start != lines[k].start || all[j].length != lines[k].length)
                continue;
            for (const KWPDFBlob &blob : pageBlobs)
                if (blob.line == int(j)) {
                    blobs.push_back(blob);
                    blobs.back().line = int(k);
                }
            break;
        }
    }
    RZPDFTextRenderer renderer;
    collect(&renderer, lines, blobs, engine->croppedMediaBox(), font);
    return renderer.imprint(page);
}
