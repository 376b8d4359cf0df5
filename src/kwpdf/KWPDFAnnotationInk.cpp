#include "kwpdf/KWPDFAnnotationInk.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QPolygonF>

namespace kwpdf {
// Maps points from one rectangle onto another (a flat side only moves).
QPointF mapBetween(const QPointF &p, const QRectF &from, const QRectF &to)
{
    const double sx = from.width() > 0 ? to.width() / from.width() : 1;
    const double sy = from.height() > 0 ? to.height() / from.height() : 1;
    return QPointF(to.x() + (p.x() - from.x()) * sx, to.y() + (p.y() - from.y()) * sy);
}
} // namespace kwpdf

KWPDFAnnotationInk::Ptr KWPDFAnnotationInk::annotationWithContents(const QString &contents, const QString &title,
                                                                  const std::shared_ptr<KWPDFPage> &page,
                                                                  const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationInk>();
    if (!createRaw(a.get(), "Ink", QRectF(), page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0.9, 0, 0))},
                    {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})},
                    {"InkList", KWPDFMakeArray({})}}))
        return nullptr;
    return a;
}

QList<QList<QPointF>> KWPDFAnnotationInk::inkList() const
{
    QList<QList<QPointF>> strokes;
    const QList<KWPDFObject> list = objectForKey("InkList").arrayValue();
    for (const KWPDFObject &stroke : list) {
        if (strokes.size() >= 10000)
            break;
        strokes.append(kwpdf::pointsFromArray(stroke.resolved()));
    }
    return strokes;
}

void KWPDFAnnotationInk::setInkList(const QList<QList<QPointF>> &strokes)
{
    QList<KWPDFObject> list;
    QPolygonF all;
    for (const QList<QPointF> &stroke : strokes) {
        for (const QPointF &p : stroke)
            if (!KWPDFCGPointIsValid(p))
                return;
        all += QPolygonF(stroke);
        list.append(kwpdf::pointsArray(stroke));
    }
    // Not QRectF::united, which skips rectangles without area: a stroke of
    // points would shrink to its last point.
    const QRectF bounds = all.boundingRect();
    setObjectForKey("InkList", KWPDFMakeArray(list));
    const double w = strokeWidth() / 2;
    if (!list.isEmpty())
        setObjectForKey("Rect", kwpdf::rectArray(bounds.adjusted(-w, -w, w, w)));
    appearanceChanged();
}

void KWPDFAnnotationInk::moveGeometry(const QRectF &from, const QRectF &to)
{
    QList<QList<QPointF>> strokes = inkList();
    if (strokes.isEmpty())
        return;
    for (QList<QPointF> &stroke : strokes)
        for (QPointF &p : stroke)
            p = kwpdf::mapBetween(p, from, to);
    QList<KWPDFObject> list;
    for (const QList<QPointF> &stroke : strokes)
        list.append(kwpdf::pointsArray(stroke));
    setObjectForKey("InkList", KWPDFMakeArray(list));
    appearanceChanged();
}
