#pragma once

#include "inspector/RZColorInspector.h"

#include <QPointer>
#include <QToolButton>

class QColorDialog;

// A stand-alone fill colour button (the signature sheet's ink): opens the
// colour popover with only the fill page, shows the chosen colour as its
// swatch and reports every colour (invalid: none) with `colorChanged`.
// "CustomColor" opens the colour dialog, whose changes are reported while
// it is shown. Black at first.
class RZSimpleColorInspectorButton : public QToolButton, public RZColorInspector {
    Q_OBJECT
public:
    explicit RZSimpleColorInspectorButton(QWidget *parent = nullptr);

    void setSimpleColorOfSelectionTo(const QColor &color);

    QColor fillColor() const override { return m_fillColor; }
    QColor strokeColor() const override { return {}; }
    QColor backgroundColor() const override { return {}; }
    QColor textColor() const override { return {}; }
    bool isStrokeColorHidden() const override { return true; }
    bool isFillColorHidden() const override { return false; }
    bool isTextColorBordered() const override { return false; }
    bool isTextColorHidden() const override { return true; }
    bool isOpacityHidden() const override { return true; }
    void pickerChose(RZColorPickerViewController &picker) override;

signals:
    void colorChanged(const QColor &color);

private:
    QColor m_fillColor = Qt::black;
    QPointer<QColorDialog> m_colorDialog;
};
