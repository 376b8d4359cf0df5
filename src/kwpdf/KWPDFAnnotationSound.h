#pragma once

#include "kwpdf/KWPDFAnnotation.h"

class KWPDFSound;

// An icon carrying a recorded sound.
class KWPDFAnnotationSound : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationSound>;

    static Ptr annotationWithRect(const QRectF &rect, const QColor &color, const std::shared_ptr<KWPDFPage> &page);

    std::shared_ptr<KWPDFSound> sound() const;
    bool setSound(const std::shared_ptr<KWPDFSound> &sound);

protected:
    KWPDFAnnotationSound() = default;
    friend struct KWPDFAnnotationAccess;
};
