#pragma once

#include "model/RZPrintOptions.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <utility>
#include <vector>

class KWPDFDocument;
class RZCanvas;
class RZPDFDocument;
class RZPDFPage;

// The sheets of a print: which pages print, where each sits on the paper,
// and the sheets drawn as PDF, one paper-sized page each. Each sheet carries
// one page, centred on the paper, scaled by the print scaling factor, turned
// to the paper's orientation and reduced to fit when those options are on,
// with the page's notes in a table below it when notes print. Existing PDF
// goes in as Form XObjects, so text stays text. Main thread (it draws the
// model's pages).
class RZPDFPrintSheets {
public:
    struct Settings {
        RZPrintOptions options;
        // The paper in points, as the printer holds it (orientation applied).
        QSizeF paperSize{612, 792};
        float scalingFactor = 1.0f;
        // Only the selected pages (in page order) print.
        bool selectionOnly = false;
        std::vector<std::shared_ptr<RZPDFPage>> selectedPages;
        // Sheets chosen in the print panel, counted from 1 within the range
        // below, both included; 0 for all.
        int firstSheet = 0;
        int lastSheet = 0;
    };

    // The document's summary pages must already be appended or removed
    // (RZPDFDocumentPrinting::prepareForPrinting) when the range is asked.
    RZPDFPrintSheets(RZPDFDocument &document, Settings settings);

    // The sheets as (location from 1, length): the selected pages, the
    // summary pages alone, or every page. Location -1 when there are none.
    std::pair<int, int> pageRange() const;
    // The page sheet n carries (n from the range), null past it.
    std::shared_ptr<RZPDFPage> pageForSheet(int sheet) const;
    // The sheet's rectangle: the page bounds, 1.5 times as high with notes,
    // turned to the paper's orientation, at least the paper.
    QRectF rectForPage(int sheet) const;
    // The sheet numbers printed, in order (the range cut to the panel's choice).
    std::vector<int> sheetsToPrint() const;

    static QRectF sheetRect(const QSizeF &pageSize, bool notes, bool orientationAdjust, const QSizeF &paper);
    // From the sheet's page space (points, y up, the page's lower left at the
    // origin; notes below it) to the paper's (y up).
    static QTransform sheetTransform(const QSizeF &pageSize, bool notes, const QSizeF &paper, float scalingFactor,
                                     bool orientationAdjust, bool reduceToFit);

    // Draws the sheet on a canvas whose user space is the paper's (y up).
    void drawSheet(RZCanvas &canvas, int sheet) const;
    // One paper-sized PDF page holding the sheet; empty when it cannot be drawn.
    QByteArray sheetPDF(int sheet) const;
    // Draws the sheet and appends it to `sheets` (the printed sheets as one
    // engine document, made a sheet at a time); false when it cannot be drawn.
    bool appendSheet(KWPDFDocument &sheets, int sheet) const;

private:
    RZPDFDocument &m_document;
    Settings m_settings;
};
