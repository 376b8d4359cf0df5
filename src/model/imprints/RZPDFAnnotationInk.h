#pragma once

#include "model/imprints/RZPDFAnnotationStroked.h"

#include <QList>
#include <QPointF>

// An ink annotation: freehand strokes, each its own polyline. The strokes
// stay in the engine, which moves them with the rectangle.
class RZPDFAnnotationInk : public RZPDFAnnotationStroked {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationInk, AnnotationInk)
public:
    // A new ink annotation on `page` with the page-space strokes.
    static std::shared_ptr<RZPDFAnnotationInk> markupWithStrokes(const QList<QList<QPointF>> &strokes,
                                                                 RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // A colour reaches the engine; none leaves the engine's colour.
    void setColor(const QColor &color) override;

    // The strokes in page space.
    RZBezierPath bezierPath() const override;

    bool isUsedWithGuides() const override { return false; }
    bool canBeCachedForScreen() const override { return true; }
};
