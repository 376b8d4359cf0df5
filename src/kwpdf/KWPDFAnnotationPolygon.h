#pragma once

#include "kwpdf/KWPDFAnnotationStroked.h"

// Polygon (closed) and PolyLine (open) annotations. The vertices follow the
// rectangle when it moves or resizes.
class KWPDFAnnotationPolygon : public KWPDFAnnotationStroked
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationPolygon>;

    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor());

    QList<QPointF> polygon() const;
    // Sets the vertices; the rectangle becomes their bounds (grown by the width).
    void setPolygon(const QList<QPointF> &vertices);
    // Closed outline: a Polygon; open: a PolyLine.
    bool closePath() const;
    void setClosePath(bool closed);

protected:
    KWPDFAnnotationPolygon() = default;
    QList<QList<QPointF>> pointLists() const override;
    void storePointLists(const QList<QList<QPointF>> &lists) override;
    friend struct KWPDFAnnotationAccess;
};
