/*
 * Makes the signature kind of field from the shared widget base through the wrapper macro.
 */
#pragma once

#include "forms/RZPDFAnnotationWidget.h"

// A signature field.
class RZPDFAnnotationWidgetSignature : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetSignature, WidgetSignature)
};
