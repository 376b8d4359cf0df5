#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A polygon annotation.
class RZPDFAnnotationPolygon : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPolygon, AnnotationPolygon)
};
