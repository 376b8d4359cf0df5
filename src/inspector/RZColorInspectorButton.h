#pragma once

#include "inspector/RZColorInspector.h"
#include "inspector/RZEditingBarStyleControl.h"

#include <QColor>
#include <QPointer>
#include <QVariantMap>

class QColorDialog;
class RZHighlightPopUpButton;

// The editing bar's colour button: shows the stroke and fill (or text and
// text background) colours of the single selected object, else the
// defaults of the current tool, and opens the colour popover. A colour
// chosen with one object selected changes that object; with none or
// several it also becomes the tool's default ("<state>-<key>", in the
// highlighter's state with the markup kind's suffix "-5000" to "-5002").
// Defaults are stored as "{r, g, b, a}" strings, or "nil" for no colour;
// a stored value that does not read as a colour means no colour.
class RZColorInspectorButton : public RZEditingBarStyleControl, public RZColorInspector {
    Q_OBJECT
public:
    explicit RZColorInspectorButton(QWidget *parent = nullptr);
    ~RZColorInspectorButton() override;

    static const QString NilObject; // "nil"
    // The built-in defaults, once.
    static void registerDefaults();
    // The four colour keys of a state ("nil" for none) from the defaults.
    QVariantMap defaultsForPaletteState(int state) const;
    void setDefaultsForPaletteState(const QVariantMap &values, int state);
    QString keyForCurrentHighlightWithPaletteState(int state) const;
    void setHighlightPopUp(RZHighlightPopUpButton *popup) { m_highlightPopUp = popup; }

    QColor fillColor() const override { return m_fillColor; }
    QColor strokeColor() const override { return m_strokeColor; }
    QColor backgroundColor() const override { return m_backgroundColor; }
    QColor textColor() const override { return m_textColor; }
    bool isStrokeColorHidden() const override { return m_strokeColorHidden; }
    bool isFillColorHidden() const override { return m_fillColorHidden; }
    bool isTextColorBordered() const override { return m_textColorBordered; }
    bool isTextColorHidden() const override { return m_textColorHidden; }
    bool isOpacityHidden() const override { return false; }
    void pickerChose(RZColorPickerViewController &picker) override;

    // Opens the colour popover under the button.
    void showPopover();
    // Sets the colours from a value dictionary ("nil": none; absent keys
    // leave theirs).
    void setPropertyValues(const QVariantMap &values);

protected:
    void refresh() override { updateButtonImage(); }
    void selectionChanged(const QVariantMap &userInfo) override;
    void toolChanged(int toolState, int paletteState) override;

private:
    void updateButtonImage();
    void setColorOfSelection(int attribute, const QColor &color);
    void openColorDialog(int trackingMode, const QColor &current);
    void colorChanged(const QColor &color);

    QColor m_strokeColor = Qt::black;
    QColor m_fillColor;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor;
    bool m_strokeColorHidden = false;
    bool m_fillColorHidden = false;
    bool m_textColorBordered = false;
    bool m_textColorHidden = false;
    int m_colorPanelTrackingMode = 0;
    QPointer<RZHighlightPopUpButton> m_highlightPopUp;
    QPointer<QColorDialog> m_colorDialog;
};
