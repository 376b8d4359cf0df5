#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A file attachment annotation.
class RZPDFAnnotationFileAttachment : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationFileAttachment, AnnotationFileAttachment)
};
