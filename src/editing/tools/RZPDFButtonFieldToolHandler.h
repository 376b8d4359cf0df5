#pragma once

#include "editing/tools/RZPDFFormFieldToolHandler.h"

// The check-box and radio-button tools: a square button in the style last
// chosen for its kind, with a text label beside it, the two inserted as one
// step.
class RZPDFButtonFieldToolHandler : public RZPDFFormFieldToolHandler {
public:
    enum class Button { CheckBox, Radio };
    // The least width of a button's label with its 4-point gap.
    static constexpr double minimumLabelWidth = 84;

    RZPDFButtonFieldToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, Button button)
        : RZPDFFormFieldToolHandler(view, gesture), m_button(button)
    {
    }

    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    QSizeF defaultSize(const RZPDFImprint &) const override { return {16, 16}; }

private:
    Button m_button;
};
