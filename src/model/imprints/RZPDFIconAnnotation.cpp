/*
 * Keeps icon annotations inside their page and at the size the engine gives them. initWith moves
 * the engine annotation before the base class reads its place, so the control points start from
 * the corrected position. The colour lives in the engine annotation, and changing it redraws the
 * icon at the engine's size.
 */
#include "model/imprints/RZPDFIconAnnotation.h"

#include "graphics/RZCanvas.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFObject.h"
#include "model/RZPDFPage.h"

#include <algorithm>
#include <cmath>

QPointF RZPDFIconAnnotation::placedInside(const QRectF &page, const QPointF &location, const QSizeF &size)
{
    // On a page from 0 to 600 a 24-point icon at x = 590 goes to 576, and one at -5 goes to 0. The
    // outer min wins when the icon is larger than the page.
    return QPointF(std::min(page.left() + page.width() - size.width(), std::max(page.left(), location.x())),
                   std::min(page.top() + page.height() - size.height(), std::max(page.top(), location.y())));
}

void RZPDFIconAnnotation::initWith(const EngineImprint &engine, RZPDFPage *page)
{
    const auto annotation = std::dynamic_pointer_cast<KWPDFAnnotation>(engine);
    if (annotation && page && page->pdfPage()) {
        const QPointF inside = placedInside(page->croppedMediaBox(), annotation->location(), annotation->size());
        if (inside != annotation->location())
            annotation->setLocation(inside);
    }
    RZPDFAnnotation::initWith(engine, page);
}

void RZPDFIconAnnotation::setColor(const QColor &color)
{
    RZPDFImprint::setColor(color);
    const auto annotation = pdfAnnotation();
    if (beingInitialized() || !annotation)
        return;
    annotation->setColor(color);
    const QSizeF size = annotation->size();
    setWidth(float(size.width()));
    setHeight(float(size.height()));
    rerender();
}

QColor RZPDFIconAnnotation::color() const
{
    const auto annotation = pdfAnnotation();
    return annotation ? annotation->color() : RZPDFImprint::color();
}

void RZPDFIconAnnotation::fixTransform()
{
    const auto annotation = pdfAnnotation();
    if (!annotation || !annotation->hasAppearance())
        return;
    const KWPDFObject normal = annotation->appearance().objectForKey("N").resolved();
    const QList<KWPDFObject> box = normal.objectForKey("BBox").resolved().arrayValue();
    if (box.size() != 4)
        return;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = box[i].resolved().realValue();
        if (!std::isfinite(v[i]))
            return;
    }
    // The box names two opposite corners in either order, hence the absolute differences. A box
    // that is not four finite numbers has returned above and leaves the size as it was.
    setWidth(float(std::abs(v[2] - v[0])));
    setHeight(float(std::abs(v[3] - v[1])));
}

void RZPDFIconAnnotation::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [](QPainter &) {});
}

bool RZPDFIconAnnotation::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    return accessFillOf(*this, attribute, write, read) || RZPDFAnnotation::accessAttribute(attribute, write, read);
}
