#pragma once

#include "model/RZPDFPageBoundsRead.h"

#include <memory>
#include <vector>

class KWPDFDocument;
class RZPDFPage;

// The model's pages over an engine document's pages, made before the
// document that takes them (at launch, beside the window's making), with
// every page's bounds read for them: the document keeps that read as its
// own, and it holds as long as nothing moved since.
struct RZPDFPagesAhead {
    std::vector<std::shared_ptr<RZPDFPage>> pages;
    RZPDFPageBoundsRead bounds;

    // Made on the calling thread, without a document.
    static RZPDFPagesAhead over(const KWPDFDocument &engine);
};
