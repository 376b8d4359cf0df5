#pragma once

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class RZFunctionButtonCell;

// A row of tool buttons (a palette of the editing bar), one on at a time.
// It tracks the mouse for its cells: a press on one tool may slide over
// the others, the tool under the pointer shows pressed, and the release
// chooses it; a release off every tool chooses nothing.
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
    // The cell being tracked, between press and release.
    RZFunctionButtonCell *downCell() const { return m_downCell; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RZFunctionButtonCell *cellAt(const QPoint &point) const;
    void mouseDown(const QPoint &point, int clickCount);
    void mouseDragged(const QPoint &point);
    void mouseUp(const QPoint &point);

    QList<RZFunctionButtonCell *> m_cells;
    QPointer<RZFunctionButtonCell> m_downCell;
    QPoint m_lastLocation;
};
