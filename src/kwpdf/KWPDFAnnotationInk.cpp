/*
 * Stores freehand strokes as the InkList array, one array of points per stroke, and reads them
 * back. Setting strokes goes through the stroked base class, which uses pointLists and
 * storePointLists as its access to the subclass's data.
 */
#include "kwpdf/KWPDFAnnotationInk.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"

KWPDFAnnotationInk::Ptr KWPDFAnnotationInk::annotationWithContents(const QString &contents, const QString &title,
                                                                  const std::shared_ptr<KWPDFPage> &page,
                                                                  const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationInk>();
    // The rectangle starts empty because there are no strokes yet to take bounds from.
    if (!createStroked(a.get(), "Ink", QRectF(), contents, title, page, color, {{"InkList", KWPDFMakeArray({})}}))
        return nullptr;
    return a;
}

QList<QList<QPointF>> KWPDFAnnotationInk::inkList() const
{
    QList<QList<QPointF>> strokes;
    const QList<KWPDFObject> list = objectForKey("InkList").arrayValue();
    for (const KWPDFObject &stroke : list) {
        // Reading stops at 10000 strokes, which bounds the work and memory a huge list can cost.
        if (strokes.size() >= 10000)
            break;
        // A stroke may be an indirect reference, so it is resolved before its points are read.
        strokes.append(kwpdf::pointsFromArray(stroke.resolved()));
    }
    return strokes;
}

void KWPDFAnnotationInk::setInkList(const QList<QList<QPointF>> &strokes)
{
    setPointLists(strokes);
}

// Replaces the whole list and writes nothing else. Callers wanting the rectangle to follow use
// setInkList.
void KWPDFAnnotationInk::storePointLists(const QList<QList<QPointF>> &lists)
{
    QList<KWPDFObject> list;
    for (const QList<QPointF> &stroke : lists)
        list.append(kwpdf::pointsArray(stroke));
    setObjectForKey("InkList", KWPDFMakeArray(list));
}
