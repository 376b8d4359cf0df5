#pragma once

#include "kwpdf/KWPDFAnnotationStroked.h"

// Freehand strokes. The strokes follow the rectangle when it moves or resizes.
class KWPDFAnnotationInk : public KWPDFAnnotationStroked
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
    QList<QList<QPointF>> pointLists() const override { return inkList(); }
    void storePointLists(const QList<QList<QPointF>> &lists) override;
    friend struct KWPDFAnnotationAccess;
};
