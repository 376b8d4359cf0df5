#pragma once

#include "editing/tools/RZPDFFormFieldToolHandler.h"

// The submit-button tool: a push button that submits the form, made by a
// click big enough for its title.
class RZPDFSubmitButtonToolHandler : public RZPDFFormFieldToolHandler {
public:
    static constexpr QSizeF clickedSize{64, 24};

    using RZPDFFormFieldToolHandler::RZPDFFormFieldToolHandler;

    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    QSizeF defaultSize(const RZPDFImprint &) const override { return {16, 16}; }
};
