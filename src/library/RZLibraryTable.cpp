/*
 * Turns presses, drags and drops on a table of icons into calls on its Source, and keeps a
 * selected cell of its own beside Qt's selection. Presses go through cellPressed, which sets that
 * cell; startDrag later reads it to ask for the drag data. Drag moves set m_dropRow, the gap
 * paintEvent draws as a line, and a leave or a drop resets it.
 */
#include "library/RZLibraryTable.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

RZLibraryTable::RZLibraryTable(Source &source, QWidget *parent) : QTableView(parent), m_source(source)
{
    setObjectName(QStringLiteral("libraryTable"));
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
}

void RZLibraryTable::clearCellSelection()
{
    m_selectedRow = -1;
    m_selectedColumn = -1;
    clearSelection();
    viewport()->update();
}

// Works on the cell left by the press before it, so a double click counts only when both clicks
// hit one cell. After a press on row 2, column 0, a second click on row 2, column 1 just moves the
// selection.
void RZLibraryTable::cellPressed(QMouseEvent *event, int clickCount)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !model() || index.row() >= model()->rowCount()) {
        m_selectedRow = -1;
        m_selectedColumn = -1;
        return;
    }
    // Compared before the assignment below, which would otherwise make the columns equal every
    // time.
    const bool columnChanged = index.column() != m_selectedColumn;
    m_selectedColumn = index.column();
    if (index.row() == m_selectedRow) {
        if (!columnChanged && clickCount == 2 && event->button() == Qt::LeftButton)
            m_source.clickAction();
    } else {
        m_selectedRow = index.row();
    }
}

void RZLibraryTable::mousePressEvent(QMouseEvent *event)
{
    cellPressed(event, 1);
    QTableView::mousePressEvent(event);
    // A press beside the cells also drops Qt's highlight, so that both selections agree.
    if (m_selectedRow < 0)
        clearSelection();
    viewport()->update();
}

void RZLibraryTable::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event.
    cellPressed(event, 2);
    // The base's press handler serves the second click too, so it selects the cell as the first
    // did, and Qt's doubleClicked signal is not sent.
    QTableView::mousePressEvent(event);
    viewport()->update();
}

void RZLibraryTable::contextMenuEvent(QContextMenuEvent *event)
{
    // A press of the pointer comes through the viewport, in its coordinates.
    const QModelIndex index =
        event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : QModelIndex();
    m_source.lookUp(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : -1);
    event->accept();
}

void RZLibraryTable::startDrag(Qt::DropActions)
{
    if (m_selectedRow < 0 || m_selectedColumn < 0)
        return;
    QMimeData *mime = m_source.dragData(m_selectedRow, m_selectedColumn);
    if (!mime)
        return;
    // The drag takes ownership of the data, and Qt deletes the drag itself when it is done.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QModelIndex index = model()->index(m_selectedRow, m_selectedColumn);
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    if (!icon.isNull()) {
        drag->setPixmap(QPixmap::fromImage(icon));
        drag->setHotSpot(QPoint(icon.width() / 2, icon.height() / 2));
    }
    // Move is offered because the drop handlers here answer with a move; other targets get a copy
    // by default.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

// The upper half of a row means the gap above it, the lower half the gap below. With row 1 at 40
// and 40 high, y 59 gives 1 and y 60 gives 2. A point below the last row gives the row count,
// which is 0 in an empty table.
int RZLibraryTable::dropRowAt(const QPoint &point) const
{
    const int rows = model() ? model()->rowCount() : 0;
    const int row = rowAt(point.y());
    if (row < 0)
        return point.y() < 0 ? 0 : rows;
    const int top = rowViewportPosition(row);
    return point.y() < top + rowHeight(row) / 2 ? row : row + 1;
}

void RZLibraryTable::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_source.validateDrop(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RZLibraryTable::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_source.validateDrop(event->mimeData())) {
        m_dropRow = -1;
        event->ignore();
        return;
    }
    m_dropRow = dropRowAt(event->position().toPoint());
    viewport()->update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void RZLibraryTable::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropRow = -1;
    viewport()->update();
    event->accept();
}

void RZLibraryTable::dropEvent(QDropEvent *event)
{
    const int row = dropRowAt(event->position().toPoint());
    m_dropRow = -1;
    viewport()->update();
    // Validated again here, so acceptDrop sees only data that validateDrop took.
    if (m_source.validateDrop(event->mimeData()) && m_source.acceptDrop(event->mimeData(), row)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void RZLibraryTable::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (m_dropRow < 0 || !model())
        return;
    const int rows = model()->rowCount();
    // A gap equal to the row count has no row to stand on, so the line goes under the last one:
    // with three rows of 40, unscrolled, at 80 + 40 = 120. An empty table draws it at 0.
    const int y = m_dropRow < rows ? rowViewportPosition(m_dropRow)
                                   : (rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
