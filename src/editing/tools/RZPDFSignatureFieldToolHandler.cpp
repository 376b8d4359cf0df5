/*
 * Makes a signature field under a new field name and, at the end of the drag, raises it to a
 * minimum size before inserting it.
 */
#include "editing/tools/RZPDFSignatureFieldToolHandler.h"

#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "model/imprints/RZPDFAnnotationWidgetSignature.h"

#include <algorithm>

bool RZPDFSignatureFieldToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFAnnotationWidgetSignature *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFSignatureFieldToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    auto signature = KWPDFAnnotationWidgetSignature::initWithData({}, QRectF(0, 0, 100, 50), page->pdfPage());
    if (signature)
        signature->setFieldName(newFieldName("SignatureField"));
    return wrap(signature, page, origin);
}

void RZPDFSignatureFieldToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    // Each side is raised on its own and a larger one is kept: with the minimum of 120 by 36, a
    // field dragged to 200 by 20 becomes 200 by 36.
    object->setWidth(std::max(minimumSize.width(), double(object->width())));
    object->setHeight(std::max(minimumSize.height(), double(object->height())));
    insert(object);
}
