#pragma once

#include <QList>
#include <QWidget>

class RZFunctionButtonCell;

// A row of tool buttons (a palette of the editing bar), one on at a time.
class RZMatrix : public QWidget {
    Q_OBJECT
public:
    explicit RZMatrix(QWidget *parent = nullptr);

    void addCell(RZFunctionButtonCell *cell);
    const QList<RZFunctionButtonCell *> &cells() const { return m_cells; }
    // The first cell with the tag, or null.
    RZFunctionButtonCell *cellWithTag(int tag) const;
    // Whether any cell is locked.
    bool isLocked() const;

private:
    QList<RZFunctionButtonCell *> m_cells;
};
