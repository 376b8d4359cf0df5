#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// An ink annotation: freehand strokes.
class RZPDFAnnotationInk : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationInk, AnnotationInk)
};
