#pragma once

#include "annotations/RZPDFAnnotation.h"

// A line annotation.
class RZPDFAnnotationLine : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationLine, AnnotationLine)
};
