#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"
#include "geometry/RZBezierPath.h"

// The rectangle, oval and rounded-rectangle tools: a stroke object of the
// shape, in the editing bar's look, stretched over the drag (Shift makes it
// square). The polygon tool's stroke has no shape until its corners come.
class RZPDFShapeToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    enum class Shape { Rectangle, Oval, RoundedRectangle, Polygon };

    RZPDFShapeToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture, Shape shape)
        : RZPDFDocDisplayCreatingHandler(view, gesture), m_shape(shape)
    {
    }

    bool createsAnnotation() const override { return true; }
    bool grabs(const RZPDFImprint &imprint) const override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

    // The shape's path in a 72-point square (empty for the polygon).
    static RZBezierPath path(Shape shape);

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    void drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const override;

private:
    Shape m_shape;
};
