/*
 * Maps annotation rectangles between the file's page space and the page as shown, treating those
 * that stay upright on a turned page apart from those that turn with it.
 */
#include "model/imprints/RZPDFAnnotationPlacement.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "model/RZPDFPage.h"

bool RZPDFAnnotationPlacement::keptUpright(const KWPDFAnnotation &annotation, const RZPDFPage &page)
{
    return annotation.flag(KWPDFAnnotation::FlagNoRotate) && page.rotationAngle() % 360 != 0;
}

QTransform RZPDFAnnotationPlacement::toPage(const KWPDFAnnotation &annotation, const RZPDFPage &page)
{
    const QTransform turned = page.engineToPageTransform();
    if (!keptUpright(annotation, page))
        return turned;
    const QRectF rect(annotation.location(), annotation.size());
    // With y pointing up, QRectF's bottom(), the larger y, is the top edge.
    const QPointF corner(rect.left(), rect.bottom());
    const QPointF shown = turned.map(corner);
    // A pure shift: the corner lands where the turned page shows it, and the size is kept.
    return QTransform::fromTranslate(shown.x() - corner.x(), shown.y() - corner.y());
}

QRectF RZPDFAnnotationPlacement::engineRect(const KWPDFAnnotation &annotation, const RZPDFPage &page,
                                            const QRectF &shown)
{
    const QTransform toEngine = page.engineToPageTransform().inverted();
    const QRectF r = shown.normalized();
    if (!keptUpright(annotation, page))
        return toEngine.mapRect(r);
    const QPointF corner = toEngine.map(QPointF(r.left(), r.bottom()));
    // The rectangle starts at its lowest y: corner (100, 200) and height 10 give y 190.
    return QRectF(corner.x(), corner.y() - r.height(), r.width(), r.height());
}

int RZPDFAnnotationPlacement::turn(const KWPDFAnnotation &annotation, const RZPDFPage &page)
{
    // Otherwise 90 gives 270, and -90 gives 90.
    if (keptUpright(annotation, page))
        return 0;
    // Page space is y up, so the page's clockwise turn is a negative angle.
    return (360 - (page.rotationAngle() % 360 + 360) % 360) % 360;
}
