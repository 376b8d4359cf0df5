/*
 * Makes the page objects first, then reads the bounds from that same list, so both members
 * describe the same pages.
 */
#include "model/RZPDFPagesAhead.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFPage.h"

RZPDFPagesAhead RZPDFPagesAhead::over(const KWPDFDocument &engine)
{
    RZPDFPagesAhead ahead;
    ahead.pages = RZPDFPage::pagesOver(engine, nullptr);
    ahead.bounds = RZPDFPageBoundsRead::of(ahead.pages);
    return ahead;
}
