#pragma once

#include "platform/CompanionTable.h"
#include <QObject>
#include <QPointF>

#include <memory>

class QPainter;
class RZPDFDocDisplay;
class RZPDFMeasurement;
class RZPDFViewGeometry;

// The measure tool's one line on the editing page: begun at the press,
// its end following the drag (Shift keeps it horizontal or vertical,
// whichever is nearer the movement), shown until the next press. Reached
// as RZPDFDocDisplayMeasuring::of(view); main thread only.
class RZPDFDocDisplayMeasuring : public QObject, public platform::Companion<RZPDFDocDisplayMeasuring> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayMeasuring(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayMeasuring() override;

    const RZPDFMeasurement *measurement() const { return m_measurement.get(); }
    // Every press drops the line on show; the measure tool's starts one.
    void pressed(const QPointF &pagePoint, bool measureTool);
    void dragged(const QPointF &pagePoint, bool constrainTo90Degrees);
    void draw(QPainter &painter, const RZPDFViewGeometry &geometry) const;

private:
    RZPDFDocDisplay &m_view;
    std::unique_ptr<RZPDFMeasurement> m_measurement;
    qint64 m_pageNo = -1;
};
