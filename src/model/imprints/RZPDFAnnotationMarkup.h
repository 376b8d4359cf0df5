#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A text markup: highlight, underline, squiggly or strike-out.
class RZPDFAnnotationMarkup : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationMarkup, AnnotationMarkup)
};
