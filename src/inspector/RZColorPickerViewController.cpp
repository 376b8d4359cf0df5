/*
 * Shows the shared palette as a grid of swatch buttons for one colour property and reports the one
 * clicked. The constructor reads the current colour from the inspector, finds its palette index
 * and rings that swatch. A click moves the ring, stores the entry as the selected colour, hands
 * the picker to the inspector through pickerChose and then asks to be dismissed. Button positions
 * in m_colorButtons equal palette indexes, and the last one stands for the custom colour.
 */
#include "inspector/RZColorPickerViewController.h"

#include "foundation/RZLocalizedString.h"
#include "inspector/RZColorInspector.h"
#include "inspector/RZColorPicker.h"
#include "widgets/RZVectorIcon.h"

#include <QConicalGradient>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace {

QToolButton *swatchButton(QWidget *parent, qsizetype tag)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(RZColorPicker::SwatchSize, RZColorPicker::SwatchSize));
    button->setProperty("tag", QVariant::fromValue(tag));
    return button;
}

// The "CustomColor" entry: a colour wheel, drawn at both scales.
QIcon customColorIcon()
{
    return RZVectorIcon(QSize(24, 24), [](QPainter &p) {
        QConicalGradient wheel(12, 12, 0);
        // The seventh stop takes hue 0 again through k % 6, so the wheel closes without a seam.
        for (int k = 0; k <= 6; ++k)
            wheel.setColorAt(k / 6.0, QColor::fromHsvF(float(k % 6) / 6.0f, 0.8f, 0.95f));
        p.setPen(QPen(QColor(90, 90, 90), 0.5));
        p.setBrush(wheel);
        p.drawEllipse(QRectF(4, 4, 16, 16));
    });
}

} // namespace

// Sets up the identity alone, without a grid; the constructor below delegates to it and then adds
// the swatches. The object name is what the popover's tab lookup compares.
RZColorPickerViewController::RZColorPickerViewController(OpacityTag, const QString &identifier,
                                                         RZColorInspector *inspector, QWidget *parent)
    : QWidget(parent), m_identifier(identifier), m_inspector(inspector)
{
    setObjectName(identifier);
}

RZColorPickerViewController::RZColorPickerViewController(const QString &identifier, RZColorInspector *inspector,
                                                         QWidget *parent)
    : RZColorPickerViewController(OpacityTag{}, identifier, inspector, parent)
{
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    QColor current;
    if (inspector) {
        if (identifier == QLatin1String("textColor")) {
            current = inspector->textColor();
        } else if (identifier == QLatin1String("strokeColor")) {
            current = inspector->strokeColor();
            m_strokedOval = true;
        } else if (identifier == QLatin1String("fillColor")) {
            // For an object with text, the fill tab edits the colour behind the text.
            current = inspector->isTextColorHidden() ? inspector->fillColor() : inspector->backgroundColor();
        }
    }
    const bool known = identifier == QLatin1String("textColor") || identifier == QLatin1String("strokeColor")
        || identifier == QLatin1String("fillColor");
    // An unknown identifier must not reach the lookup: its current colour is still invalid, which
    // would select the no-colour entry. For a known one, an invalid colour means just that.
    const qsizetype currentIndex = known ? palette.indexOfColor(current) : RZColorPicker::NotFound;

    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(6, 6, 6, 6);
    const qsizetype count = palette.countOfColors();
    int tailRow = 5;
    for (qsizetype i = 0; i < count; ++i) {
        QToolButton *button = swatchButton(this, i);
        m_colorButtons.append(button);
        // The first thirty entries stand in columns of five shades; the
        // rest follow in rows of six.
        int row, column;
        // Entry 7 stands in row 2 of column 1. Stopping at the no-colour entry keeps it out of the
        // columns when the palette is short.
        if (i < 30 && i < palette.noColorIndex()) {
            row = int(i % 5);
            column = int(i / 5);
        } else {
            // The tail counts from the end of the columns. With the no-colour entry at 36, entry
            // 30 gives 0 and starts row 5, and entry 36 gives 6 and starts row 6. Without a
            // no-colour entry nothing is subtracted, and all entries stand in rows of six from row
            // 5 down.
            const qsizetype k = i - std::min<qsizetype>(30, palette.noColorIndex() < 0 ? 0 : std::min<qsizetype>(30, palette.noColorIndex()));
            row = tailRow + int(k / 6);
            column = int(k % 6);
        }
        grid->addWidget(button, row, column);
        if (i < count - 1) {
            setImageForButton(i, false);
        } else {
            button->setIcon(customColorIcon());
            button->setToolTip(RZLocalizedString(QStringLiteral("Other Colour…")));
        }
        connect(button, &QToolButton::clicked, this, [this, i] { colorClicked(i); });
    }
    // Kept apart from the index, because the palette lookup ignores alpha and would lose it.
    m_selectedAlpha = current.isValid() ? current.alphaF() : 1.0;
    // Must follow the loop: the ring is drawn on an existing button, and before that colorButton
    // would return null.
    setSelectedColorIndex(currentIndex);
}

QToolButton *RZColorPickerViewController::colorButton(qsizetype index) const
{
    return index >= 0 && index < m_colorButtons.size() ? m_colorButtons.at(index) : nullptr;
}

void RZColorPickerViewController::setImageForButton(qsizetype index, bool selected)
{
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    // The last entry is left out, so the custom colour keeps its wheel and gets no ring.
    if (QToolButton *button = colorButton(index); button && index < palette.countOfColors() - 1)
        button->setIcon(m_strokedOval ? palette.strokedOvalAtIndex(index, selected)
                                      : palette.filledOvalAtIndex(index, selected));
}

// Does not take the ring off the previous swatch; colorClicked does that first. NotFound leaves
// the selected colour as it was. Otherwise it becomes a colour, an invalid QVariant for no colour,
// or the "CustomColor" string, which lets the inspector tell the three apart.
void RZColorPickerViewController::setSelectedColorIndex(qsizetype index)
{
    m_selectedColorIndex = index;
    if (index == RZColorPicker::NotFound)
        return;
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    if (index < palette.countOfColors() - 1)
        setImageForButton(index, true);
    m_selectedColor = palette.colorAtIndex(index);
}

void RZColorPickerViewController::colorClicked(qsizetype index)
{
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    // The old ring goes before the new one is drawn. In the other order, a click on the swatch
    // already selected would leave it without a ring.
    if (m_selectedColorIndex >= 0 && m_selectedColorIndex < palette.countOfColors() - 1)
        setImageForButton(m_selectedColorIndex, false);
    setSelectedColorIndex(index);
    reportAndDismiss();
}

void RZColorPickerViewController::reportAndDismiss()
{
    // The inspector is called at once, with the new selection already stored, and can read it from
    // the picker before the popover closes.
    if (m_inspector)
        m_inspector->pickerChose(*this);
    // Closed on the next turn, after the click has finished.
    QTimer::singleShot(0, this, [this] { emit dismissRequested(); });
}
