/*
 * Filters the mouse events of its cells and turns left-button ones into tracking calls, so the
 * buttons' own click handling does not see them. A press starts tracking the cell under the
 * pointer, a drag hands tracking from cell to cell, and the release ends it and chooses the cell.
 * The shared state is m_downCell: one cell at most is tracked at a time, and it is null off the
 * cells, after a release and once a menu has opened.
 */
#include "widgets/RZMatrix.h"

#include "widgets/RZFunctionButtonCell.h"

#include <QHBoxLayout>
#include <QMouseEvent>

RZMatrix::RZMatrix(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void RZMatrix::addCell(RZFunctionButtonCell *cell)
{
    cell->setParent(this);
    layout()->addWidget(cell);
    m_cells.append(cell);
    cell->installEventFilter(this);
    if (auto *menuCell = qobject_cast<RZFunctionButtonMenuCell *>(cell))
        // The menu takes the mouse: its release never reaches the palette.
        connect(menuCell, &RZFunctionButtonMenuCell::menuOpened, this, [this] { m_downCell = nullptr; });
}

RZFunctionButtonCell *RZMatrix::cellWithTag(int tag) const
{
    for (RZFunctionButtonCell *cell : m_cells)
        if (cell->tag() == tag)
            return cell;
    return nullptr;
}

bool RZMatrix::isLocked() const
{
    for (const RZFunctionButtonCell *cell : m_cells)
        if (cell->isLocked())
            return true;
    return false;
}

RZFunctionButtonCell *RZMatrix::cellAt(const QPoint &point) const
{
    for (RZFunctionButtonCell *cell : m_cells)
        if (cell->isVisible() && cell->geometry().contains(point))
            return cell;
    return nullptr;
}

bool RZMatrix::eventFilter(QObject *watched, QEvent *event)
{
    auto *cell = qobject_cast<RZFunctionButtonCell *>(watched);
    if (!cell || !m_cells.contains(cell))
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove
        && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The pressed cell keeps the mouse until the release, wherever it goes.
    const QPoint point = cell->mapTo(this, mouse->position().toPoint());
    switch (type) {
    case QEvent::MouseButtonPress:
        // Presses of other buttons are swallowed too, so they don't push the cell down.
        if (mouse->button() != Qt::LeftButton)
            return true;
        mouseDown(point, 1);
        return true;
    case QEvent::MouseButtonDblClick:
        // The second press of a double click comes only as this event.
        if (mouse->button() == Qt::LeftButton) {
            mouseDown(point, 2);
            if (m_downCell)
                m_downCell->doubleClicked();
        }
        return true;
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton))
            return false; // hovering: the button's own look
        mouseDragged(point);
        return true;
    default:
        if (mouse->button() == Qt::LeftButton)
            mouseUp(point);
        return true;
    }
}

void RZMatrix::mouseDown(const QPoint &point, int clickCount)
{
    // A cell still tracked from an earlier press is let go first, so it doesn't stay drawn
    // pressed.
    if (m_downCell)
        m_downCell->stopTracking(false);
    m_downCell = cellAt(point);
    if (m_downCell)
        m_downCell->startTracking(clickCount);
    m_lastLocation = point;
}

void RZMatrix::mouseDragged(const QPoint &point)
{
    RZFunctionButtonCell *cell = cellAt(point);
    if (cell != m_downCell) {
        if (m_downCell)
            m_downCell->stopTracking(false);
        // A cell slid onto counts as a single click: leaving a double-clicked tool and coming back
        // drops its count from 2 to 1, and the release then chooses it as one click would.
        if (cell)
            cell->startTracking(1);
        m_downCell = cell;
    }
    m_lastLocation = point;
}

void RZMatrix::mouseUp(const QPoint &point)
{
    // The release may land on another cell than the last move did, so tracking first catches up
    // with the final point.
    mouseDragged(point);
    QPointer<RZFunctionButtonCell> chosen = m_downCell;
    // Cleared before choose emits its signal, so a slot sees no tracked cell.
    m_downCell = nullptr;
    if (!chosen)
        return;
    chosen->stopTracking(true);
    chosen->choose();
}
