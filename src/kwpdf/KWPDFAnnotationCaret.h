#pragma once

#include "kwpdf/KWPDFAnnotation.h"

// A text insertion mark.
class KWPDFAnnotationCaret : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationCaret>;

protected:
    KWPDFAnnotationCaret() = default;
    friend struct KWPDFAnnotationAccess;
};
