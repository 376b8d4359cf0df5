#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A sound annotation.
class RZPDFAnnotationSound : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationSound, AnnotationSound)
};
