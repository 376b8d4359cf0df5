#pragma once

#include "model/imprints/RZPDFAnnotation.h"

// A square or circle annotation: stroke and fill colour at one opacity, a
// line width and a dash pattern.
class RZPDFAnnotationShape : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationShape, AnnotationShape)
public:
    // A new square (or circle) annotation over the page-space rectangle.
    static std::shared_ptr<RZPDFAnnotationShape> markupWithRect(const QRectF &rect, RZPDFPage *page,
                                                                const QString &subtype = QStringLiteral("Square"));

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    RZPDFImprintPtr copy() const override;

    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width) { setEngineStrokeWidth(width); }
    QVariantList patternArray() const { return patternArrayOfEngine(); }
    void setPatternArray(const QVariantList &pattern) { setEnginePattern(pattern); }
    void setColor(const QColor &color) override;
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);

    // The rectangle (exactly "Square") or the ellipse inside the bounds,
    // inset by half the line width.
    RZBezierPath bezierPath() const;
    void draw(RZCanvas &canvas) override;
    void drawFallback(QPainter &painter) const;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }
    // The saved appearance is drawn again from the current style.
    void prepareToSave() override;

    bool supportsPopups() const override { return true; }
    bool canBeCachedForScreen() const override { return false; }

private:
    QColor m_fillColor;
    // While the appearance to save is drawn.
    bool m_drawingForSave = false;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
