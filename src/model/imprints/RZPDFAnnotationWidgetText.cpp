/*
 * Sends a text field's border, text colour and text background attributes to accessFieldStyle and
 * leaves the others, fill colour included, to the base class.
 */
#include "model/imprints/RZPDFAnnotationWidgetText.h"

bool RZPDFAnnotationWidgetText::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    switch (attribute) {
    case Attribute::StrokeColor:
    case Attribute::TextColor:
    case Attribute::TextBackgroundColor:
    case Attribute::StrokeWidth:
    case Attribute::Pattern:
        return accessFieldStyle(attribute, write, read);
    default:
        return RZPDFAnnotationWidget::accessAttribute(attribute, write, read);
    }
}
