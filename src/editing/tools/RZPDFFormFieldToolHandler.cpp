/*
 * Supplies unused field names and wraps engine fields as page objects. A null field, or one that
 * gets no wrapper, gives null.
 */
#include "editing/tools/RZPDFFormFieldToolHandler.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFDocumentForms.h"
#include "model/imprints/RZPDFImprint.h"
#include "view/RZPDFDocDisplay.h"

QString RZPDFFormFieldToolHandler::newFieldName(const char *base) const
{
    return RZPDFDocumentForms::newFieldName(m_view.document(), QString::fromLatin1(base));
}

RZPDFImprintPtr RZPDFFormFieldToolHandler::wrap(const std::shared_ptr<KWPDFAnnotation> &field,
                                                const RZPDFPagePtr &page, const QPointF &origin)
{
    if (!field)
        return nullptr;
    RZPDFImprintPtr imprint = RZPDFPage::wrapperForAnnotation(field, page.get());
    if (!imprint)
        return nullptr;
    // Both control points start at the press, so the object has no size until a drag stretches it.
    imprint->setRectControlPointsOrigin(origin, origin, 0);
    imprint->normalizeRectangle();
    return imprint;
}
