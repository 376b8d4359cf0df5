#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// An annotation drawn as stroked lines through points the engine keeps (ink
// strokes, polygon outlines): the width and dash pattern are the engine's,
// the drawing falls back to stroking the lines when there is no appearance,
// and a new rectangle moves the points with it.
class RZPDFAnnotationStroked : public RZPDFAnnotation {
public:
    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width) { setEngineStrokeWidth(width); }
    QVariantList patternArray() const { return patternArrayOfEngine(); }
    void setPatternArray(const QVariantList &pattern) { setEnginePattern(pattern); }

    // The lines in page space.
    virtual RZBezierPath bezierPath() const = 0;
    void draw(RZCanvas &canvas) override;
    void drawFallback(QPainter &painter) const;
    void resized() override;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }

    bool supportsPopups() const override { return true; }

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
