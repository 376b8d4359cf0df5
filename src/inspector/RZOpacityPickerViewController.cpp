/*
 * Offers a row of opacity buttons, each drawn in the colour being inspected. The constructor
 * builds the buttons, takes the colour from the inspector, reads its opacity and marks the nearest
 * button. A click moves the mark, then reports the choice and dismisses the page.
 */
#include "inspector/RZOpacityPickerViewController.h"

#include "inspector/RZColorInspector.h"
#include "inspector/RZColorPicker.h"

#include <QHBoxLayout>
#include <QToolButton>

#include <cmath>

RZOpacityPickerViewController::RZOpacityPickerViewController(RZColorInspector *inspector, QWidget *parent)
    : RZColorPickerViewController(OpacityTag{}, QStringLiteral("opacity"), inspector, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(0);
    row->setContentsMargins(6, 6, 6, 6);
    for (int tag = 0; tag <= 100; tag += 20) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(RZColorPicker::SwatchSize, RZColorPicker::SwatchSize));
        button->setToolTip(QStringLiteral("%1%").arg(tag));
        button->setProperty("tag", tag);
        row->addWidget(button);
        m_opacityButtons.insert(tag, button);
        connect(button, &QToolButton::clicked, this, [this, tag] {
            // setSelectedOpacity draws only the new mark, so the old one has to be cleared first,
            // while m_selectedOpacity still names it.
            setButtonImage(m_selectedOpacity, false);
            setSelectedOpacity(tag);
            reportAndDismiss();
        });
    }
    if (inspector) {
        // The first valid colour wins, in this order; if none is valid, the opacity below becomes
        // 100.
        for (const QColor &c : {inspector->backgroundColor(), inspector->fillColor(), inspector->textColor(),
                                inspector->strokeColor()})
            if (c.isValid()) {
                m_inspectedColor = c;
                break;
            }
    }
    // Read before the alpha is reset to 1 below; afterwards the result would be 100 for every
    // colour.
    const int opacity = opacityForColor(m_inspectedColor);
    if (m_inspectedColor.isValid())
        m_inspectedColor.setAlphaF(1.0f);
    for (auto it = m_opacityButtons.cbegin(); it != m_opacityButtons.cend(); ++it)
        setButtonImage(it.key(), false);
    setSelectedOpacity(opacity);
}

int RZOpacityPickerViewController::opacityForColor(const QColor &color)
{
    if (!color.isValid())
        return 100;
    const int x = int(std::floor(color.alphaF() * 100.0));
    // With x = 50 the remainder is 10 and the result stays 40; x = 51 gives 60, and x = 95 gives
    // 100.
    return 20 * (x / 20) + (x % 20 > 10 ? 20 : 0);
}

void RZOpacityPickerViewController::setButtonImage(int tag, bool selected)
{
    QToolButton *button = m_opacityButtons.value(tag);
    if (!button)
        return;
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    // Tag 0, or no inspected colour, draws the swatch without a fill colour.
    button->setIcon(tag < 1 || !m_inspectedColor.isValid() ? palette.ovalWithFillColor({}, {}, 100, selected)
                                                          : palette.ovalWithFillColor(m_inspectedColor, {}, tag, selected));
}

void RZOpacityPickerViewController::setSelectedOpacity(int opacity)
{
    m_selectedOpacity = opacity;
    // A value without a button, such as 50, is still stored but marks nothing.
    if (m_opacityButtons.contains(opacity))
        setButtonImage(opacity, true);
}
