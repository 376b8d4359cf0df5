#pragma once

#include "editing/tools/RZPDFFormFieldToolHandler.h"

// The pop-up and list tools: a choice field with no items yet; a click
// makes a list taller than a pop-up.
class RZPDFChoiceFieldToolHandler : public RZPDFFormFieldToolHandler {
public:
    enum class Choice { PopUp, List };
    static constexpr double listHeight = 40;

    RZPDFChoiceFieldToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, Choice choice)
        : RZPDFFormFieldToolHandler(view, gesture), m_choice(choice)
    {
    }

    bool grabs(const RZPDFImprint &imprint) const override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    QSizeF defaultSize(const RZPDFImprint &object) const override;

private:
    Choice m_choice;
};
