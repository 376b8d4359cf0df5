#pragma once

#include "kwpdf/KWPDFMeasurements.h"
#include "model/RZPDFPage.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <memory>

class QPainter;

// A measurement line drawn with the measure tool: from where the drag
// began to where it is now on one page, shown as a red dimension line with
// arrowheads and the distance beside its end. The distance is the page's
// own scale when the file defines one, else the length in the unit of the
// preferences. Nothing of it is stored in the file.
class RZPDFMeasurement {
public:
    RZPDFMeasurement(const RZPDFPagePtr &page, const QPointF &startPoint);

    QPointF startPoint() const { return m_start; }
    QPointF endPoint() const { return m_end; }
    bool hasEndPoint() const { return m_hasEnd; }
    void setEndPoint(const QPointF &point);
    RZPDFPagePtr page() const { return m_page.lock(); }

    // A length in points in the preferred unit: "72.0 pts", "1.00 in",
    // "25.4 mm"; empty for an unknown unit.
    static QString formatUnits(float length);
    QString labelString() const;
    // Draws in page space: `zoom` keeps widths and text the same on screen;
    // `bounds` is the page's size, for placing the label.
    void draw(QPainter &painter, double zoom, const QSizeF &bounds) const;

private:
    std::weak_ptr<RZPDFPage> m_page;
    QPointF m_start;
    QPointF m_end;
    bool m_hasEnd = false;
    KWPDFMeasurements m_measurements;
};
