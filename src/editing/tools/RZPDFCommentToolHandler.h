#pragma once

#include "editing/tools/RZPDFTextBoxToolHandler.h"

// The Comment and Cloud tools: an empty free-text annotation (with a cloudy
// border for the cloud) over the drag, typed in place like a text box.
class RZPDFCommentToolHandler : public RZPDFTextBoxToolHandler {
public:
    RZPDFCommentToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, bool cloud)
        : RZPDFTextBoxToolHandler(view, gesture), m_cloud(cloud)
    {
    }

    void hovered(QMouseEvent &) override {}
    bool grabs(const RZPDFImprint &imprint) const override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;

private:
    bool m_cloud;
};
