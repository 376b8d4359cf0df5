#pragma once

#include "kwpdf/KWPDFAnnotation.h"

// A text insertion mark.
class KWPDFAnnotationCaret : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationCaret>;

    // A new caret; the engine draws its symbol into the rectangle.
    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor());

protected:
    KWPDFAnnotationCaret() = default;
    friend struct KWPDFAnnotationAccess;
};
