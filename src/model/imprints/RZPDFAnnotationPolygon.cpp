/*
 * Creates polygon annotations and rebuilds their outline on request. Vertices are mapped from page
 * space to engine space once, at creation, and back again whenever bezierPath is called, so the
 * wrapper holds no copy that could go stale. A colour change goes to the base first and reaches
 * the engine only outside initialization.
 */
#include "model/imprints/RZPDFAnnotationPolygon.h"

#include "kwpdf/KWPDFAnnotationPolygon.h"
#include "model/RZPDFPage.h"

#include <QPolygonF>

namespace {

std::shared_ptr<KWPDFAnnotationPolygon> enginePolygon(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationPolygon>(wrapper.pdfAnnotation());
}

} // namespace

std::shared_ptr<RZPDFAnnotationPolygon> RZPDFAnnotationPolygon::markupWithVertices(const QList<QPointF> &vertices,
                                                                                   bool closed, RZPDFPage *page)
{
    QList<QPointF> inEngine;
    const QTransform toEngine = pageToEngine(page);
    for (const QPointF &p : vertices)
        inEngine.append(toEngine.map(p));
    // Taken from the unmapped vertices because engineRect expects a page-space rectangle; (0,0),
    // (10,0), (10,5) give a box of 10 x 5 at the origin.
    const QRectF box = QPolygonF(vertices).boundingRect();
    auto engine = KWPDFAnnotationPolygon::annotationWithContents(QString(), engineRect(page, box),
                                                                 authorForNewAnnotation(),
                                                                 page ? page->pdfPage() : nullptr);
    if (!engine)
        return nullptr;
    engine->setPolygon(inEngine);
    engine->setClosePath(closed);
    engine->setFlagPrint(true);
    // The engine may fit the rectangle to the drawing it makes: the object
    // starts from the settled rectangle.
    engine->update();
    return wrapNew<RZPDFAnnotationPolygon>(engine, page);
}

void RZPDFAnnotationPolygon::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    takeEngineColor(false);
}

void RZPDFAnnotationPolygon::setColor(const QColor &c)
{
    RZPDFAnnotation::setColor(c);
    // While the wrapper is being initialized the base alone records the colour, with no engine
    // write and no rerender.
    if (!beingInitialized()) {
        writeEngineColor(c);
        rerender();
    }
}

RZBezierPath RZPDFAnnotationPolygon::bezierPath() const
{
    RZBezierPath path;
    const auto polygon = enginePolygon(*this);
    const QList<QPointF> vertices = polygon ? polygon->polygon() : QList<QPointF>();
    // An empty list stands for a missing engine polygon as well as one without vertices, so below
    // this point polygon is not null and has a first vertex.
    if (vertices.isEmpty())
        return path;
    const QTransform toPage = engineToPage();
    path.moveTo(toPage.map(vertices.first()));
    for (int i = 1; i < vertices.size(); ++i)
        path.lineTo(toPage.map(vertices[i]));
    // Three vertices give two lines; closing adds the third edge back to the start.
    if (polygon->closePath())
        path.closePath();
    return path;
}
