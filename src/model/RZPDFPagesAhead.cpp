#include "model/RZPDFPagesAhead.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFPage.h"

RZPDFPagesAhead RZPDFPagesAhead::over(const KWPDFDocument &engine)
{
    RZPDFPagesAhead ahead;
    ahead.pages = RZPDFPage::pagesOver(engine, nullptr);
    std::vector<const RZPDFPage *> listed;
    listed.reserve(ahead.pages.size());
    for (const std::shared_ptr<RZPDFPage> &page : ahead.pages)
        listed.push_back(page.get());
    ahead.bounds = RZPDFPageBoundsRead::of(std::move(listed));
    return ahead;
}
