/*
 * Keeps freehand strokes in the engine annotation and maps them between page and engine space at
 * the edges: markupWithStrokes converts on the way in, bezierPath on the way out. The strokes are
 * not cached here, so each path is built from the engine's present ones.
 */
#include "model/imprints/RZPDFAnnotationInk.h"

#include "kwpdf/KWPDFAnnotationInk.h"
#include "model/RZPDFPage.h"


namespace {

std::shared_ptr<KWPDFAnnotationInk> engineInk(const RZPDFAnnotation &wrapper)
{
    return std::dynamic_pointer_cast<KWPDFAnnotationInk>(wrapper.pdfAnnotation());
}

} // namespace

std::shared_ptr<RZPDFAnnotationInk> RZPDFAnnotationInk::markupWithStrokes(const QList<QList<QPointF>> &strokes,
                                                                          RZPDFPage *page)
{
    auto engine = KWPDFAnnotationInk::annotationWithContents(QString(), authorForNewAnnotation(),
                                                             page ? page->pdfPage() : nullptr);
    if (!engine)
        return nullptr;
    // A copy is converted, so the caller's strokes stay in page space.
    QList<QList<QPointF>> inEngine = strokes;
    const QTransform toEngine = pageToEngine(page);
    for (QList<QPointF> &stroke : inEngine)
        for (QPointF &p : stroke)
            p = toEngine.map(p);
    engine->setInkList(inEngine);
    engine->setFlagPrint(true);
    // The engine may fit the rectangle to the drawing it makes: the object
    // starts from the settled rectangle.
    engine->update();
    return wrapNew<RZPDFAnnotationInk>(engine, page);
}

void RZPDFAnnotationInk::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    takeEngineColor(true);
}

void RZPDFAnnotationInk::setColor(const QColor &c)
{
    RZPDFAnnotation::setColor(c);
    // The engine gets the colour only when it is valid and outside initialization, when the engine
    // itself is the source.
    if (!beingInitialized() && c.isValid()) {
        writeEngineColor(c);
        rerender();
    }
}

RZBezierPath RZPDFAnnotationInk::bezierPath() const
{
    RZBezierPath path;
    const auto ink = engineInk(*this);
    if (!ink)
        return path;
    const QTransform toPage = engineToPage();
    for (const QList<QPointF> &stroke : ink->inkList()) {
        // An empty stroke has no first point to move to. A stroke of three points gives one move
        // and two lines, a single point a move alone.
        if (stroke.isEmpty())
            continue;
        path.moveTo(toPage.map(stroke.first()));
        for (int i = 1; i < stroke.size(); ++i)
            path.lineTo(toPage.map(stroke[i]));
    }
    return path;
}
