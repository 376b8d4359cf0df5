#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

#include <memory>

class KWPDFAnnotation;

// What the form-field tools share: a new field gets a name no field of the
// document has yet and is stretched over the drag.
class RZPDFFormFieldToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    using RZPDFDocDisplayCreatingHandler::RZPDFDocDisplayCreatingHandler;

protected:
    // A name for a new field, from `base`.
    QString newFieldName(const char *base) const;
    // The page's object for the engine's new field, from origin to origin.
    static RZPDFImprintPtr wrap(const std::shared_ptr<KWPDFAnnotation> &field, const RZPDFPagePtr &page,
                                const QPointF &origin);
};
