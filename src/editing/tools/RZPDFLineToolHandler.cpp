/*
 * Creates line annotations by their two end points instead of a rectangle. make() puts both ends
 * at the press, shape() moves the second one, and finish() inserts the result.
 */
#include "editing/tools/RZPDFLineToolHandler.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "model/imprints/RZPDFAnnotationLine.h"
#include "view/RZPDFDocDisplay.h"

bool RZPDFLineToolHandler::grabs(const RZPDFImprint &imprint) const
{
    return dynamic_cast<const RZPDFAnnotationLine *>(&imprint) != nullptr;
}

RZPDFImprintPtr RZPDFLineToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    const auto line = RZPDFAnnotationLine::markupWithRect(QRectF(), page.get());
    if (!line)
        return nullptr;
    line->setBeingCreated(true);
    line->setLineControlPointsOrigin(origin, origin);
    // The tool's current properties are applied while the line is still marked as being created;
    // the mark is lifted only after that.
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*line);
    line->setBeingCreated(false);
    return line;
}

void RZPDFLineToolHandler::shape(RZPDFImprint &object, const QPointF &origin, const QPointF &point)
{
    // Both ends are set from the press each time, so moves don't add up.
    if (auto *line = dynamic_cast<RZPDFAnnotationLine *>(&object))
        line->setLineControlPointsOrigin(origin, point);
}

// Normalizing matters for lines drawn backwards: from (100, 50) to (40, 90) the width is -60,
// which becomes x from 40 to 100.
QRectF RZPDFLineToolHandler::drawnExtent(RZPDFImprint &object) const
{
    // The drawn bounds hold room for the line's endings: a click is told by
    // its end points alone.
    if (object.nControlPoints() == 2)
        return QRectF(object.controlPoints()[0], object.controlPoints()[1]).normalized();
    return RZPDFDocDisplayCreatingHandler::drawnExtent(object);
}

void RZPDFLineToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    insert(object);
    object->setBeingCreated(false);
}

void RZPDFLineToolHandler::drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const
{
    // Its own picture: the engine's appearance follows only once placed.
    if (const auto *line = dynamic_cast<const RZPDFAnnotationLine *>(&object))
        line->drawFallback(painter);
    else
        RZPDFDocDisplayCreatingHandler::drawNew(painter, canvas, object);
}
