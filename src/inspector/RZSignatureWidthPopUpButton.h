#pragma once

#include <QImage>
#include <QToolButton>

class QAction;
class QMenu;

// The signature sheet's line width: items 1 to 5 (each a picture of its
// line), the one in use ticked, the closed button showing the line of the
// width in use. The last width chosen is kept in the user defaults
// ("RZSignatureWidthPopUpButtonWidth"; 3 when absent or below 1). A stored
// width outside 1 to 5 is still drawn with, while item 1 carries the tick.
class RZSignatureWidthPopUpButton : public QToolButton {
    Q_OBJECT
public:
    static const QString WidthKey; // "RZSignatureWidthPopUpButtonWidth"

    explicit RZSignatureWidthPopUpButton(QWidget *parent = nullptr);

    // The ticked item (1 to 5) and the width in use.
    int strokeWidth() const { return m_strokeWidth; }
    double strokeWidthF() const { return m_strokeWidthF; }
    void setStrokeWidthF(double width);
    bool strokeWidthEnabled() const { return m_strokeWidthEnabled; }
    void setStrokeWidthEnabled(bool enabled);
    // Chooses the item of width 1 to 5 as a click on it does.
    void buttonClicked(int tag);
    QMenu *widthMenu() const { return m_menu; }
    QAction *itemWithTag(int tag) const;
    // A 36 x 14 picture of a line of width w x 1.5, made once per width.
    static QImage itemImageWithStrokeWidth(int width);

signals:
    // The width in use changed (or was set again).
    void changeWidth();

private:
    void setStrokeWidth(int width);
    void updateMenuItems();

    QMenu *m_menu = nullptr;
    int m_strokeWidth = 3;
    double m_strokeWidthF = 3;
    bool m_strokeWidthEnabled = true;
};
