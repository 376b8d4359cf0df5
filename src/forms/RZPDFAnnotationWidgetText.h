/*
 * Makes the text kind of field from the shared widget base through the wrapper macro.
 */
#pragma once

#include "forms/RZPDFAnnotationWidget.h"

// A text field.
class RZPDFAnnotationWidgetText : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetText, WidgetText)
};
