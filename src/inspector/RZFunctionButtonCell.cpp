#include "inspector/RZFunctionButtonCell.h"

#include "foundation/KWPreferencesManager.h"

#include <QMouseEvent>
#include <QPainter>

RZFunctionButtonCell::RZFunctionButtonCell(int tag, bool allowsLock, bool allowsSecondState, QWidget *parent)
    : QToolButton(parent), m_tag(tag), m_allowsLock(allowsLock), m_allowsSecondState(allowsSecondState)
{
    setObjectName(QStringLiteral("tool%1").arg(tag));
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setCheckable(true);
    setIconSize(QSize(24, 24));
    // A click chooses; the bar shows the state when the view confirms it.
    connect(this, &QToolButton::clicked, this, [this] {
        setChecked(!isChecked());
        emit cellSelected(this);
    });
}

void RZFunctionButtonCell::setSecondStateActive(bool on)
{
    m_secondState = m_allowsSecondState && on;
    update();
}

void RZFunctionButtonCell::setState(bool on)
{
    setChecked(on);
    if (!on) {
        m_locked = false;
        m_secondState = false;
    }
    update();
}

void RZFunctionButtonCell::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_allowsLock) {
        const KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
        m_locked = preferences && preferences->keepToolsSelected();
    }
    if (event->button() == Qt::LeftButton && m_allowsSecondState)
        m_secondState = false;
    QToolButton::mousePressEvent(event);
}

void RZFunctionButtonCell::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QToolButton::mouseDoubleClickEvent(event);
    if (m_allowsLock)
        m_locked = true;
    if (m_allowsSecondState)
        m_secondState = true;
    // The second press of a double click chooses the cell once more, now
    // locked or in its second state.
    QToolButton::mousePressEvent(event);
}

void RZFunctionButtonCell::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_locked && !m_secondState)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A locked tool carries a dot at its foot; the second state a corner mark.
    painter.setBrush(palette().highlight());
    if (m_locked)
        painter.drawEllipse(QPointF(width() / 2.0, height() - 3.5), 2, 2);
    if (m_secondState) {
        const QPointF corner(width() - 2, 2);
        painter.drawPolygon(QPolygonF{corner, corner + QPointF(-7, 0), corner + QPointF(0, 7)});
    }
}
