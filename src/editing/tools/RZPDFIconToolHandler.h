#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

// The File Attachment and Sound tools: an icon of its own size inside the
// page at the press, however the press moved; once inserted the sheet that
// chooses its file or records its sound opens.
class RZPDFIconToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    enum class Icon { FileAttachment, Sound };

    RZPDFIconToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, Icon icon)
        : RZPDFDocDisplayCreatingHandler(view, gesture), m_icon(icon)
    {
    }

    bool createsAnnotation() const override { return true; }
    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    bool needsAnnotationRights() const override { return true; }

private:
    Icon m_icon;
};
