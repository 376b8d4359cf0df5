#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

#include <memory>

class RZPDFTextImprint;

// The Text Box tool: a box of the default text, its baseline on the
// page-text baseline under the pointer (shown while hovering), typed in
// place once inserted; a click makes it as wide as its text.
class RZPDFTextBoxToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    using RZPDFDocDisplayCreatingHandler::RZPDFDocDisplayCreatingHandler;

    void hovered(QMouseEvent &event) override;
    bool createsAnnotation() const override { return true; }
    bool grabs(const RZPDFImprint &imprint) const override;
    // The I-beam; crosshairs over the page while a box is being drawn.
    std::optional<QCursor> cursorAt(const QPointF &viewPoint, Qt::KeyboardModifiers modifiers,
                                    Qt::MouseButtons buttons) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

    // The default text of new text boxes and labels, in the default font.
    static std::shared_ptr<RZPDFTextImprint> defaultTextBox(RZPDFPage &page);

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
};
