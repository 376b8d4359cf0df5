#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QList>
#include <QPointF>

// A polygon annotation: an outline through vertices, closed or open. The
// vertices stay in the engine, which moves them with the rectangle.
class RZPDFAnnotationPolygon : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPolygon, AnnotationPolygon)
public:
    // A new polygon annotation on `page` through the page-space vertices.
    static std::shared_ptr<RZPDFAnnotationPolygon> markupWithVertices(const QList<QPointF> &vertices, bool closed,
                                                                      RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width) { setEngineStrokeWidth(width); }
    QVariantList patternArray() const { return patternArrayOfEngine(); }
    void setPatternArray(const QVariantList &pattern) { setEnginePattern(pattern); }
    // None removes the engine colour too.
    void setColor(const QColor &color) override;

    // The outline in page space.
    RZBezierPath bezierPath() const;
    void draw(RZCanvas &canvas) override;
    void drawFallback(QPainter &painter) const;
    void resized() override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }

    bool supportsPopups() const override { return true; }
    bool canBeCachedForScreen() const override { return false; }

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
