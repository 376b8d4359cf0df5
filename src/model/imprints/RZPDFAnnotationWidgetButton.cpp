/*
 * Reads and writes the state of check boxes and radio buttons; push buttons hold no value and are
 * passed over. A value here is an export value: setValue turns the field on only when one of its
 * buttons carries that value, and stores "Off" for anything else. resetForm sends the default
 * value through the same test, and valueOrNil reports "Off" as no value.
 */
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
    // On when a button of this field (a radio group's kids share one) has
    // that export value; otherwise the field is off.
    bool ours = false;
    if (!value.isEmpty() && value != QLatin1String("Off"))
        for (const auto &widget : button->fieldWidgets())
            if (const auto kid = std::dynamic_pointer_cast<KWPDFAnnotationWidgetButton>(widget))
                ours = ours || kid->exportValue() == value;
    const QString state = ours ? value : QStringLiteral("Off");
    const QString current = button->stringValue();
    // The second test catches a button whose own state disagrees with a field value that is
    // already right: with the field at "A", a button exporting "B" must not be on.
    if (current != state || button->isOn() != (ours && button->exportValue() == value))
        button->setFieldValue(KWPDFMakeName(state));
}

QVariant RZPDFAnnotationWidgetButton::valueOrNil() const
{
    const auto button = engineButton(*this);
    if (!button || button->buttonType() == KWPDFAnnotationWidgetButton::PushButton)
        return {};
    const QString value = button->stringValue();
    return value.isEmpty() || value == QLatin1String("Off") ? QVariant() : QVariant(value);
}

void RZPDFAnnotationWidgetButton::resetForm()
{
    const auto button = engineButton(*this);
    if (!button)
        return;
    const KWPDFObject fallback = button->defaultValue();
    setValue(fallback.isValid() ? KWPDFStringValueOf(fallback) : QString());
}

bool RZPDFAnnotationWidgetButton::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    if (attribute == Attribute::FillColor || attribute == Attribute::StrokeWidth)
        return accessFieldStyle(attribute, write, read);
    return RZPDFAnnotationWidget::accessAttribute(attribute, write, read);
}
