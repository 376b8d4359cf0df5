#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps parts of a window from painting until released: a window's first
// frame then draws what the user waits for (the page) without them, and
// they follow in the next frame. The parts are laid out and take input as
// usual; only their paint events wait. A press of a key or a mouse button
// on a held part releases everything at once, so nothing is used unseen.
class RZPaintHold : public QObject {
    Q_OBJECT
public:
    explicit RZPaintHold(QObject *parent = nullptr);
    ~RZPaintHold() override;

    // Holds `root` and every widget in it now.
    void hold(QWidget *root);
    // Ends the hold (once): each held part is painted in the next frame.
    void release();
    bool isHolding() const { return !m_held.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QWidget>> m_held;
};
