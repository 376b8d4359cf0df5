#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

// The Note tool: a note icon of its own size at the press, whatever the
// drag; once inserted its window opens with the text selected.
class RZPDFNoteToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    using RZPDFDocDisplayCreatingHandler::RZPDFDocDisplayCreatingHandler;

    bool createsAnnotation() const override { return true; }
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    bool needsAnnotationRights() const override { return true; }
};
