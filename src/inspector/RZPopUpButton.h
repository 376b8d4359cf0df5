#pragma once

#include <QToolButton>

class QAction;

// A pop-up button whose left part repeats its current choice: a press in
// the left 28 x 24 points followed by a release there performs the
// selected item once (sliding out before the release performs nothing);
// a press further right opens the menu. Never takes the keyboard focus.
class RZPopUpButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int RepeatWidth = 28;
    static constexpr int RepeatHeight = 24;

    explicit RZPopUpButton(QWidget *parent = nullptr);

    // The item the left part performs; none turns the repeat area off.
    virtual QAction *repeatedItem() const = 0;
    bool isMouseDownInside() const { return m_mouseDownInside; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static bool inRepeatArea(const QPoint &point);

    bool m_tracking = false;
    bool m_mouseDownInside = false;
};
