#include "model/imprints/RZPDFAnnotationLink.h"

#include "kwpdf/KWPDFAnnotationLink.h"
#include "kwpdf/KWPDFDestination.h"
#include "model/RZPDFPage.h"

namespace {

std::shared_ptr<KWPDFAnnotationLink> engineLink(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationLink>(wrapper.pdfAnnotation());
}

} // namespace

RZPDFPagePtr RZPDFAnnotationLink::destination() const
{
    const auto link = engineLink(*this);
    const auto target = link ? link->destination() : nullptr;
    if (!target || target->type() != KWPDFDestination::PageType || !target->page())
        return nullptr;
    const RZPDFPagePtr own = page();
    RZPDFDocument *document = own ? own->document() : nullptr;
    if (!document)
        return nullptr;
    for (const RZPDFPagePtr &candidate : document->pages())
        if (candidate->pdfPage() == target->page())
            return candidate;
    return nullptr;
}

void RZPDFAnnotationLink::setDestination(const RZPDFPagePtr &page)
{
    const auto link = engineLink(*this);
    if (!link)
        return;
    if (!page || !page->pdfPage()) {
        link->setDestination(nullptr);
        return;
    }
    auto target = std::make_shared<KWPDFDestination>();
    target->setPage(page->pdfPage());
    link->setDestination(target);
}

QString RZPDFAnnotationLink::displayStringRep() const
{
    const auto link = engineLink(*this);
    const auto target = link ? link->destination() : nullptr;
    if (target && !target->URL().isEmpty())
        return target->URL();
    return RZPDFAnnotation::displayStringRep();
}
