#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A caret annotation (an insertion mark).
class RZPDFAnnotationCaret : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationCaret, AnnotationCaret)
};
