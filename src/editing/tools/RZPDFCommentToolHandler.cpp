/*
 * Makes free-text annotations, with a cloud border if m_cloud is set, and decides which existing
 * ones a press takes.
 */
#include "editing/tools/RZPDFCommentToolHandler.h"

#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"

bool RZPDFCommentToolHandler::grabs(const RZPDFImprint &imprint) const
{
    const auto *comment = dynamic_cast<const RZPDFAnnotationFreeText *>(&imprint);
    // The plain tool takes any free-text annotation, cloudy ones included; the cloud tool goes on
    // to check the border.
    if (!comment || !m_cloud)
        return comment != nullptr;
    const auto engine = std::dynamic_pointer_cast<KWPDFAnnotationFreeText>(comment->pdfAnnotation());
    return engine && engine->cloud();
}

RZPDFImprintPtr RZPDFCommentToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    const auto box = RZPDFAnnotationFreeText::imprintWithString(QString(), page.get());
    if (!box)
        return nullptr;
    box->stillBeingInitialized();
    // Both corners start at the press, so the box begins with no size.
    box->setRectControlPointsOrigin(origin, origin, 0);
    box->normalizeRectangle();
    if (m_cloud)
        box->setCloud(true);
    return box;
}
