/*
 * Keeps an outline in /Vertices and tells closed from open by the subtype alone. The base class
 * sees the vertices as a single point list through pointLists and storePointLists, and setPolygon
 * goes in through setPointLists instead of writing the key itself.
 */
#include "kwpdf/KWPDFAnnotationPolygon.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"

KWPDFAnnotationPolygon::Ptr KWPDFAnnotationPolygon::annotationWithContents(const QString &contents,
                                                                          const QRectF &rect, const QString &title,
                                                                          const std::shared_ptr<KWPDFPage> &page,
                                                                          const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationPolygon>();
    const QRectF r = rect.normalized();
    // The corners run round the perimeter, unlike the order of markup quads, which would make the
    // outline cross itself.
    if (!createStroked(a.get(), "Polygon", r, contents, title, page, color,
                       {{"Vertices",
                         kwpdf::pointsArray({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})}}))
        return nullptr;
    return a;
}

QList<QPointF> KWPDFAnnotationPolygon::polygon() const
{
    return kwpdf::pointsFromArray(objectForKey("Vertices"));
}

void KWPDFAnnotationPolygon::setPolygon(const QList<QPointF> &vertices)
{
    setPointLists({vertices});
}

QList<QList<QPointF>> KWPDFAnnotationPolygon::pointLists() const
{
    // No vertices means no list at all, not one empty list.
    QList<QPointF> vertices = polygon();
    if (vertices.isEmpty())
        return {};
    return {vertices};
}

void KWPDFAnnotationPolygon::storePointLists(const QList<QList<QPointF>> &lists)
{
    // value(0) yields an empty list when there is none, so /Vertices is then written empty.
    setObjectForKey("Vertices", kwpdf::pointsArray(lists.value(0)));
}

bool KWPDFAnnotationPolygon::closePath() const
{
    return annotationType() == Polygon;
}

void KWPDFAnnotationPolygon::setClosePath(bool closed)
{
    setObjectForKey("Subtype", KWPDFMakeName(closed ? QStringLiteral("Polygon") : QStringLiteral("PolyLine")));
    appearanceChanged();
}
