/*
 * Creates links of the preferred type and passes the finished one to the view's link editing,
 * which takes the place of a direct insert here.
 */
#include "editing/tools/RZPDFLinkToolHandler.h"

#include "editing/RZPDFDocDisplayLinksAndFiles.h"
#include "foundation/KWPreferencesManager.h"
#include "model/imprints/RZPDFAnnotationLink.h"
#include "view/RZPDFDocDisplay.h"

bool RZPDFLinkToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFAnnotationLink *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFLinkToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    quint8 type = KWPreferencesManager::sharedManager()->defaultLinkType();
    // A preference of 0 names no type, so a URL link is made.
    if (type == 0)
        type = RZPDFAnnotationLink::URLLink;
    const auto link = RZPDFAnnotationLink::linkWithType(type, page.get());
    if (!link)
        return nullptr;
    link->stillBeingInitialized();
    // A click makes a square below and right of the point (page space is y up).
    link->setRectControlPointsOrigin(origin, origin + QPointF(24, -24), 0);
    // The second corner lies below the first, so the corners need ordering: a press at (100, 200)
    // covers x 100 to 124 and y 176 to 200.
    link->normalizeRectangle();
    return link;
}

void RZPDFLinkToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    if (const auto link = std::dynamic_pointer_cast<RZPDFAnnotationLink>(object))
        RZPDFDocDisplayLinksAndFiles::of(m_view).addNewLink(link);
}
