#pragma once

#include <QToolButton>

// A tool button of the editing bar's palettes. Its tag is its palette state.
// It may allow a lock (the tool stays chosen after an object is made): a
// double click locks it, or any click when the preference
// "keepToolsSelected" is on; setting it off clears the lock. It may allow a
// second state (tag + 1000), turned on by a double click. Never takes the
// keyboard focus.
class RZFunctionButtonCell : public QToolButton {
    Q_OBJECT
public:
    RZFunctionButtonCell(int tag, bool allowsLock, bool allowsSecondState, QWidget *parent = nullptr);

    int tag() const { return m_tag; }
    bool allowsLock() const { return m_allowsLock; }
    bool allowsSecondState() const { return m_allowsSecondState; }
    bool isLocked() const { return m_locked; }
    bool isSecondStateActive() const { return m_secondState; }
    void setSecondStateActive(bool on);
    // On or off as the bar shows it; off clears the lock and second state.
    void setState(bool on);

signals:
    // A click chose the cell (after its lock and second state were set).
    void cellSelected(RZFunctionButtonCell *cell);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_tag;
    bool m_allowsLock;
    bool m_allowsSecondState;
    bool m_locked = false;
    bool m_secondState = false;
};
