#pragma once

#include "inspector/RZColorPickerViewController.h"

#include <QMap>

// The opacity page of the colour popover: buttons tagged 0, 20, ..., 100
// (percent; 0 shows the no-colour swatch), each showing the inspected
// colour at its opacity. The inspected colour is the first of the
// inspector's background, fill, text and stroke colours.
class RZOpacityPickerViewController : public RZColorPickerViewController {
    Q_OBJECT
public:
    explicit RZOpacityPickerViewController(RZColorInspector *inspector, QWidget *parent = nullptr);

    // floor(alpha x 100) rounded to a multiple of 20 (a remainder above 10
    // rounds up); 100 without a colour.
    static int opacityForColor(const QColor &color);

    double selectedAlpha() const override { return m_selectedOpacity / 100.0; }
    int selectedOpacity() const { return m_selectedOpacity; }
    void setSelectedOpacity(int opacity);
    QColor inspectedColor() const { return m_inspectedColor; }
    QToolButton *opacityButton(int percent) const { return m_opacityButtons.value(percent); }

private:
    void setButtonImage(int tag, bool selected);

    QMap<int, QToolButton *> m_opacityButtons;
    QColor m_inspectedColor;
    int m_selectedOpacity = 100;
};
