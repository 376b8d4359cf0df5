/*
 * Paints a small page sketch from the values its setters hold: outlines for header band, body and
 * footer band, then filled bars, blue for the page number and light gray for other text. One large
 * page is drawn while numbering is off or the alignment is 0, 1 or 2, and a facing pair for 3 and
 * 4.
 */
#include "decorations/RZPageNumberingPreview.h"

#include <QPainter>

#include <array>

RZPageNumberingPreview::RZPageNumberingPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RZPageNumberingPreview"));
    // The coordinates below are fixed for this size and do not scale, so a smaller widget would
    // cut the sketch off.
    setMinimumSize(sizeHint());
}

void RZPageNumberingPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The rectangles are given y up from the view's bottom edge.
    const auto flip = [this](double x, double y, double w, double h) { return QRectF(x, height() - y - h, w, h); };
    const QColor numberColor(Qt::blue), textColor(Qt::lightGray), bodyColor(Qt::gray);
    auto page = [&](const QRectF &r) {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(r);
    };
    auto outline = [&](const QRectF &r) {
        painter.setPen(QPen(bodyColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
    };
    auto bar = [&](const QRectF &r, const QColor &c) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawRect(r);
    };
    const bool single = !m_enabled || m_alignment == 0 || m_alignment == 1 || m_alignment == 2;
    if (single) {
        page(flip(17, 19, 86, 112));
        outline(flip(25, 115, 70, 8));
        outline(flip(25, 43, 70, 64));
        outline(flip(25, 27, 70, 8));
        const double y = m_position == 0 ? 115 : 27;
        const double xs[] = {25, 52, 79};
        // The test also guards the index: with numbering off m_alignment may be 3 or 4, past the
        // three entries of xs.
        if (m_enabled)
            bar(flip(xs[m_alignment], y, 16, 8), numberColor);
        // Text gives way to the number where both want the same slot.
        if (m_left && !(m_enabled && m_alignment == 0))
            bar(flip(25, y, 16, 8), textColor);
        if (m_center && !(m_enabled && m_alignment == 1))
            bar(flip(52, y, 16, 8), textColor);
        if (m_right && !(m_enabled && m_alignment == 2))
            bar(flip(79, y, 16, 8), textColor);
        return;
    }
    if (m_alignment != 3 && m_alignment != 4)
        return;
    for (double x : {10.0, 68.0}) {
        page(flip(x, 47, 43, 56));
        outline(flip(x + 4, 95, 35, 4));
        outline(flip(x + 4, 59, 35, 32));
        outline(flip(x + 4, 51, 35, 4));
    }
    const double y = m_position == 0 ? 95 : 51;
    const bool outside = m_alignment == 3;
    // Named arrays: the lists a ?: chooses between lose their values before
    // the loop reads them.
    const std::array<double, 2> sides{14, 99}, middle{41, 72};
    for (double x : outside ? middle : sides)
        bar(flip(x, y, 8, 4), numberColor);
    if (m_left)
        for (double x : outside ? sides : middle)
            bar(flip(x, y, 8, 4), textColor);
    // Centered on each page: 28 + 3.5 is 31.5, the middle of 10 to 53. The pair has no slot for
    // m_right.
    if (m_center)
        for (double x : {28.0, 86.0})
            bar(flip(x, y, 7, 4), textColor);
}
