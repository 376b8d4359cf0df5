#pragma once

#include "model/imprints/RZPDFAnnotation.h"

#include <QStringList>

// A line annotation: two end points (its control points, in page space), an
// ending style at each end, width, dash, stroke colour and an interior
// colour for the closed endings.
class RZPDFAnnotationLine : public RZPDFAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationLine, AnnotationLine)
public:
    // A new line annotation on `page`; give it its end points with
    // setLineControlPointsOrigin.
    static std::shared_ptr<RZPDFAnnotationLine> markupWithRect(const QRectF &rect, RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // Reads the end points from the file again, as the page shows them now;
    // nothing is written. A line's points are its ends, not its rectangle.
    void rereadEndPoints();
    RZPDFImprintPtr copy() const override;

    void setLineControlPointsOrigin(const QPointF &start, const QPointF &end);
    // The engine end points follow the control points.
    void resized() override;
    void normalizeRectangle() override {}

    float strokeWidthF() const { return engineStrokeWidth(); }
    void setStrokeWidthF(float width) { setEngineStrokeWidth(width); }
    QVariantList patternArray() const { return patternArrayOfEngine(); }
    void setPatternArray(const QVariantList &pattern) { setEnginePattern(pattern); }
    QStringList strokeEndpoints() const;
    void setStrokeEndpoints(const QStringList &endings);
    void setColor(const QColor &color) override;
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor &color);

    // The end point for scripting; a line has no size.
    float x2();
    float y2();
    void setX2(float x);
    void setY2(float y);
    float width() const override { return 0; }
    float height() const override { return 0; }
    void setWidth(float) override {}
    void setHeight(float) override {}

    RZBezierPath bezierPath() const;
    RZBezierPath boundsPath() const override;
    QRectF drawnBounds() const override;
    void draw(RZCanvas &canvas) override;
    // The segment and its endings as drawn without an appearance: the
    // stroked line path and the path of the closed endings (empty when none).
    void endingPaths(RZBezierPath *line, RZBezierPath *endings, bool *hasEndings) const;
    void drawFallback(QPainter &painter) const;
    void rerenderInRect(const QRectF &rect) override { moveEngineAnnotation(rect); }

    bool supportsPopups() const override { return true; }
    bool canBeCachedForScreen() const override { return false; }

private:
    QPointF point(int index) const;
    QColor m_fillColor;

protected:
    bool accessAttribute(Attribute attribute, const QVariant *write, QVariant *read) override;
};
