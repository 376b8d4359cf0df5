/*
 * A click opens the colour popover for this button, and pickerChose takes the choice: a plain
 * colour is set at once, a custom one opens a dialog whose changes are then followed. Both ways
 * end in setSimpleColorOfSelectionTo, which keeps the stored colour, the signal and the swatch in
 * step.
 */
#include "inspector/RZSimpleColorInspectorButton.h"

#include "foundation/RZLocalizedString.h"
#include "inspector/RZColorPicker.h"
#include "inspector/RZColorPickerTabViewController.h"
#include "inspector/RZColorPickerViewController.h"

#include <QColorDialog>

RZSimpleColorInspectorButton::RZSimpleColorInspectorButton(QWidget *parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("simpleColorButton"));
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(RZColorPicker::SwatchSize, RZColorPicker::SwatchSize));
    setToolTip(RZLocalizedString(QStringLiteral("Colour")));
    setIcon(RZColorPicker::sharedColorPicker().ovalWithFillColor(m_fillColor, {}));
    connect(this, &QToolButton::clicked, this, [this] {
        auto *popover = new RZColorPickerTabViewController(this, this);
        popover->popUpBelow(this);
    });
}

void RZSimpleColorInspectorButton::setSimpleColorOfSelectionTo(const QColor &color)
{
    m_fillColor = color;
    emit colorChanged(color);
    setIcon(RZColorPicker::sharedColorPicker().ovalWithFillColor(color, {}));
}

void RZSimpleColorInspectorButton::pickerChose(RZColorPickerViewController &picker)
{
    if (picker.identifier() != QLatin1String("fillColor"))
        return;
    const QVariant chosen = picker.selectedColor();
    if (chosen.toString() != RZColorPicker::CustomColor) {
        QColor c = chosen.value<QColor>();
        // An invalid colour means none and is passed on as it is, without an alpha.
        if (c.isValid())
            c.setAlphaF(float(picker.selectedAlpha()));
        setSimpleColorOfSelectionTo(c);
        return;
    }
    // Made at the first custom choice and reused later. The window owns it, and the QPointer
    // becomes null if the window deletes it.
    if (!m_colorDialog) {
        m_colorDialog = new QColorDialog(window());
        m_colorDialog->setOption(QColorDialog::NoButtons);
        // Only a shown dialog speaks for the button.
        connect(m_colorDialog, &QColorDialog::currentColorChanged, this, [this](const QColor &c) {
            if (m_colorDialog && m_colorDialog->isVisible())
                setSimpleColorOfSelectionTo(c);
        });
    }
    // Loading the present colour emits currentColorChanged. If the dialog is still open from an
    // earlier choice, the handler above would take that for a new pick.
    const QSignalBlocker quiet(m_colorDialog);
    m_colorDialog->setCurrentColor(m_fillColor.isValid() ? m_fillColor : QColor(Qt::black));
    m_colorDialog->show();
    m_colorDialog->raise();
}
