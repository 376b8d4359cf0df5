#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QToolButton;
class RZPDFDocDisplay;

// The buttons at the editing bar's right for what is selected: image
// commands for one picture under the select tool, attachment commands for
// selected file attachments, cropping under the select-rectangle tool.
// Each button is the main menu's own item, so it has its title, tip and
// enabling. They stand from right to left, the first command rightmost;
// those that do not fit go, in order, into a pull-down at the far right.
class RZEditingBarContextButtons : public QWidget {
    Q_OBJECT
public:
    explicit RZEditingBarContextButtons(QWidget *parent = nullptr);

    // The commands for the view's tool and selection, in order.
    static QStringList selectorsFor(const RZPDFDocDisplay &view);
    void refreshButtons(const RZPDFDocDisplay *view);
    // The commands shown as buttons (from the right) and those in the
    // pull-down, each in list order.
    QStringList shownSelectors() const;
    QStringList overflowSelectors() const;
    QToolButton *overflowButton() const { return m_overflow; }
    const QList<QToolButton *> &buttons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    QList<QAction *> m_actions;
    QList<QToolButton *> m_buttons;
    QToolButton *m_overflow = nullptr;
    int m_shown = 0;
};
