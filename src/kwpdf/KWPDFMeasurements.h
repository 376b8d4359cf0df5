#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

class KWPDFObject;

// A page's measurement scale (a viewport's /Measure of subtype RL): the real
// length one point stands for, in the page's own unit.
class KWPDFMeasurements
{
public:
    // From a viewport dictionary; invalid when it carries no usable scale.
    static KWPDFMeasurements fromViewport(const KWPDFObject &viewport);

    bool isValid() const { return m_factor > 0; }
    QRectF viewportBounds() const { return m_bounds; }
    double factor() const { return m_factor; }
    QString unit() const { return m_unit; }
    // The distance between two page points as text in the page's scale and
    // unit ("12.50 ft"); empty when there is no scale.
    QString distanceStringFrom(const QPointF &from, const QPointF &to) const;

private:
    double m_factor = 0;
    QString m_unit;
    int m_decimals = 2;
    QRectF m_bounds;
};
