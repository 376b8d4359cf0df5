#pragma once

#include "annotations/RZPDFAnnotation.h"

// A polygon annotation.
class RZPDFAnnotationPolygon : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPolygon, AnnotationPolygon)
};
