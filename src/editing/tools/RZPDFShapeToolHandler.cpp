/*
 * Creates stroke objects from a fixed outline and lets the drag give them their size. path()
 * supplies the outline, make() puts it in an empty rectangle at the press, and finish() inserts
 * the result. The being-created flag is up only while make() sets the stroke up, but finish() also
 * copes with an object that still carries it.
 */
#include "editing/tools/RZPDFShapeToolHandler.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "view/RZPDFDocDisplay.h"

#include <QPainterPath>

RZBezierPath RZPDFShapeToolHandler::path(Shape shape)
{
    const QRectF square(0, 0, 72, 72);
    RZBezierPath path;
    switch (shape) {
    case Shape::Rectangle:
        path.moveTo({0, 0});
        path.lineTo({0, 72});
        path.lineTo({72, 72});
        path.lineTo({72, 0});
        // Closing the path draws the fourth side, back to (0, 0).
        path.closePath();
        break;
    case Shape::Oval:
        path = RZBezierPath::bezierPathWithOvalInRect(square);
        break;
    case Shape::RoundedRectangle: {
        QPainterPath rounded;
        rounded.addRoundedRect(square, 16, 16);
        path = RZBezierPath::fromQPainterPath(rounded);
        break;
    }
    // An empty path is a valid result here, as the corners come from the presses.
    case Shape::Polygon:
        break;
    }
    return path;
}

bool RZPDFShapeToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFStrokeImprint *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFShapeToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    stroke->stillBeingInitialized();
    stroke->setBeingCreated(true);
    // Both corners lie on the press, so the rectangle starts with no size.
    stroke->setRectControlPointsOrigin(origin, origin, 0);
    stroke->normalizeRectangle();
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*stroke);
    stroke->setBezierPath(path(m_shape));
    stroke->setBeingCreated(false);
    return stroke;
}

void RZPDFShapeToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    insert(object);
    // Strokes from make() arrive with the flag already cleared; one that still has it is rendered
    // again after the flag drops.
    if (object->isBeingCreated()) {
        object->setBeingCreated(false);
        object->rerender();
    }
}

void RZPDFShapeToolHandler::drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const
{
    if (auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&object))
        stroke->drawInternal(canvas, RZBezierPathList{stroke->bezierPathScaled()}, 1.0f);
    else
        RZPDFDocDisplayCreatingHandler::drawNew(painter, canvas, object);
}
