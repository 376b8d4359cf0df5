#include "inspector/RZPopUpButton.h"

#include "widgets/RZWindowDimming.h"

#include <QAction>
#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>

RZPopUpButton::RZPopUpButton(QWidget *parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    RZRepaintOnWindowChanges(this);
    // Room for the repeat area and, beside it, the part that opens the menu.
    setMinimumWidth(RepeatWidth + 14);
}

bool RZPopUpButton::inRepeatArea(const QPoint &point)
{
    return QRect(0, 0, RepeatWidth, RepeatHeight).contains(point);
}

void RZPopUpButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || event->position().x() > RepeatWidth || !repeatedItem()
        || !isEnabled())
        return QToolButton::mousePressEvent(event);
    m_tracking = true;
    m_mouseDownInside = inRepeatArea(event->position().toPoint());
    update();
}

void RZPopUpButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return QToolButton::mouseMoveEvent(event);
    const bool inside = inRepeatArea(event->position().toPoint());
    if (inside != m_mouseDownInside) {
        m_mouseDownInside = inside;
        update();
    }
}

void RZPopUpButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return QToolButton::mouseReleaseEvent(event);
    const bool perform = m_mouseDownInside && inRepeatArea(event->position().toPoint());
    m_tracking = false;
    m_mouseDownInside = false;
    update();
    // As the items of its menu, which stay enabled: the command itself
    // decides what it can do with the selection.
    if (perform)
        if (QPointer<QAction> item = repeatedItem()) {
            item->setEnabled(true);
            item->trigger();
        }
}

void RZPopUpButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (RZIsWindowDimmed(this))
        option.state &= ~QStyle::State_Enabled;
    // Pressed in the repeat area, the face sinks by a point.
    if (m_mouseDownInside) {
        option.state |= QStyle::State_Sunken;
        painter.translate(1, 1);
    }
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}
