/*
 * Wraps a text field, changing only which style attributes it answers; value handling is
 * inherited.
 */
#pragma once

#include "model/imprints/RZPDFAnnotationWidget.h"

// A text field.
class RZPDFAnnotationWidgetText : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetText, WidgetText)

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
