#pragma once

#include <QTableView>

class QMimeData;

// The library panel's table of icons. One cell, not only one row, is
// selected: the proofreader marks stand three to a row and each cell is an
// entry of its own, the only one highlighted. A double click whose two
// clicks fall on the same cell runs the source's insert. Dragging a cell
// carries what the source writes for it; drops ask the source. Never takes
// the keyboard focus (its panel never becomes the active window).
class RZLibraryTable : public QTableView {
    Q_OBJECT
public:
    // The panel behind the table.
    class Source {
    public:
        virtual ~Source() = default;
        // The table's action on a double click of one cell.
        virtual void clickAction() = 0;
        // The drag data of an entry; null starts no drag.
        virtual QMimeData *dragData(int row, int column) = 0;
        // Whether a drop of the data between rows (at `row`, up to the row
        // count) would be taken, and taking it.
        virtual bool validateDrop(const QMimeData *mime) = 0;
        virtual bool acceptDrop(const QMimeData *mime, int row) = 0;
        // The look-up gesture over a cell (-1, -1 for none).
        virtual void lookUp(int row, int column) = 0;
    };

    explicit RZLibraryTable(Source &source, QWidget *parent = nullptr);

    // The selected cell; -1 when none.
    int selectedRowIndex() const { return m_selectedRow; }
    int selectedColumn() const { return m_selectedColumn; }
    void clearCellSelection();
    // The gap between rows a drop at `point` (in the viewport) falls into.
    int dropRowAt(const QPoint &point) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void cellPressed(QMouseEvent *event, int clickCount);

    Source &m_source;
    int m_selectedRow = -1;
    int m_selectedColumn = -1;
    // The gap a drag hovers over, drawn as a line; -1 when none.
    int m_dropRow = -1;
};
