/*
 * Draws a short text centred on a filled circle or rectangle. The circle is placed around the
 * painter's origin, so callers move the painter to the centre first, while the rectangle is drawn
 * where it is given. Painter state is saved and restored, so font, pen and antialiasing do not
 * leak to the caller.
 */
#include "render/RZViewBadges.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace rzview {

namespace {

QFont fontOrSystem(const QString &family, qreal size, bool bold)
{
    QFont font;
    // Without the wanted family the system's general font steps in; size and weight are applied to
    // either one.
    if (QFontDatabase::families().contains(family)) {
        font = QFont(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    }
    font.setPointSizeF(size);
    font.setBold(bold);
    return font;
}

} // namespace

QFont circleBadgeFont()
{
    return fontOrSystem(QStringLiteral("Gill Sans"), 16, false);
}

QFont rectBadgeFont()
{
    return fontOrSystem(QStringLiteral("Gill Sans"), 10, true);
}

void drawStringInFilledCircle(QPainter *painter, const QString &text, float diameter, const QColor &color,
                              const QColor &textColor)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), diameter / 2.0, diameter / 2.0);
    painter->fillPath(circle, color);
    const QFont font = circleBadgeFont();
    // With a text advance of 10 and an ascent of 16, drawing starts at (−5, 6).
    const QFontMetricsF metrics(font);
    painter->setFont(font);
    painter->setPen(textColor);
    // The baseline sits half the ascent below the centre, lifted by 2.
    painter->drawText(QPointF(-metrics.horizontalAdvance(text) / 2, metrics.ascent() / 2 - 2), text);
    painter->restore();
}

void drawStringInFilledRect(QPainter *painter, const QString &text, const QRectF &rect, const QColor &color,
                            const QColor &textColor, const QFont *font, float radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    if (radius > 0)
        shape.addRoundedRect(rect, radius, radius);
    else
        shape.addRect(rect);
    painter->fillPath(shape, color);
    // A null font means the application's default font, not the one set on the painter.
    const QFont used = font ? *font : QFont();
    const QFontMetricsF metrics(used);
    const qreal width = metrics.horizontalAdvance(text), height = metrics.height();
    painter->setFont(used);
    painter->setPen(textColor);
    // A text 20 wide in a rectangle 40 wide starts 10.25 from the left edge. Text larger than the
    // rectangle gets a negative offset and spills over, since nothing clips it.
    const QPointF topLeft(rect.x() + (rect.width() - width + 0.5) / 2, rect.y() + (rect.height() - height + 0.5) / 2);
    // drawText at a point expects the baseline, hence the ascent added to the top edge.
    painter->drawText(topLeft + QPointF(0, metrics.ascent()), text);
    painter->restore();
}

void drawStringInFilledRect(QPainter *painter, const QString &text, const QRectF &rect, const QColor &color,
                            const QColor &textColor)
{
    const QFont font = rectBadgeFont();
    // A radius of 0 selects square corners.
    drawStringInFilledRect(painter, text, rect, color, textColor, &font, 0);
}

} // namespace rzview
