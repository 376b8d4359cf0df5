#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A line annotation.
class RZPDFAnnotationLine : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationLine, AnnotationLine)
};
