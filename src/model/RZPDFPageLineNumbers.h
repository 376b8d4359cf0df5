#pragma once

#include "model/RZPDFDocument.h"

#include <QFont>
#include <QRectF>

#include <vector>

class KWPDFBaseline;
class KWPDFBlob;
class RZPDFPage;
class RZPDFTextRenderer;

// Line numbers of a page: a number right-aligned left of every text line (one
// per visual line), drawn into one locked image object (RZPDFLineNumbersEdit
// puts it on the page).
class RZPDFPageLineNumbers {
public:
    // Where the numbers end: 8 points left of the leftmost text, or 2 when
    // the text starts within 28 points of the cropped box's left edge.
    static double marginX(const std::vector<KWPDFBaseline> &lines, const QRectF &croppedMediaBox);
    // The numbers of the lines (runs tell which lines share a visual line);
    // empty when the margin is under 8 points.
    static void collect(RZPDFTextRenderer *renderer, const std::vector<KWPDFBaseline> &lines,
                        const std::vector<KWPDFBlob> &blobs, const QRectF &croppedMediaBox, const QFont &font);
    // The object holding the numbers of some of the page's lines (as the
    // engine page gives them), numbered from 1 in their order, in the given
    // font; none when the margin is too narrow or there are no lines.
    static RZPDFImprintPtr lineNumbersForBaselines(RZPDFPage *page, const std::vector<KWPDFBaseline> &lines,
                                                   const QFont &font);
};
