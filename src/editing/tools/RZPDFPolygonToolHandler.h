#pragma once

#include "editing/tools/RZPDFShapeToolHandler.h"

// The Polygon tool: each press adds a corner, the drag moves the last one,
// and the polygon is done when a corner meets the first or a double click
// closes it; it waits for its next corner between presses.
class RZPDFPolygonToolHandler : public RZPDFShapeToolHandler {
public:
    RZPDFPolygonToolHandler(RZPDFDocDisplay &view, RZPDFDocDisplayGesture &gesture)
        : RZPDFShapeToolHandler(view, gesture, Shape::Polygon)
    {
    }

    // Each click adds a corner to the open polygon.
    bool keepsPendingOnPress() const override { return true; }
    void shape(RZPDFImprint &object, const QPointF &origin, const QPointF &point) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    void pressEnded(RZPDFImprint &object, int clickCount, bool createdNow) override;
    bool readyToFinish(RZPDFImprint &object) override;
    void drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const override;
};
