#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A rubber-stamp annotation.
class RZPDFAnnotationStamp : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationStamp, AnnotationStamp)
};
