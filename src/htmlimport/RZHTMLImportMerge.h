#pragma once

#include "htmlimport/RZImportURLDoc.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

class KWPDFDocument;
class KWPDFError;

// Joins the printed pages of an HTML import into one PDF: the start page's
// document receives the pages of the others in page-list order, an outline
// entry for the import with one child for each further titled page, the
// links inside each printed page pointing at their merged pages, and links
// between imported pages turned into links inside the document.
class RZHTMLImportMerge {
public:
    struct Callbacks {
        std::function<void(const QString &text)> progressText;
        std::function<void(double percent)> progress;
        std::function<bool()> cancelled;
    };
    // Drops failed entries from `entries`, numbers the others' first pages
    // and answers the merged PDF; empty when nothing was printed (with
    // *error set) or when cancelled. `totalPages` is the job's page count,
    // for the progress.
    static QByteArray postprocess(std::vector<RZImportURLDoc> &entries, qint64 totalPages, const Callbacks &callbacks,
                                  KWPDFError *error = nullptr);
    // Points every URL link of `document` whose address (before its first
    // "#") is an entry's at that entry's first page.
    static void updateLinksToIncorporatedPages(KWPDFDocument &document, const std::vector<RZImportURLDoc> &entries);
};
