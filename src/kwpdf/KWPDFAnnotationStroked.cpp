/*
 * Keeps the points and the rectangle of a stroked annotation in step, in both directions. New
 * points pass through setPointLists, which stores them and derives the rectangle; a changed
 * rectangle passes through moveGeometry, which derives the points. Both reach the points only
 * through the subclass's storePointLists and end by reporting a changed appearance.
 */
#include "kwpdf/KWPDFAnnotationStroked.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <QPolygonF>

namespace {
// Maps a point from one rectangle onto another (a flat side only moves).
QPointF mapBetween(const QPointF &p, const QRectF &from, const QRectF &to)
{
    // With from (0,0,100,50) and to (200,100,200,50), sx is 2 and sy is 1, so (25,10) lands on
    // (250,110).
    const double sx = from.width() > 0 ? to.width() / from.width() : 1;
    const double sy = from.height() > 0 ? to.height() / from.height() : 1;
    return QPointF(to.x() + (p.x() - from.x()) * sx, to.y() + (p.y() - from.y()) * sy);
}
} // namespace

bool KWPDFAnnotationStroked::createStroked(KWPDFAnnotationStroked *annotation, const QByteArray &subtype,
                                           const QRectF &rect, const QString &contents, const QString &title,
                                           const std::shared_ptr<KWPDFPage> &page, const QColor &color,
                                           KWPDFObject::Entries extra)
{
    KWPDFObject::Entries entries{
        {"Contents", KWPDFMakeString(contents)},
        {"T", KWPDFMakeString(title)},
        {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0.9, 0, 0))},
        {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})},
    };
    entries.insert(entries.end(), extra.begin(), extra.end());
    return createRaw(annotation, subtype, rect, page, entries);
}

void KWPDFAnnotationStroked::setPointLists(const QList<QList<QPointF>> &lists)
{
    QPolygonF all;
    for (const QList<QPointF> &list : lists) {
        // Every point is checked before anything is stored, so a bad one in the last list leaves
        // the annotation untouched.
        for (const QPointF &p : list)
            if (!KWPDFCGPointIsValid(p))
                return;
        all += QPolygonF(list);
    }
    storePointLists(lists);
    // Not QRectF::united, which skips rectangles without area: the points
    // would shrink to the last of them.
    const double w = strokeWidth() / 2;
    // Points (10,10) and (50,10) with a width of 2 give a rectangle from (9,9) to (51,11). Without
    // points the old rectangle stays.
    if (!all.isEmpty())
        setObjectForKey("Rect", kwpdf::rectArray(all.boundingRect().adjusted(-w, -w, w, w)));
    appearanceChanged();
}

void KWPDFAnnotationStroked::moveGeometry(const QRectF &from, const QRectF &to)
{
    QList<QList<QPointF>> lists = pointLists();
    if (lists.isEmpty())
        return;
    for (QList<QPointF> &list : lists)
        for (QPointF &p : list)
            p = mapBetween(p, from, to);
    storePointLists(lists);
    appearanceChanged();
}
