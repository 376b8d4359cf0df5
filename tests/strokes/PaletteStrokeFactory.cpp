/*
 * Builds the unfinished objects a drawing tool starts with and carries them to their finished
 * state. createFromPaletteItemInRect hands out an object marked as being created; dragTo then
 * lengthens a freehand path and polygonClick a polygon. The click that closes a polygon, or
 * finishDrawing, clears the mark and fits the object to its path.
 */
#include "strokes/PaletteStrokeFactory.h"

#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFScribbleImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"

namespace ledrintest::palette {

QColor firstHighlightColor()
{
    return QColor::fromRgbF(207 / 255.0f, 1.0f, 0.0f, 0.5f);
}

std::shared_ptr<RZPDFStrokeImprint> createFromPaletteItemInRect(int tool, const QRectF &rect, const QPointF &origin,
                                                                const QPointF &corner, RZPDFPage *page,
                                                                const BarProperties &bar,
                                                                const QColor &selectedHighlightColor)
{
    Q_UNUSED(corner);
    std::shared_ptr<RZPDFStrokeImprint> object;
    if (tool == ScribbleTool || tool == HighlighterTool)
        object = RZPDFImprint::make<RZPDFScribbleImprint>(nullptr, page);
    else if (tool == PolygonTool)
        object = RZPDFImprint::make<RZPDFStrokeImprint>(nullptr, page);
    else
        return nullptr;

    object->setBeingCreated(true);
    object->stillBeingInitialized();
    if (tool == HighlighterTool) {
        QColor color = selectedHighlightColor.isValid() ? selectedHighlightColor : firstHighlightColor();
        // Set after the choice, so an opaque chosen colour becomes half transparent too.
        color.setAlphaF(0.5f);
        object->setColor(color);
        object->setStrokeWidthF(8.0f);
    } else {
        object->setColor(bar.color);
        object->setFillColor(bar.fillColor);
        object->setStrokeWidthF(bar.strokeWidth);
        object->setPatternArray(bar.pattern);
    }
    if (tool == PolygonTool) {
        // Without a page, the given rectangle takes the place of the page bounds.
        const QRectF bounds = page ? page->bounds() : rect;
        object->setRectControlPointsOrigin(bounds.topLeft(), bounds.bottomRight(), 0);
        object->normalizeRectangle();
        object->setBezierPath(RZBezierPath());
    } else {
        object->setRectControlPointsOrigin(rect.topLeft(), rect.bottomRight(), 0);
        RZBezierPath path;
        path.moveTo(origin);
        object->setBezierPath(path);
    }
    object->setBeingInitialized(false);
    return object;
}

void dragTo(RZPDFStrokeImprint &object, const QPointF &point)
{
    // This is a local copy, so the lengthened path has to be set back on the object.
    RZBezierPath path = object.bezierPath();
    path.lineTo(point);
    object.setBezierPath(path);
}

bool polygonClick(RZPDFStrokeImprint &object, const QPointF &point)
{
    RZBezierPath path = object.bezierPath();
    path.lineTo(point);
    object.setBezierPath(path);
    // Until the polygon closes, it stays marked as being created and is not fitted here.
    if (!object.consolidateLastPoint())
        return false;
    object.setBeingCreated(false);
    object.sizeToFit();
    return true;
}

void finishDrawing(RZPDFStrokeImprint &object)
{
    // A polygon that a click has already closed arrives with the mark cleared and is left alone.
    if (!object.isBeingCreated())
        return;
    object.setBeingCreated(false);
    if (auto *scribble = dynamic_cast<RZPDFScribbleImprint *>(&object))
        scribble->smoothPath();
    // The answer is ignored: a polygon that cannot close stays open and is still fitted.
    object.consolidateLastPoint();
    object.sizeToFit();
}

} // namespace ledrintest::palette
