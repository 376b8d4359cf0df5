/*
 * Wraps an engine caret annotation: markupWithRect builds one from a page-space rectangle,
 * initWith takes over its colour, and draw shows only its stored appearance. fixTransform later
 * sets the size from that appearance's box, so a move or drag does not leave the caret stretched.
 */
#include "model/imprints/RZPDFAnnotationCaret.h"

#include "kwpdf/KWPDFAnnotationCaret.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFPage.h"

std::shared_ptr<RZPDFAnnotationCaret> RZPDFAnnotationCaret::markupWithRect(const QRectF &rect, RZPDFPage *page)
{
    auto engine = KWPDFAnnotationCaret::annotationWithContents(QString(), engineRect(page, rect),
                                                               authorForNewAnnotation(),
                                                               page ? page->pdfPage() : nullptr);
    return wrapNew<RZPDFAnnotationCaret>(engine, page);
}

void RZPDFAnnotationCaret::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    RZPDFAnnotation::initWith(engine, page);
    takeEngineColor(true);
}

void RZPDFAnnotationCaret::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [](QPainter &) {});
}

void RZPDFAnnotationCaret::fixTransform()
{
    const auto annotation = pdfAnnotation();
    if (!annotation)
        return;
    const KWPDFObject normal = annotation->appearance().resolved().objectForKey("N").resolved();
    const QList<KWPDFObject> box = normal.objectForKey("BBox").resolved().arrayValue();
    if (box.size() != 4)
        return;
    // The box may list its corners in either order, so the distance counts: [30 17 10 5] gives 20
    // by 12, just as [10 5 30 17] does.
    const float w = float(std::abs(box[2].realValue() - box[0].realValue()));
    const float h = float(std::abs(box[3].realValue() - box[1].realValue()));
    if (!std::isfinite(w) || !std::isfinite(h))
        return;
    setWidth(w);
    setHeight(h);
}
