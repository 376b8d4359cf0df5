#pragma once

#include "model/imprints/RZPDFAnnotationStroked.h"

#include <QList>
#include <QPointF>

// A polygon annotation: an outline through vertices, closed or open. The
// vertices stay in the engine, which moves them with the rectangle.
class RZPDFAnnotationPolygon : public RZPDFAnnotationStroked {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationPolygon, AnnotationPolygon)
public:
    // A new polygon annotation on `page` through the page-space vertices.
    static std::shared_ptr<RZPDFAnnotationPolygon> markupWithVertices(const QList<QPointF> &vertices, bool closed,
                                                                      RZPDFPage *page);

    void initWith(const EngineImprint &engine, RZPDFPage *page) override;
    // None removes the engine colour too.
    void setColor(const QColor &color) override;

    // The outline in page space.
    RZBezierPath bezierPath() const override;

    bool canBeCachedForScreen() const override { return false; }
};
