#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QList>
#include <QPointF>

// An ink annotation: freehand strokes, each its own polyline. The strokes
// stay in the engine, which moves them with the rectangle.
class RZPDFAnnotationInk : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationInk, AnnotationInk)
public:
    // A new ink annotation on `page` with the page-space strokes.
    static std::shared_ptr<RZPDFAnnotationInk> markupWithStrokes(const QList<QList<QPointF>> &strokes,
                                                                 RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width) { setEngineStrokeWidth(width); }
    QVariantList patternArray() const { return patternArrayOfEngine(); }
    void setPatternArray(const QVariantList &pattern) { setEnginePattern(pattern); }
    // A colour reaches the engine; none leaves the engine's colour.
    void setColor(const QColor &color) override;

    // The strokes in page space.
    RZBezierPath bezierPath() const;
    void draw(RZCanvas &canvas) override;
    void drawFallback(QPainter &painter) const;
    void resized() override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }

    bool supportsPopups() const override { return true; }
    bool isUsedWithGuides() const override { return false; }
    bool canBeCachedForScreen() const override { return true; }

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
