/*
 * Creates text markup annotations and gives access to their quadrilaterals. The factory hands
 * createRaw a single quad covering the whole rectangle, together with the text, title and colour.
 * Later reads and writes of /QuadPoints go straight to the dictionary and deal in whole groups of
 * four points.
 */
#include "kwpdf/KWPDFAnnotationMarkup.h"

#include "kwpdf/KWPDFAnnotationPrivate.h"
#include "kwpdf/KWPDFGeometry.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

namespace {
QColor defaultColor(const QString &subtype)
{
    if (subtype == QLatin1String("Underline"))
        return QColor::fromRgbF(0, 0.6, 0);
    if (subtype == QLatin1String("Squiggly"))
        return QColor::fromRgbF(1, 0.45, 0);
    if (subtype == QLatin1String("StrikeOut"))
        return QColor::fromRgbF(0.9, 0, 0);
    return QColor::fromRgbF(1, 1, 0);
}

// Needs a normalised rectangle: QRectF's bottom is the larger y, which is the upper edge in page
// space. For x 10, y 20, width 100, height 12 the quad is (10, 32) (110, 32) (10, 20) (110, 20).
QList<QPointF> rectQuad(const QRectF &r)
{
    return {r.bottomLeft(), r.bottomRight(), r.topLeft(), r.topRight()};
}
} // namespace

KWPDFAnnotationMarkup::Ptr KWPDFAnnotationMarkup::annotationWithContents(const QString &contents, const QRectF &rect,
                                                                        const QString &subtype, const QString &title,
                                                                        const std::shared_ptr<KWPDFPage> &page,
                                                                        const QColor &color)
{
    static const QStringList kinds{QStringLiteral("Highlight"), QStringLiteral("Underline"),
                                   QStringLiteral("Squiggly"), QStringLiteral("StrikeOut")};
    // The match is case-sensitive, so "underline" becomes a Highlight; the default colour then
    // follows the kind chosen here.
    const QString kind = kinds.contains(subtype) ? subtype : QStringLiteral("Highlight");
    auto a = KWPDFAnnotationAccess::make<KWPDFAnnotationMarkup>();
    // Quad points go top edge first: (x0, y1) (x1, y1) (x0, y0) (x1, y0).
    const QRectF r = rect.normalized();
    if (!createRaw(a.get(), kind.toLatin1(), r, page,
                   {{"Contents", KWPDFMakeString(contents)},
                    {"T", KWPDFMakeString(title)},
                    {"C", kwpdf::colorArray(color.isValid() ? color : defaultColor(kind))},
                    {"QuadPoints", kwpdf::pointsArray(rectQuad(r))}}))
        return nullptr;
    return a;
}

QList<QPointF> KWPDFAnnotationMarkup::quadPoints() const
{
    QList<QPointF> points = kwpdf::pointsFromArray(objectForKey("QuadPoints"));
    points.resize(points.size() - points.size() % 4);
    return points;
}

// All points are checked before the first write, so one invalid point leaves the annotation as it
// was. An incomplete last quad is dropped: ten points are stored as eight.
void KWPDFAnnotationMarkup::setQuadPoints(const QList<QPointF> &points)
{
    for (const QPointF &p : points)
        if (!KWPDFCGPointIsValid(p))
            return;
    QList<QPointF> quads = points;
    quads.resize(quads.size() - quads.size() % 4);
    setObjectForKey("QuadPoints", kwpdf::pointsArray(quads));
    QRectF bounds;
    for (const QRectF &r : CGRectArrayFromNSPointArray(quads))
        bounds = bounds.isNull() ? r : bounds.united(r);
    // When the quads give no usable rectangle, /Rect keeps its old value.
    if (!bounds.isNull())
        setObjectForKey("Rect", kwpdf::rectArray(bounds));
    appearanceChanged();
}
