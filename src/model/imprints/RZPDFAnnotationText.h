#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A sticky note; its engine annotation's contents are the note text.
class RZPDFAnnotationText : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationText, AnnotationText)
};
