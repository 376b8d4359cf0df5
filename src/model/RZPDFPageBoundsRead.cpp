/*
 * Stamps a reading of page bounds with two change counters and the page addresses, so a later
 * caller can check whether it still holds.
 */
#include "model/RZPDFPageBoundsRead.h"

#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"

#include <algorithm>

RZPDFPageBoundsRead RZPDFPageBoundsRead::of(const std::vector<std::shared_ptr<RZPDFPage>> &pages)
{
    RZPDFPageBoundsRead read;
    read.engineEpoch = KWPDFPage::geometryEpoch();
    read.pagesEpoch = RZPDFPage::enginePagesEpoch();
    read.pages.reserve(pages.size());
    for (const std::shared_ptr<RZPDFPage> &page : pages)
        read.pages.push_back(page.get());
    read.bounds = std::make_shared<const std::vector<QRectF>>(RZPDFPage::boundsOfPages(read.pages));
    return read;
}

bool RZPDFPageBoundsRead::holdsFor(const std::vector<std::shared_ptr<RZPDFPage>> &current) const
{
    // A default-made read has no bounds and never holds. The pointers are only compared, and a
    // page made at a reused address has already moved pagesEpoch.
    return bounds && engineEpoch == KWPDFPage::geometryEpoch() && pagesEpoch == RZPDFPage::enginePagesEpoch()
        && std::equal(pages.begin(), pages.end(), current.begin(), current.end(),
                      [](const RZPDFPage *read, const std::shared_ptr<RZPDFPage> &page) { return read == page.get(); });
}
