#pragma once

#include "model/RZPDFPage.h"

#include <QFont>

#include <vector>

class KWPDFBaseline;

// A page's line numbers as an edit: the locked object that holds them
// (RZPDFPageLineNumbers draws it) put on the page or taken off, each one
// step on the document's undo manager whose inverse is the other. Nothing
// is recorded for a page without a document or undo manager. Main thread
// only.
class RZPDFLineNumbersEdit {
public:
    // Adds the page's line numbers in `font`; the object, or none when the
    // margin is too narrow or the page has no text.
    static RZPDFImprintPtr insertLineNumbers(const RZPDFPagePtr &page, const QFont &font);
    // The same for some of the page's lines only (as the engine page gives
    // them), numbered from 1 in their order.
    static RZPDFImprintPtr insertLineNumbersForBaselines(const RZPDFPagePtr &page,
                                                         const std::vector<KWPDFBaseline> &lines, const QFont &font);

    // Puts the object on top of the page / takes it off.
    static void addLineNumbersImprint(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint);
    static void clearLineNumbersImprint(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint);

private:
    static void registerInverse(const RZPDFPagePtr &page, const RZPDFImprintPtr &imprint, bool addBack);
};
