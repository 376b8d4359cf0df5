/*
 * Works out which sheets a print run has, finds the page each one carries and draws it on the
 * paper. Sheet numbers counted from 1 link the steps: sheetsToPrint cuts pageRange to the chosen
 * span, and pageForSheet turns a number into a page of the selection or the document.
 * sheetTransform alone decides where the page lands, and drawSheet draws under it. appendSheet
 * gets its page from sheetPDF, which runs drawSheet on a PDF canvas.
 */
#include "render/RZPDFPrintSheets.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentPrinting.h"
#include "model/RZPDFPage.h"
#include "render/RZPDFPageDrawer.h"

#include <QPainter>

#include <algorithm>

RZPDFPrintSheets::RZPDFPrintSheets(RZPDFDocument &document, Settings settings)
    : m_document(document), m_settings(std::move(settings))
{
}

std::pair<int, int> RZPDFPrintSheets::pageRange() const
{
    // A selection outranks the summary options. An empty one gives length 0, so no sheet prints.
    if (m_settings.selectionOnly)
        return {1, int(m_settings.selectedPages.size())};
    if (m_settings.options.printAnnotationsSummary && m_settings.options.printAnnotationsSummaryOnly)
        return RZPDFDocumentPrinting::of(m_document).rangeOfAnnotationSummaryPages();
    return {1, m_document.pageCount()};
}

std::shared_ptr<RZPDFPage> RZPDFPrintSheets::pageForSheet(int sheet) const
{
    if (sheet < 1)
        return nullptr;
    if (m_settings.selectionOnly)
        return size_t(sheet) <= m_settings.selectedPages.size() ? m_settings.selectedPages[size_t(sheet - 1)] : nullptr;
    return m_document.pageAtIndex(sheet - 1);
}

std::vector<int> RZPDFPrintSheets::sheetsToPrint() const
{
    const auto [location, length] = pageRange();
    std::vector<int> sheets;
    if (location < 1)
        return sheets;
    for (int i = 0; i < length; ++i) {
        // The panel's choice counts within the range, not the document. With a range of (11, 4),
        // firstSheet 2 and lastSheet 3, n runs 1 to 4 and sheets 12 and 13 are kept.
        const int n = i + 1;
        if (m_settings.firstSheet > 0 && n < m_settings.firstSheet)
            continue;
        if (m_settings.lastSheet > 0 && n > m_settings.lastSheet)
            break;
        sheets.push_back(location + i);
    }
    return sheets;
}

QRectF RZPDFPrintSheets::sheetRect(const QSizeF &pageSize, bool notes, bool orientationAdjust, const QSizeF &paper)
{
    double w = pageSize.width();
    double h = pageSize.height() * (notes ? 1.5 : 1.0);
    if (orientationAdjust) {
        const bool paperPortrait = paper.width() < paper.height();
        const bool paperLandscape = paper.width() > paper.height();
        // The height compared already includes the notes. An 800 x 600 page with notes counts as
        // 800 x 900, so on portrait paper it is not turned. Square paper never turns a page.
        if ((paperPortrait && w > h) || (paperLandscape && h > w))
            std::swap(w, h);
    }
    return QRectF(0, 0, std::max(w, paper.width()), std::max(h, paper.height()));
}

QRectF RZPDFPrintSheets::rectForPage(int sheet) const
{
    const std::shared_ptr<RZPDFPage> page = pageForSheet(sheet);
    if (!page)
        return QRectF(0, 0, 0, 0);
    return sheetRect(page->bounds().size(), m_settings.options.printNotes, m_settings.options.printOrientationAdjust,
                     m_settings.paperSize);
}

// Each QTransform call acts on points before the calls above it, so read the body from the bottom:
// the page's centre goes to the origin, is scaled, turned, then moved to the paper's centre.
QTransform RZPDFPrintSheets::sheetTransform(const QSizeF &pageSize, bool notes, const QSizeF &paper,
                                            float scalingFactor, bool orientationAdjust, bool reduceToFit)
{
    const float w = float(pageSize.width());
    const float h = float(pageSize.height()) * (notes ? 1.5f : 1.0f);
    const float pw = float(paper.width());
    const float ph = float(paper.height());
    const float f = scalingFactor > 0 ? scalingFactor : 1.0f;
    QTransform t;
    // The origin at the paper's centre.
    t.translate(pw / 2, ph / 2);
    float availableWidth = pw;
    float availableHeight = ph;
    // Once turned, the page's width runs along the paper's height, so the two available lengths
    // change places for the fit below.
    if (orientationAdjust && ((ph > pw && w > h) || (h > w && pw > ph))) {
        t.rotate(90);
        availableWidth = ph;
        availableHeight = pw;
    }
    t.scale(f, f);
    if (reduceToFit) {
        // Never enlarges: the width first, then the height already reduced.
        float k = 1.0f;
        if (w * f > availableWidth)
            k = availableWidth / (w * f);
        // Measured with the width's reduction applied, so k shrinks only by what is still missing.
        // A 1000 x 800 page turned on 612 x 792 paper at f = 1 has 792 x 612 available: the width
        // gives k = 0.792, the height is then 633.6, and k ends at 0.765, making 765 x 612.
        if (h * f * k > availableHeight)
            k *= availableHeight / (h * f * k);
        t.scale(k, k);
    }
    // The page's centre on the paper's.
    t.translate(-w / 2, -h / 2);
    return t;
}

void RZPDFPrintSheets::drawSheet(RZCanvas &canvas, int sheet) const
{
    const std::shared_ptr<RZPDFPage> page = pageForSheet(sheet);
    if (!page)
        return;
    const RZPrintOptions &options = m_settings.options;
    const QRectF bounds = page->bounds();
    QPainter &painter = canvas.painter();
    painter.save();
    // Combined with the canvas's transform, which maps the paper's space to the device.
    painter.setTransform(sheetTransform(bounds.size(), options.printNotes, m_settings.paperSize,
                                        m_settings.scalingFactor, options.printOrientationAdjust,
                                        options.printReduceToFit),
                         true);
    RZPDFPageDrawer drawer(*page);
    if (options.printNotes) {
        // The notes are numbered afresh from the page's objects, read first
        // when nothing has shown the page yet.
        page->imprints();
        page->resetOrderedNotes();
        drawer.drawNotes(canvas, bounds.size(), nullptr);
        // The sheet is 1.5 page heights tall and the notes take the lowest third, so the page
        // moves up by half its height. This must follow drawNotes, which draws from the sheet's
        // own origin.
        painter.translate(0, bounds.height() / 2);
    }
    drawer.drawUncachedIn(canvas, nullptr, nullptr, nullptr, 1.0f, nullptr, 1.0);
    painter.restore();
}

QByteArray RZPDFPrintSheets::sheetPDF(int sheet) const
{
    return RZCanvas::pdfData(QRectF(QPointF(0, 0), m_settings.paperSize),
                             [&](RZCanvas &canvas) {
                                 // Set before drawing, since drawSheet puts no options on the
                                 // canvas itself.
                                 canvas.setOptions(m_settings.options.drawingOptions());
                                 drawSheet(canvas, sheet);
                             });
}

bool RZPDFPrintSheets::appendSheet(KWPDFDocument &sheets, int sheet) const
{
    const QByteArray data = sheetPDF(sheet);
    const auto drawn = data.isEmpty() ? nullptr : KWPDFDocument::initWithData(data);
    // Inserting at the current page count puts the page last, so the order of calls is the order
    // of the printed sheets.
    return drawn && drawn->pageCount() >= 1 && sheets.insertPage(drawn->pageAtIndex(0), sheets.pageCount());
}
