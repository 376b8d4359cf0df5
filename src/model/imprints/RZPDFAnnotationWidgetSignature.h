#pragma once

#include "model/imprints/RZPDFAnnotationWidget.h"

// A signature field.
class RZPDFAnnotationWidgetSignature : public RZPDFAnnotationWidget {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationWidgetSignature, WidgetSignature)
};
