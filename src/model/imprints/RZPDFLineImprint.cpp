/*
 * Implements a straight line as a stroke whose geometry is just its first two control points.
 * Initialisation makes sure that those points exist. From then on the setters replace both points
 * together, while the path, bounds and selection shape are worked out afresh from ends() at each
 * call.
 */
#include "model/imprints/RZPDFLineImprint.h"

#include "kwpdf/KWPDFImprint.h"
#include "model/RZPDFPage.h"
#include "geometry/RZPathShapes.h"
#include "geometry/RZPathText.h"

RZPDFImprintPtr RZPDFLineImprint::imprintWith(const EngineImprint &engine, RZPDFPage *page)
{
    return make<RZPDFLineImprint>(engine, page);
}

RZPDFImprintPtr RZPDFLineImprint::newInstance() const
{
    return std::make_shared<RZPDFLineImprint>();
}

void RZPDFLineImprint::initWith(const EngineImprint &given, RZPDFPage *page)
{
    EngineImprint engine = given;
    // If no blank object can be made either, engine stays null and the fallback below places the
    // ends.
    if (!engine) {
        engine = blankEngineImprint();
        if (engine)
            engine->setDictionary({{ControlPointsKey, swizeledControlPoints64({QPointF(), QPointF()})}});
    }
    // Read from the engine dictionary before the base class initialises, so the answer tells what
    // was stored and not what initialisation set up.
    const bool storedPoints =
        engine && controlPointsFromStoredValue(engine->dictionary().value(ControlPointsKey)).has_value();
    RZPDFStrokeImprint::initWith(engine, page);
    if (!storedPoints) {
        // A line has no rectangle of its own to take from the engine
        // object: both ends at the page origin.
        stillBeingInitialized();
        // Page space starts at the cropped box's corner, so the engine's origin has negated
        // coordinates here: a corner at (10, 20) gives (-10, -20).
        const QPointF origin = page ? -page->croppedMediaBox().topLeft() : QPointF();
        setRectControlPointsOrigin(origin, origin, 0);
        setBeingInitialized(false);
    }
}

QVariantMap RZPDFLineImprint::saveDictionary() const
{
    QVariantMap dictionary = RZPDFStrokeImprint::saveDictionary();
    dictionary.insert(LineKey, LineKey);
    return dictionary;
}

std::pair<QPointF, QPointF> RZPDFLineImprint::ends() const
{
    // The points only have a non-const accessor, which makes four default
    // points when there are none; with points present it changes nothing.
    if (nControlPoints() == 0)
        return {};
    const auto &points = const_cast<RZPDFLineImprint *>(this)->controlPoints();
    return {points[0], points.size() >= 2 ? points[1] : points[0]};
}

void RZPDFLineImprint::setLineControlPointsOrigin(const QPointF &origin, const QPointF &corner)
{
    setControlPoints({origin, corner});
}

float RZPDFLineImprint::x2() const
{
    // The count is checked first because ends() repeats a lone point as the second end, which
    // would give that point's x instead of 0.
    return nControlPoints() < 2 ? 0.0f : float(ends().second.x());
}

float RZPDFLineImprint::y2() const
{
    return nControlPoints() < 2 ? 0.0f : float(ends().second.y());
}

void RZPDFLineImprint::setX2(float x)
{
    // Without points ends() gives (0, 0) twice, so setting x to 50 then makes a line from (0, 0)
    // to (50, 0).
    const auto [first, second] = ends();
    setLineControlPointsOrigin(first, QPointF(x, second.y()));
}

void RZPDFLineImprint::setY2(float y)
{
    const auto [first, second] = ends();
    setLineControlPointsOrigin(first, QPointF(second.x(), y));
}

RZBezierPathList RZPDFLineImprint::bezierPaths() const
{
    const auto [first, second] = ends();
    RZBezierPath path;
    path.moveTo(first);
    path.lineTo(second);
    return {path};
}

void RZPDFLineImprint::setBezierPaths(const RZBezierPathList &paths)
{
    Q_UNUSED(paths);
    resized();
}

void RZPDFLineImprint::setBezierPath(const RZBezierPath &path)
{
    Q_UNUSED(path);
    resized();
}

QRectF RZPDFLineImprint::drawnBounds() const
{
    return RZPathText::boundsForPaths(bezierPaths(), strokeWidthF());
}

RZBezierPath RZPDFLineImprint::boundsPath() const
{
    const float width = strokeWidthF();
    const auto [first, second] = ends();
    // Both cases give 2 at width 4, so the outline does not jump there; width 10 gives 5.
    return rzpath::bezierPathSelectingLine(first, second, width < 4 ? 2.0f : width / 2);
}

void RZPDFLineImprint::drawSelectionOutlineWithColor(const SelectionContext &context, const QColor &color)
{
    Q_UNUSED(context);
    Q_UNUSED(color);
}
