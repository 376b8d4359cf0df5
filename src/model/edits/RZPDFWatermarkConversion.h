#pragma once

#include "model/RZPDFPage.h"
#include "model/edits/RZPDFPageListEdit.h"

#include <memory>

class KWPDFImprint;
class RZPDFDocument;
namespace platform {
class Error;
}

// A page object turned into a watermark: its appearance, where it stands
// and turned about its centre, is drawn first in the content of each
// chosen page (under everything else) as a "Watermark" pagination
// artifact, replacing the page's earlier watermarks, and the object leaves
// its page. One undo puts the object and every page back. Main thread only.
class RZPDFWatermarkConversion {
public:
    explicit RZPDFWatermarkConversion(RZPDFDocument &document) : m_document(document) {}

    // The engine object drawn as the watermark: a copy of the source's
    // appearance placed where the source stands (engine page space),
    // turned counter-clockwise by `rotationDegrees` about its centre. Null
    // when the source has no appearance.
    static std::shared_ptr<KWPDFImprint> watermarkFor(RZPDFImprint &source, double rotationDegrees);

    // `opacity` is a fraction (0...1). False, with the object and every
    // page as they were and *error set, when the source has no appearance
    // or a page cannot be edited.
    bool convertToWatermark(const RZPDFImprintPtr &source, const RZPageIndexes &pages, double opacity,
                            double rotationDegrees, platform::Error *error = nullptr);

private:
    RZPDFDocument &m_document;
};
