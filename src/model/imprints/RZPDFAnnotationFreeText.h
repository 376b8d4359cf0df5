#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A free-text annotation: text drawn straight on the page.
class RZPDFAnnotationFreeText : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationFreeText, AnnotationFreeText)
};
