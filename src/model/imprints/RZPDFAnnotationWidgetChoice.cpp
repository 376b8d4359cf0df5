/*
 * Reads and sets the selection of combo and list boxes. An array value comes back as a list of
 * texts and a single value through the base class, and an empty one is null either way. Writing
 * takes one text and selects by export value.
 */
#include "model/imprints/RZPDFAnnotationWidgetChoice.h"

#include "kwpdf/KWPDFAnnotationWidgetChoice.h"

namespace {

std::shared_ptr<KWPDFAnnotationWidgetChoice> engineChoice(const RZPDFAnnotationWidget &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationWidgetChoice>(wrapper.pdfWidget());
}

} // namespace

QVariant RZPDFAnnotationWidgetChoice::valueOrNil() const
{
    const auto choice = engineChoice(*this);
    if (!choice)
        return {};
    const KWPDFObject value = choice->value();
    // An array with a single entry also comes back as a list, so callers must accept both shapes
    // for one selected item.
    if (value.objectType() == KWPDFObject::Array) {
        QStringList items;
        for (const KWPDFObject &item : value.arrayValue())
            items.append(KWPDFStringValueOf(item));
        return items.isEmpty() ? QVariant() : QVariant(items);
    }
    return RZPDFAnnotationWidget::valueOrNil();
}

void RZPDFAnnotationWidgetChoice::setValue(const QString &value)
{
    const auto choice = engineChoice(*this);
    if (choice && choice->stringValue() != value)
        choice->setExportValue(value);
}

bool RZPDFAnnotationWidgetChoice::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    if (attribute == Attribute::FillColor)
        return accessFieldStyle(attribute, write, read);
    return RZPDFAnnotationWidget::accessAttribute(attribute, write, read);
}
