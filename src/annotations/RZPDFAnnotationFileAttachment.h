#pragma once

#include "annotations/RZPDFAnnotation.h"

// A file attachment annotation.
class RZPDFAnnotationFileAttachment : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationFileAttachment, AnnotationFileAttachment)
};
