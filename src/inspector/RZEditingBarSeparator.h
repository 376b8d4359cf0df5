#pragma once

#include <QColor>
#include <QWidget>

// The thin engraved line between the editing bar's groups: a dark top
// pixel, a mid grey stroke and a light foot, drawn paler while the bar's
// window is not the one the user works in.
class RZEditingBarSeparator : public QWidget {
    Q_OBJECT
public:
    explicit RZEditingBarSeparator(QWidget *parent = nullptr);

    // Top, stroke and foot colours for a window that is or is not dimmed.
    static QColor topColor(bool dimmed);
    static QColor strokeColor(bool dimmed);
    static QColor footColor(bool dimmed);

protected:
    void paintEvent(QPaintEvent *event) override;
};
