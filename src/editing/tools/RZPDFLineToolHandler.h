#pragma once

#include "editing/tools/RZPDFDocDisplayCreatingHandler.h"

// The line tool: a line annotation, so that other readers show and edit it
// as a line, from the press to the drag's end (Shift lays it along an axis
// or a diagonal).
class RZPDFLineToolHandler : public RZPDFDocDisplayCreatingHandler {
public:
    using RZPDFDocDisplayCreatingHandler::RZPDFDocDisplayCreatingHandler;

    bool createsAnnotation() const override { return true; }
    bool grabs(const RZPDFImprint &imprint) const override;
    void shape(RZPDFImprint &object, const QPointF &origin, const QPointF &point) override;
    void finish(const RZPDFImprintPtr &object, bool command, bool withDefaultSize) override;

protected:
    RZPDFImprintPtr make(const RZPDFPagePtr &page, const QPointF &origin) override;
    bool shapesLine() const override { return true; }
    QRectF drawnExtent(RZPDFImprint &object) const override;
    void drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const override;
};
