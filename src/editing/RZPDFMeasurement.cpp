/*
 * Measures the distance between two points of a page and paints it as a dimension line. The page's
 * own measurements are looked up once, at the start point; the end point then moves with
 * setEndPoint(), and draw() paints nothing until one has been set. The label comes from the page's
 * scale when that yields a text, otherwise from the plain length in points.
 */
#include "editing/RZPDFMeasurement.h"

#include "foundation/KWPreferencesManager.h"
#include "geometry/RZGraphicsUtil.h"
#include "kwpdf/KWPDFPage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

RZPDFMeasurement::RZPDFMeasurement(const RZPDFPagePtr &page, const QPointF &startPoint)
    : m_page(page), m_start(startPoint)
{
    if (page)
        if (const RZPDFPage::EnginePage engine = page->pdfPage())
            m_measurements = engine->measurements(startPoint);
}

void RZPDFMeasurement::setEndPoint(const QPointF &point)
{
    m_end = point;
    m_hasEnd = true;
}

QString RZPDFMeasurement::formatUnits(float length)
{
    // An inch has 72 points and 25.4 mm, so a length of 36 gives "36.0 pts", "0.50 in" or "12.7
    // mm".
    switch (KWPreferencesManager::sharedManager()->measurementUnits()) {
    case 0: return QString::asprintf("%.1f pts", double(length));
    case 1: return QString::asprintf("%.2f in", double(length / 72.0f));
    case 2: return QString::asprintf("%.1f mm", double(length / 72.0f * 25.4f));
    default: return QString();
    }
}

QString RZPDFMeasurement::labelString() const
{
    if (m_measurements.isValid()) {
        const QString own = m_measurements.distanceStringFrom(m_start, m_end);
        if (!own.isEmpty())
            return own;
    }
    return formatUnits(float(RZGraphicsUtil::distanceFrom(m_start, m_end)));
}

void RZPDFMeasurement::draw(QPainter &painter, double zoom, const QSizeF &bounds) const
{
    if (!m_hasEnd || !(zoom > 0))
        return;
    // One screen unit in page space: at zoom 2 it is 0.5, so a width of 16 * w stays 16 on screen.
    const double w = 1.0 / zoom;
    const double t = RZGraphicsUtil::angleDegreesOfLineSegmentFrom(m_start, m_end) / 180.0 * M_PI;
    // The dimension line sits on the same side whichever way it was drawn.
    const double side = (t < M_PI / 2 || t > 3 * M_PI / 2) ? -16 : 16;
    // `d` is perpendicular to the measured line. For a horizontal line drawn either way it is (0,
    // -16w), so the dimension line lies 12w above the points and the two extension lines run on to
    // 16w.
    const QPointF d(std::cos(t + M_PI / 2) * side * w, std::sin(t + M_PI / 2) * side * w);
    const QPointF a = m_start - 0.75 * d, b = m_end - 0.75 * d;
    // Arrowhead edges, 4w long and turned 30 degrees to either side of the line; subtracted at `a`
    // and added at `b`, they make both tips point outwards.
    const QPointF u(4 * w * std::cos(t + 5 * M_PI / 6), 4 * w * std::sin(t + 5 * M_PI / 6));
    const QPointF v(4 * w * std::cos(t - 5 * M_PI / 6), 4 * w * std::sin(t - 5 * M_PI / 6));
    painter.save();
    QPen pen(Qt::red);
    pen.setWidthF(w);
    painter.setPen(pen);
    painter.setBrush(Qt::red);
    QPainterPath lines;
    lines.moveTo(a);
    lines.lineTo(b);
    lines.moveTo(m_start - d);
    lines.lineTo(m_start);
    lines.moveTo(m_end - d);
    lines.lineTo(m_end);
    painter.drawPath(lines);
    painter.drawPolygon(QPolygonF({a - u, a, a - v}));
    painter.drawPolygon(QPolygonF({b + u, b, b + v}));
    const QString label = labelString();
    if (!label.isEmpty()) {
        QFont font;
        font.setPointSizeF(12 * w);
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(label), height = metrics.height();
        // The label goes towards the middle of the page. On a page 600 wide at zoom 1, an end at x
        // 100 puts it at 116; an end at 500 with a label 60 wide puts it at 424.
        const double x = bounds.width() / 2 > m_end.x() ? m_end.x() + 16 * w : m_end.x() - width - 16 * w;
        const double y = bounds.height() < m_end.y() + height ? m_end.y() - height : m_end.y();
        // Page space has y up: the text is drawn upright in a flipped frame.
        painter.translate(x, y + height);
        painter.scale(1, -1);
        painter.setFont(font);
        const QRectF box(0, 0, width, height);
        QColor background = QColor::fromRgbF(1.0f, 1.0f, 0.8f, 0.9f);
        painter.fillRect(box, background);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter.restore();
}
