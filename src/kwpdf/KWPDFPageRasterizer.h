#pragma once

#include "kwpdf/KWPDFError.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <memory>

class KWPDFDocument;

// Draws one page of an engine document into a transparent bitmap under any
// affine transform (rotations and skews included), for drawing page content
// and appearances over what lies below. The page is recorded under the
// document's lock and rasterised without it; any thread.
class KWPDFPageRasterizer
{
public:
    // Page `index` of `document`: its user space (PDF space, y up) mapped
    // into pixels by `userToPixels`, clipped to its crop box, on a
    // transparent QImage::Format_RGBA8888_Premultiplied bitmap of `size`.
    // A null image when the page cannot be drawn or the size is unreasonable.
    static QImage render(const std::shared_ptr<KWPDFDocument> &document, int index, const QTransform &userToPixels,
                         const QSize &size, bool withAnnotations = false, KWPDFError *error = nullptr);
};
