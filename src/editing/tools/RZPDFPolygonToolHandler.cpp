/*
 * Builds a polygon corner by corner over several presses. make() starts a stroke with an empty
 * path, pressEnded() adds or closes corners, shape() drags the last one, and readyToFinish() says
 * whether the object may leave its pending state. The stroke's being-created flag ties these
 * together: once it is cleared, shape() and drawNew() hand over to the plain shape tool.
 */
#include "editing/tools/RZPDFPolygonToolHandler.h"

#include "editing/RZPDFDocDisplayObjectFactory.h"
#include "geometry/RZPathEditing.h"
#include "graphics/RZCanvas.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayGesture.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPainter>

RZPDFImprintPtr RZPDFPolygonToolHandler::make(const RZPDFPagePtr &page, const QPointF &)
{
    const QRectF pageBounds = page->bounds();
    auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(RZPDFStrokeImprint::imprintWith(nullptr, page.get()));
    if (!stroke)
        return nullptr;
    stroke->stillBeingInitialized();
    stroke->setBeingCreated(true);
    // While corners are still coming the stroke covers the whole page, so a corner can fall
    // anywhere on it; sizeToFit() follows when the polygon is done.
    stroke->setRectControlPointsOrigin(pageBounds.topLeft(), pageBounds.bottomRight(), 0);
    stroke->normalizeRectangle();
    RZPDFDocDisplayObjectFactory::of(m_view).setCurrentPropertiesInImprint(*stroke);
    // The empty path is what pressEnded() takes as no corner yet, so that its first point becomes
    // a moveTo.
    stroke->setBezierPath(RZBezierPath());
    return stroke;
}

void RZPDFPolygonToolHandler::pressEnded(RZPDFImprint &object, int clickCount, bool createdNow)
{
    auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&object);
    if (!stroke)
        return;
    RZBezierPath path = stroke->bezierPath();
    // A shape made by this very press already has its path.
    if (createdNow && !path.isEmpty())
        return;
    const QPointF p = snapped(m_gesture.downMouse);
    if (path.isEmpty()) {
        path.moveTo(p);
        stroke->setBezierPath(path);
    } else if (clickCount == 2) {
        // The first click of the double click made its corner, the last
        // one; the second press only closes the polygon.
        path.closePath();
        stroke->setBezierPath(path);
        stroke->setBeingCreated(false);
        stroke->sizeToFit();
    } else {
        path.lineTo(p);
        stroke->setBezierPath(path);
        // A corner that meets the first one ends the polygon just as a double click does.
        if (stroke->consolidateLastPoint()) {
            stroke->setBeingCreated(false);
            stroke->sizeToFit();
        }
    }
}

void RZPDFPolygonToolHandler::shape(RZPDFImprint &object, const QPointF &origin, const QPointF &point)
{
    auto *polygon = dynamic_cast<RZPDFStrokeImprint *>(&object);
    if (!polygon || !polygon->isBeingCreated() || object.nControlPoints() != 4) {
        RZPDFShapeToolHandler::shape(object, origin, point);
        return;
    }
    RZBezierPath path = polygon->bezierPath();
    // After the first press the path holds only its moveTo. The first drag step appends a second
    // point at the origin, and later steps replace that point, so one drag adds one corner however
    // many moves it has.
    if (path.elementCount() == 1)
        path.lineTo(origin);
    else
        path = rzpath::replacingLastPointWith(path, point);
    polygon->setBezierPath(path);
    // The test reads the stroke's own path, so the moved point has to be set first. When it is
    // close enough, the corner is shown exactly on the first point.
    if (polygon->canConsolidateLastPoint())
        polygon->setBezierPath(rzpath::replacingLastPointWith(path, rzpath::firstPoint(path)));
}

bool RZPDFPolygonToolHandler::readyToFinish(RZPDFImprint &object)
{
    auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&object);
    if (!stroke || !stroke->isBeingCreated())
        return true;
    // False keeps the polygon pending for its next corner.
    if (!stroke->canConsolidateLastPoint())
        return false;
    stroke->setBeingCreated(false);
    stroke->sizeToFit();
    return true;
}

void RZPDFPolygonToolHandler::drawNew(QPainter &painter, RZCanvas &canvas, RZPDFImprint &object) const
{
    auto *stroke = dynamic_cast<RZPDFStrokeImprint *>(&object);
    if (!stroke || !stroke->isBeingCreated()) {
        RZPDFShapeToolHandler::drawNew(painter, canvas, object);
        return;
    }
    // Its live path and its outline.
    stroke->draw(canvas);
    RZPDFImprint::SelectionContext context;
    context.painter = &painter;
    context.zoom = m_view.selection().displayZoomFactor();
    const QRectF pageRect = m_view.viewRectForPageNo(m_view.startingPageInView());
    context.visiblePageRect = QRectF(QPointF(0, 0), pageRect.size());
    stroke->drawSelectionOutlineWithColor(context, QColor::fromRgbF(0.48f, 0.75f, 0.93f, 0.9f));
}
