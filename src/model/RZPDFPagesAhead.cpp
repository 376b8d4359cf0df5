#include "model/RZPDFPagesAhead.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"

RZPDFPagesAhead RZPDFPagesAhead::over(const KWPDFDocument &engine)
{
    RZPDFPagesAhead ahead;
    ahead.pages = RZPDFPage::pagesOver(engine, nullptr);
    // The counters are read before the bounds, as the document reads them:
    // a change made meanwhile leaves the document to read them again.
    ahead.engineEpoch = KWPDFPage::geometryEpoch();
    ahead.pagesEpoch = RZPDFPage::enginePagesEpoch();
    ahead.listed.reserve(ahead.pages.size());
    for (const std::shared_ptr<RZPDFPage> &page : ahead.pages)
        ahead.listed.push_back(page.get());
    ahead.bounds = std::make_shared<const std::vector<QRectF>>(RZPDFPage::boundsOfPages(ahead.listed));
    return ahead;
}
