/*
 * Reads a scale from a viewport's /Measure dictionary and formats distances with it. The factor is
 * stored only after the subtype and the first X format have been accepted, so an early return
 * leaves the result invalid and its distance strings empty.
 */
#include "kwpdf/KWPDFMeasurements.h"

#include "kwpdf/KWPDFObject.h"

#include <QLineF>

#include <cmath>

KWPDFMeasurements KWPDFMeasurements::fromViewport(const KWPDFObject &viewport)
{
    KWPDFMeasurements m;
    const KWPDFObject vp = viewport.resolved();
    const KWPDFObject measure = vp.objectForKey("Measure").resolved();
    if (measure.objectForKey("Subtype").nameValue() != "RL")
        return m;
    const QList<KWPDFObject> x = measure.objectForKey("X").resolved().arrayValue();
    if (x.isEmpty())
        return m;
    // The first number format gives the unit and the conversion from points.
    const KWPDFObject format = x.first().resolved();
    const double factor = format.objectForKey("C").realValue();
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(factor > 0) || !std::isfinite(factor))
        return m;
    m.m_factor = factor;
    m.m_unit = format.objectForKey("U").stringValue();
    const qint64 denominator = format.objectForKey("D").integerValue();
    // The denominator sets the decimals: 100 gives 2, 1 gives 0. Outside 1 to 1000000 the default
    // of 2 stays.
    if (denominator >= 1 && denominator <= 1000000)
        m.m_decimals = int(std::lround(std::log10(double(denominator))));
    const QList<KWPDFObject> box = vp.objectForKey("BBox").resolved().arrayValue();
    if (box.size() == 4)
        m.m_bounds = QRectF(QPointF(box[0].realValue(), box[1].realValue()),
                            QPointF(box[2].realValue(), box[3].realValue()))
                         .normalized();
    return m;
}

QString KWPDFMeasurements::distanceStringFrom(const QPointF &from, const QPointF &to) const
{
    if (!isValid())
        return {};
    // From (0, 0) to (30, 40) is 50 points; a factor of 0.25 makes that 12.5, shown as "12.50 ft"
    // with two decimals and unit "ft".
    const double distance = QLineF(from, to).length() * m_factor;
    const QString number = QString::number(distance, 'f', m_decimals);
    return m_unit.isEmpty() ? number : number + QLatin1Char(' ') + m_unit;
}
