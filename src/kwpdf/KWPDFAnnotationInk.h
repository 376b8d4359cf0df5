#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QList>
#include <QPointF>

// Freehand strokes. The strokes follow the rectangle when it moves or resizes.
class KWPDFAnnotationInk : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationInk>;

    static Ptr annotationWithContents(const QString &contents, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor());

    QList<QList<QPointF>> inkList() const;
    // Sets the strokes; the rectangle becomes their bounds (grown by the width).
    void setInkList(const QList<QList<QPointF>> &strokes);

protected:
    KWPDFAnnotationInk() = default;
    void moveGeometry(const QRectF &from, const QRectF &to) override;
    friend struct KWPDFAnnotationAccess;
};
