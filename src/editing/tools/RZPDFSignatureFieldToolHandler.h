#pragma once

#include "editing/tools/RZPDFFormFieldToolHandler.h"

// The signature-field tool: an unsigned signature field with room for a
// signature to be drawn in.
class RZPDFSignatureFieldToolHandler : public RZPDFFormFieldToolHandler {
public:
    static constexpr QSizeF minimumSize{120, 36};

    using RZPDFFormFieldToolHandler::RZPDFFormFieldToolHandler;

    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
};
