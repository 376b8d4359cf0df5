#pragma once

#include "model/RZPDFDocumentRenderer.h"

#include <QImage>
#include <QRectF>

#include <memory>
#include <vector>

class KWPDFPage;
class RZPDFImprint;

// Page bitmaps for text recognition and image export: a rectangle of a page
// with the given page objects, on white.
class RZPDFPageBitmap {
public:
    // Widest bitmap handed to text recognition.
    static constexpr int MaxOCRWidth = RZPDFDocumentRenderer::OCRWidthLimit;

    // `bounds` (page space: the crop box at the origin, turned as shown) of
    // the engine page with `imprints` and, when asked, the page's
    // annotations, at `dpi` (dpi/72 pixels per point, sizes rounded up).
    // 8 bits gives a grey bitmap (Format_Grayscale8), anything else colour
    // with alpha (Format_RGBA8888_Premultiplied). With `limitSizeForOCR` a
    // bitmap wider than MaxOCRWidth is drawn MaxOCRWidth wide instead.
    static QImage imageForKWPDFPageRetained(const std::shared_ptr<KWPDFPage> &page, const QRectF &bounds, int bits,
                                            const std::vector<std::shared_ptr<RZPDFImprint>> &imprints, float dpi,
                                            bool drawAnnotations, bool limitSizeForOCR);
};
