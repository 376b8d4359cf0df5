#include "model/imprints/RZPDFAnnotationWidgetButton.h"

#include "kwpdf/KWPDFAnnotationWidgetButton.h"

namespace {

std::shared_ptr<KWPDFAnnotationWidgetButton> engineButton(const RZPDFAnnotationWidget &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(wrapper.pdfWidget());
}

} // namespace

void RZPDFAnnotationWidgetButton::setValue(const QString &value)
{
    const auto button = engineButton(*this);
    if (!button || button->buttonType() == KWPDFAnnotationWidgetButton::PushButton)
        return;
    const bool on = !value.isEmpty() && value == button->exportValue();
    if (button->isOn() != on)
        button->toggleState();
    button->setFieldValue(KWPDFMakeName(on ? button->exportValue() : QStringLiteral("Off")));
}

void RZPDFAnnotationWidgetButton::resetForm()
{
    const auto button = engineButton(*this);
    if (!button)
        return;
    const KWPDFObject fallback = button->defaultValue();
    setValue(fallback.isValid() ? KWPDFStringValueOf(fallback) : QString());
}
