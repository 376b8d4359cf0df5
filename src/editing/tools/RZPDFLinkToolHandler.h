#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

// The Link tool: a link of the preferred kind over the dragged rectangle (a
// click makes a small square); a new link leads nowhere yet, so its target
// sheet asks where at once.
class RZPDFLinkToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    using RZPDFDocDisplayCreatingHandler::RZPDFDocDisplayCreatingHandler;

    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
};
