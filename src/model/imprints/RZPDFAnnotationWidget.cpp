#include "model/imprints/RZPDFAnnotationWidget.h"

#include "kwpdf/KWPDFAnnotationWidget.h"

std::shared_ptr<KWPDFAnnotationWidget> RZPDFAnnotationWidget::pdfWidget() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationWidget>(pdfImprint());
}

QString RZPDFAnnotationWidget::fieldName() const
{
    const auto widget = pdfWidget();
    return widget ? widget->fieldName() : QString();
}

void RZPDFAnnotationWidget::setFieldName(const QString &name)
{
    if (const auto widget = pdfWidget(); widget && widget->fieldName() != name)
        widget->setFieldName(name);
}

bool RZPDFAnnotationWidget::required() const
{
    const auto widget = pdfWidget();
    return widget && widget->required();
}

QVariant RZPDFAnnotationWidget::valueOrNil() const
{
    const auto widget = pdfWidget();
    const QString value = widget ? widget->stringValue() : QString();
    return value.isEmpty() ? QVariant() : QVariant(value);
}

void RZPDFAnnotationWidget::setFieldNameValue(const QString &name, const QString &value)
{
    if (name == fieldName())
        setValue(value);
}

void RZPDFAnnotationWidget::setValue(const QString &value)
{
    const auto widget = pdfWidget();
    if (widget && widget->stringValue() != value)
        widget->setFieldValue(KWPDFMakeString(value));
}

void RZPDFAnnotationWidget::resetForm()
{
    const auto widget = pdfWidget();
    if (!widget)
        return;
    const KWPDFObject fallback = widget->defaultValue();
    const QString value = fallback.isValid() ? KWPDFStringValueOf(fallback) : QString();
    setValue(value);
}
