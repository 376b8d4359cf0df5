/*
 * Paints a one-pixel vertical line down the middle of a five-pixel strip, asking at each paint
 * whether the window is dimmed and picking the three greys from that.
 */
#include "inspector/RZEditingBarSeparator.h"

#include "widgets/RZWindowDimming.h"

#include <QPainter>

RZEditingBarSeparator::RZEditingBarSeparator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("editingBarSeparator"));
    setFixedWidth(5);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    RZRepaintOnWindowChanges(this);
}

QColor RZEditingBarSeparator::topColor(bool dimmed)
{
    const int level = dimmed ? 163 : 113;
    return QColor(level, level, level);
}

QColor RZEditingBarSeparator::strokeColor(bool dimmed)
{
    const int level = dimmed ? 173 : 124;
    return QColor(level, level, level);
}

QColor RZEditingBarSeparator::footColor(bool dimmed)
{
    const int level = dimmed ? 231 : 204;
    return QColor(level, level, level);
}

void RZEditingBarSeparator::paintEvent(QPaintEvent *)
{
    const bool dimmed = RZIsWindowDimmed(this);
    const int h = height();
    QPainter painter(this);
    // Column 2 leaves two clear pixels on either side. At height 20 the stroke fills rows 1 to 18,
    // the top is row 0 and the foot row 19.
    painter.fillRect(2, 1, 1, h - 2, strokeColor(dimmed));
    painter.fillRect(2, 0, 1, 1, topColor(dimmed));
    painter.fillRect(2, h - 1, 1, 1, footColor(dimmed));
}
