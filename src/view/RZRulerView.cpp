/*
 * Paints a horizontal ruler that follows the document view's scroll position and zoom. Each paint
 * takes the geometry and the unit afresh, has labelStep() choose the spacing, and draws ticks from
 * just before the visible left edge to just past the right. Distances are kept in view
 * coordinates, and only the final tick position is converted to widget pixels.
 */
#include "view/RZRulerView.h"

#include "foundation/KWPreferencesManager.h"
#include "view/RZPDFDocDisplay.h"
#include "render/RZPDFViewGeometry.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr double pointsPerInch = 72;
constexpr double pointsPerMillimetre = 72 / 25.4;
} // namespace

RZRulerView::RZRulerView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(rulerThickness);
}

// Widens the unit's basic step by 2, 5, 10, 20 and so on until it fills the gap. For points at
// scale 0.25 and a gap of 48, 50 points take 12.5 pixels, 100 take 25 and 250 take 62.5, so 250 is
// returned with 5 ticks. A scale of zero or less keeps the basic step, and the bound on k ends the
// search at very small scales.
double RZRulerView::labelStep(int unit, double scale, double minimumGap, int *subdivisions)
{
    double step;
    int ticks;
    switch (unit) {
    case 1: step = pointsPerInch; ticks = 8; break;
    case 2: step = 10 * pointsPerMillimetre; ticks = 10; break;
    default: step = 50; ticks = 5; break;
    }
    // 1, 2, 5, 10, 20, 50 ... times the unit step.
    static const double factors[] = {1, 2, 5};
    double multiple = 1;
    for (int k = 1; scale > 0 && step * multiple * scale < minimumGap && k < 30; ++k)
        multiple = factors[k % 3] * std::pow(10.0, k / 3);
    step *= multiple;
    if (subdivisions)
        *subdivisions = ticks;
    return step;
}

void RZRulerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    // The pointer clears itself when the view is destroyed; the ruler then shows only its
    // background and base line.
    if (!m_view)
        return;
    const RZPDFViewGeometry geometry = m_view->geometry();
    const double scale = geometry.scale();
    const int unit = KWPreferencesManager::sharedManager()->measurementUnits();
    int subdivisions = 1;
    const double step = labelStep(unit, scale, 48, &subdivisions);
    const double unitPoints = unit == 1 ? pointsPerInch : unit == 2 ? pointsPerMillimetre : 1;
    const double originX = m_view->viewRectForPageNo(m_view->startingPageInView()).x();
    const QRectF visible = geometry.visibleViewRect();

    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    // Rounds down to a whole step, so zero falls on a labelled tick: 130 past the origin with step
    // 50 starts at 100, and 30 before it starts at -50.
    const double first = std::floor((visible.left() - originX) / step) * step;
    const double minorStep = step / subdivisions;
    for (double x = first; originX + x <= visible.right() + step; x += step) {
        for (int i = 0; i < subdivisions; ++i) {
            const double at = x + i * minorStep;
            const double px = geometry.viewToWidget(QPointF(originX + at, 0)).x();
            // Labelled ticks take nearly the full height. A middle tick of 6 exists only for an
            // even division, such as the fourth of 8; with 5 ticks all the minor ones are 3.
            const int length = i == 0 ? height() - 2 : (subdivisions % 2 == 0 && i == subdivisions / 2 ? 6 : 3);
            painter.drawLine(QPointF(px, height() - 1), QPointF(px, height() - 1 - length));
            // Rounding to two decimals hides floating-point residue from the conversion to the
            // unit.
            if (i == 0)
                painter.drawText(QPointF(px + 2, 10), QString::number(std::round(at / unitPoints * 100) / 100));
        }
    }
}
