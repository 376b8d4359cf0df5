/*
 * Checks points and turns quad points and PDF arrays into rectangles, dropping input that is not
 * finite.
 */
#include "kwpdf/KWPDFGeometry.h"

#include "kwpdf/KWPDFObject.h"
#include "kwpdf/KWPDFPrivateDictionary.h"

#include <cmath>

bool KWPDFCGPointIsValid(const QPointF &point)
{
    return std::isfinite(point.x()) && std::isfinite(point.y());
}

QList<QRectF> CGRectArrayFromNSPointArray(const QList<QPointF> &points)
{
    QList<QRectF> rects;
    for (qsizetype i = 0; i + 3 < points.size(); i += 4) {
        bool valid = true;
        double x0 = points[i].x(), y0 = points[i].y(), x1 = x0, y1 = y0;
        // Taking the extremes makes the order of the four points irrelevant. One invalid point
        // drops its whole group, so results need not line up with group numbers.
        for (qsizetype k = i; k < i + 4; ++k) {
            valid = valid && KWPDFCGPointIsValid(points[k]);
            x0 = std::min(x0, points[k].x());
            y0 = std::min(y0, points[k].y());
            x1 = std::max(x1, points[k].x());
            y1 = std::max(y1, points[k].y());
        }
        if (valid)
            rects.append(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    }
    return rects;
}

QRectF CGRectFromPDFArray(const KWPDFObject &array)
{
    const QList<KWPDFObject> items = array.arrayValue();
    if (items.size() != 4)
        return {};
    double v[4];
    for (int i = 0; i < 4; ++i)
        if (!kwpdf::finiteNumber(items[i], &v[i]))
            return {};
    // Opposite corners may come in either order: [100 200 50 20] gives x 50, y 20, width 50,
    // height 180.
    return QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3])).normalized();
}
