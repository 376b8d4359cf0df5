#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QList>
#include <QPointF>

// Highlight, Underline, Squiggly and StrikeOut: marks over runs of text,
// described by quadrilaterals (four points each, in /QuadPoints order:
// upper left, upper right, lower left, lower right), engine page space.
class KWPDFAnnotationMarkup : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationMarkup>;

    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &subtype,
                                      const QString &title, const std::shared_ptr<KWPDFPage> &page,
                                      const QColor &color = QColor());

    QList<QPointF> quadPoints() const;
    void setQuadPoints(const QList<QPointF> &points);

protected:
    KWPDFAnnotationMarkup() = default;
    friend struct KWPDFAnnotationAccess;
};
