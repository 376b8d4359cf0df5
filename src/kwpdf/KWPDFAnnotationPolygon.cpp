#include "kwpdf/KWPDFAnnotationPolygon.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

namespace kwpdf {
QPointF mapBetween(const QPointF &p, const QRectF &from, const QRectF &to);
}

KWPDFAnnotationPolygon::Ptr KWPDFAnnotationPolygon::annotationWithContents(const QString &contents,
                                                                          const QRectF &rect, const QString &title,
                                                                          const std::shared_ptr<KWPDFPage> &page,
                                                                          const QColor &color)
{
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationPolygon>();
    const QRectF r = rect.normalized();
    if (!createRaw(a.get(), "Polygon", r, page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : QColor::fromRgbF(0.9, 0, 0))},
                    {"BS", KWPDFMakeDictionary({{"W", KWPDFMakeReal(1)}})},
                    {"Vertices", kwpdf::pointsArray({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()})}}))
        return nullptr;
    return a;
}

QList<QPointF> KWPDFAnnotationPolygon::polygon() const
{
    return kwpdf::pointsFromArray(objectForKey("Vertices"));
}

void KWPDFAnnotationPolygon::setPolygon(const QList<QPointF> &vertices)
{
    QRectF bounds;
    for (const QPointF &p : vertices) {
        if (!KWPDFCGPointIsValid(p))
            return;
        bounds = bounds.isNull() ? QRectF(p, QSizeF(0, 0)) : bounds.united(QRectF(p, QSizeF(0, 0)));
    }
    setObjectForKey("Vertices", kwpdf::pointsArray(vertices));
    const double w = strokeWidth() / 2;
    if (!vertices.isEmpty())
        setObjectForKey("Rect", kwpdf::rectArray(bounds.adjusted(-w, -w, w, w)));
    appearanceChanged();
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

void KWPDFAnnotationPolygon::moveGeometry(const QRectF &from, const QRectF &to)
{
    QList<QPointF> vertices = polygon();
    if (vertices.isEmpty())
        return;
    for (QPointF &p : vertices)
        p = kwpdf::mapBetween(p, from, to);
    setObjectForKey("Vertices", kwpdf::pointsArray(vertices));
    appearanceChanged();
}
