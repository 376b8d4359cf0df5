/*
 * Supplies the drawing and attribute access shared by annotations made of stroked lines.
 * Subclasses provide the lines through bezierPath, which is stroked when no appearance can be
 * drawn.
 */
#include "model/imprints/RZPDFAnnotationStroked.h"

#include "graphics/RZCanvas.h"

#include <QPainter>

void RZPDFAnnotationStroked::draw(RZCanvas &canvas)
{
    drawAppearanceOr(canvas, [this](QPainter &painter) { drawFallback(painter); });
}

void RZPDFAnnotationStroked::drawFallback(QPainter &painter) const
{
    strokeFallback(painter, bezierPath());
}

void RZPDFAnnotationStroked::resized()
{
    // Size changes made during initialization are not passed on to the base.
    if (beingInitialized())
        return;
    RZPDFAnnotation::resized();
}

bool RZPDFAnnotationStroked::accessAttribute(Attribute attribute, const QVariant *write, QVariant *read)
{
    return accessStrokeOf(*this, attribute, write, read)
        || RZPDFAnnotation::accessAttribute(attribute, write, read);
}
