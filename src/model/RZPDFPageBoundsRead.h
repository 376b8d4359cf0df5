#pragma once

#include <QRectF>
#include <QtGlobal>

#include <memory>
#include <vector>

class RZPDFPage;

// Every page's bounds as read at one moment, with what they were read for:
// the pages in order and the change counters of engine and page objects then.
// A read holds as long as neither counter has moved and the pages are the
// same, so it can be kept and handed on instead of read again.
struct RZPDFPageBoundsRead {
    quint64 engineEpoch = 0;
    quint64 pagesEpoch = 0;
    std::vector<const RZPDFPage *> pages;
    std::shared_ptr<const std::vector<QRectF>> bounds;

    // The counters are read before the bounds: a change made during the
    // read leaves it stale rather than wrong.
    static RZPDFPageBoundsRead of(const std::vector<std::shared_ptr<RZPDFPage>> &pages);
    // Compared in place: a list of the pages made for each question would
    // be fresh memory every time for a long document.
    bool holdsFor(const std::vector<std::shared_ptr<RZPDFPage>> &pages) const;
};
