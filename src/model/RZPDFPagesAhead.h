#pragma once

#include <QRectF>
#include <QtGlobal>

#include <memory>
#include <vector>

class KWPDFDocument;
class RZPDFPage;

// The model's pages over an engine document's pages, made before the
// document that takes them (at launch, beside the window's making), with
// every page's bounds read for them and the change counters they were read
// at: the document takes the bounds as long as nothing moved since.
struct RZPDFPagesAhead {
    std::vector<std::shared_ptr<RZPDFPage>> pages;
    quint64 engineEpoch = 0;
    quint64 pagesEpoch = 0;
    std::vector<const RZPDFPage *> listed; // the pages the bounds were read for
    std::shared_ptr<const std::vector<QRectF>> bounds;

    // Made on the calling thread, without a document.
    static RZPDFPagesAhead over(const KWPDFDocument &engine);
};
