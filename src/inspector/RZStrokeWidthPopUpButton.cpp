/*
 * Offers the whole widths 0 to 5 as items and a sheet for other values up to MaximumWidth. Both
 * lead to chooseWidth, which writes to the selected objects or to the default of the palette
 * state; refresh then reads the width back and showWidth displays it. Without a selection,
 * chooseWidth also adjusts the style default used by RZStrokeStylePopUpButton, so that the two
 * agree on whether there is a line.
 */
#include "inspector/RZStrokeWidthPopUpButton.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "inspector/RZStrokeStylePopUpButton.h"
#include "widgets/RZVectorIcon.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {

using Attribute = RZPDFImprint::Attribute;

const QString &widthKey()
{
    static const QString key = QStringLiteral("strokeWidth");
    return key;
}

// One past the last whole width. The limit of 5 in wholeWidth and in showWidth has to move along
// with it.
constexpr int CustomTag = 6;

QIcon widthIcon(double width)
{
    return RZVectorIcon(QSize(18, 14), [width](QPainter &p) {
        if (width <= 0)
            return;
        // Drawn at three quarters of the width: 4 gives 3, and anything from 15 up gives 11.25,
        // which still fits the height of 14.
        p.setPen(QPen(Qt::black, std::min(width, 15.0) * 1.5 / 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(1, 7), QPointF(17, 7));
    });
}

// True for exactly the widths that have an item of their own; 2.5 and 7 belong to the custom item.
bool wholeWidth(double width)
{
    return width >= 0 && width <= 5 && width == std::floor(width);
}

} // namespace

RZStrokeWidthPopUpButton::RZStrokeWidthPopUpButton(QWidget *parent) : RZEditingBarStyleControl(parent)
{
    setObjectName(QStringLiteral("strokeWidthPopup"));
    setToolTip(RZLocalizedString(QStringLiteral("Line Width")));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(18, 14));
    registerDefaults();
    m_menu = new QMenu(this);
    for (int tag = 0; tag <= CustomTag; ++tag) {
        QAction *item = m_menu->addAction(tag == CustomTag ? RZLocalizedTitle(QStringLiteral("Other…")) : QString::number(tag));
        item->setData(tag);
        item->setCheckable(true);
        if (tag < CustomTag) {
            item->setIcon(widthIcon(tag));
            connect(item, &QAction::triggered, this, [this, tag] { chooseWidth(float(tag)); });
        } else {
            connect(item, &QAction::triggered, this, &RZStrokeWidthPopUpButton::showCustomWidthSheet);
        }
    }
    setMenu(m_menu);
    refresh();
}

void RZStrokeWidthPopUpButton::registerDefaults()
{
    QVariantMap values;
    for (int state : {10, 15, 24, 25, 98, 99, 100, 101, 102, 103})
        values.insert(keyForPaletteState(state, widthKey()), 1.0);
    defaults().registerDefaults(values);
}

float RZStrokeWidthPopUpButton::defaultWidthForPaletteState(int state)
{
    const double width = defaults().doubleForKey(keyForPaletteState(state, widthKey()));
    // Tested before the clamp because std::clamp hands NaN back unchanged. A stored -3 reads as 0.
    return std::isfinite(width) ? float(std::clamp(width, 0.0, MaximumWidth)) : 1.0f;
}

void RZStrokeWidthPopUpButton::chooseWidth(float width)
{
    // A width out of range is refused, not clamped: nothing is written and no signal is sent.
    if (!std::isfinite(width) || width < 0 || width > MaximumWidth)
        return;
    RZPDFDocDisplay *view = docDisplay();
    if (view && hasSelection()) {
        RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*view);
        // A line for objects that had none starts solid; dashes are kept.
        if (width > 0 && attributes.selectedStrokeWidth() <= 0)
            attributes.setValueOfSelection(Attribute::Pattern, QVariantList());
        // Set after the pattern, since the test above needs the width the objects had before.
        attributes.setValueOfSelection(Attribute::StrokeWidth, width);
    } else {
        defaults().setObject(keyForPaletteState(m_paletteState, widthKey()), double(width));
        // The style default follows only when the width crosses zero. From 3 to 0 it becomes no
        // line, from 0 to 2 solid, and from 3 to 2 a dashed style stays dashed.
        const int style = RZStrokeStylePopUpButton::defaultStyleForPaletteState(m_paletteState);
        if (width <= 0)
            RZStrokeStylePopUpButton::setDefaultStyleForPaletteState(0, m_paletteState);
        else if (style == 0)
            RZStrokeStylePopUpButton::setDefaultStyleForPaletteState(1, m_paletteState);
    }
    refresh();
    emit styleChanged();
}

void RZStrokeWidthPopUpButton::showCustomWidthSheet()
{
    auto *sheet = new QDialog(window());
    sheet->setObjectName(QStringLiteral("customWidthSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(RZLocalizedString(QStringLiteral("Line Width")));
    auto *form = new QFormLayout(sheet);
    // A spin box is the text field and the stepper in one: it takes only
    // numbers within the bounds, so no stray text can remove a line.
    auto *field = new QDoubleSpinBox(sheet);
    field->setObjectName(QStringLiteral("customWidthField"));
    field->setRange(0, MaximumWidth);
    field->setDecimals(2);
    field->setSingleStep(0.5);
    // setValue clamps to the range and rounds to the decimals in force, so both are set before it.
    field->setValue(m_width);
    form->addRow(RZLocalizedTitle(QStringLiteral("Width:")), field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, sheet);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // open() below returns at once, so the answer is handled here. The sheet owns the field, which
    // still exists when accepted is sent, and with this button as context the connection ends if
    // the button goes first.
    connect(sheet, &QDialog::accepted, this, [this, field] { chooseWidth(float(field->value())); });
    sheet->open();
    field->selectAll();
    field->setFocus();
}

void RZStrokeWidthPopUpButton::showWidth(float width)
{
    m_width = width;
    setIcon(widthIcon(std::min<double>(width, 5)));
    setText(QString::number(std::trunc(width)));
    const bool whole = wholeWidth(width);
    for (QAction *item : m_menu->actions()) {
        const int tag = item->data().toInt();
        item->setChecked(whole ? tag == int(width) : tag == CustomTag);
        if (tag == CustomTag)
            item->setIcon(whole ? QIcon() : widthIcon(width));
    }
}

void RZStrokeWidthPopUpButton::refresh()
{
    if (RZPDFDocDisplay *view = docDisplay(); view && hasSelection())
        showWidth(RZPDFDocDisplayAttributes::of(*view).selectedStrokeWidth());
    else
        showWidth(defaultWidthForPaletteState(m_paletteState));
    setEnabled(lineStylesApply());
}
