#pragma once

#include <QRectF>
#include <QTransform>

class KWPDFAnnotation;
class RZPDFPage;

// Where an annotation's rectangle in the file's page space shows on its page.
// Readers turn an annotation with a turned page, save one marked not to
// rotate: that one stays upright, its rectangle's top left corner where the
// turned page shows that corner.
class RZPDFAnnotationPlacement
{
public:
    static bool keptUpright(const KWPDFAnnotation &annotation, const RZPDFPage &page);
    // From the file's page space to the page as shown (y up).
    static QTransform toPage(const KWPDFAnnotation &annotation, const RZPDFPage &page);
    // The file's rectangle that shows the annotation over `shown`, a
    // page-space rectangle.
    static QRectF engineRect(const KWPDFAnnotation &annotation, const RZPDFPage &page, const QRectF &shown);
    // The turn, in degrees of the page-space painter, that shows its
    // appearance as the page shows it (0 on upright pages).
    static int turn(const KWPDFAnnotation &annotation, const RZPDFPage &page);
};
