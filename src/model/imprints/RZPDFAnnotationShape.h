#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A square or circle annotation.
class RZPDFAnnotationShape : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationShape, AnnotationShape)
};
