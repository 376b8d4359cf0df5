#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QList>
#include <QPointF>

// Polygon (closed) and PolyLine (open) annotations. The vertices follow the
// rectangle when it moves or resizes.
class KWPDFAnnotationPolygon : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationPolygon>;

    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor());

    QList<QPointF> polygon() const;
    void setPolygon(const QList<QPointF> &vertices);
    // Closed outline: a Polygon; open: a PolyLine.
    bool closePath() const;
    void setClosePath(bool closed);

protected:
    KWPDFAnnotationPolygon() = default;
    void moveGeometry(const QRectF &from, const QRectF &to) override;
    friend struct KWPDFAnnotationAccess;
};
