#pragma once

#include <QFrame>
#include <QStringList>

class QPropertyAnimation;
class QTabWidget;
class RZColorInspector;
class RZColorPickerViewController;

// The colour popover: the pickers of the fill, stroke and text colours and
// of the opacity under tabs, only those that fit the colour button (no text
// colour tab for an object without text, no stroke colour tab for a text
// object without a border). The last tab shown is kept in the user default
// "colorPickerTabViewItemIndex" and comes back at the next opening (the
// first tab when it is not offered). Switching tabs resizes the popover
// to the new tab over a tenth of a second, its top edge staying put.
class RZColorPickerTabViewController : public QFrame {
    Q_OBJECT
public:
    static const QString TabIndexKey; // "colorPickerTabViewItemIndex"
    static constexpr int ResizeDurationMs = 100;

    explicit RZColorPickerTabViewController(RZColorInspector *inspector, QWidget *parent = nullptr);

    // The identifiers of the tabs offered, in order.
    QStringList tabIdentifiers() const;
    int selectedTabIndex() const;
    void setSelectedTabIndex(int index);
    RZColorPickerViewController *picker(const QString &identifier) const;
    // Opens as a popup under `anchor`.
    void popUpBelow(QWidget *anchor);

private:
    void fitShownTab();

    QTabWidget *m_tabs = nullptr;
    QPropertyAnimation *m_resize = nullptr;
};
