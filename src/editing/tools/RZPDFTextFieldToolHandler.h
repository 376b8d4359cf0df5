#pragma once

#include "editing/tools/RZPDFFormFieldToolHandler.h"

// The text-field tool: an empty text field in the editing bar's look.
class RZPDFTextFieldToolHandler : public RZPDFFormFieldToolHandler {
public:
    using RZPDFFormFieldToolHandler::RZPDFFormFieldToolHandler;

    bool grabs(const RZPDFImprint &imprint) const override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    void shapingEnded(RZPDFImprint &object) override;
};
