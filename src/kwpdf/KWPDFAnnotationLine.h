#pragma once

#include "kwpdf/KWPDFAnnotation.h"

#include <QPointF>
#include <QStringList>

// A straight segment with an ending style at each end. Moving the rectangle
// does not move the end points: they are set on their own.
class KWPDFAnnotationLine : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationLine>;

    // The end points default to the rectangle's diagonal.
    static Ptr annotationWithContents(const QString &contents, const QRectF &rect, const QString &title,
                                      const std::shared_ptr<KWPDFPage> &page, const QColor &color = QColor());

    void points(QPointF *start, QPointF *end) const;
    void setPoints(const QPointF &start, const QPointF &end);
    // Ending names (None, Square, Circle, Diamond, OpenArrow, ClosedArrow,
    // Butt, ROpenArrow, RClosedArrow, Slash), start first.
    QStringList lineEndings() const;
    QString lineEndingAtIndex(int index) const;
    void setLineEndings(const QStringList &endings);

protected:
    KWPDFAnnotationLine() = default;
    friend struct KWPDFAnnotationAccess;
};
