#pragma once

#include "kwpdf/KWPDFAnnotation.h"

// Square and Circle annotations; the fill is the interior colour.
class KWPDFAnnotationShape : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationShape>;

    // A new Square (or Circle when subtype says so).
    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor(),
                                      const QString &subtype = QStringLiteral("Square"));

protected:
    KWPDFAnnotationShape() = default;
    friend struct KWPDFAnnotationAccess;
};
