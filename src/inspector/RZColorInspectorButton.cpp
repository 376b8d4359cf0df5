/*
 * Keeps four colours, stroke, fill, text and text background, and draws two of them as the
 * button's icon. They come from a single selected object or from defaults stored per palette
 * state, and selectionChanged and toolChanged decide which source applies and which colours are
 * hidden. A click opens the popover, whose choice returns through pickerChose and goes to the
 * selection directly or by way of the colour dialog. Neither route sets the button's own colours;
 * selectionChanged takes them up again from the selection or the reported action.
 */
#include "inspector/RZColorInspectorButton.h"

#include "foundation/RZLocalizedString.h"
#include "editing/RZPDFDocDisplayAttributes.h"
#include "inspector/RZColorPicker.h"
#include "inspector/RZColorPickerExtensions.h"
#include "inspector/RZColorPickerTabViewController.h"
#include "inspector/RZColorPickerViewController.h"
#include "inspector/RZHighlightPopUpButton.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QColorDialog>

// Written in place of a colour to mean none, so that choosing no colour can be stored like any
// other choice.
const QString RZColorInspectorButton::NilObject = QStringLiteral("nil");

namespace {

using Attribute = RZPDFImprint::Attribute;

const QStringList &colorKeys()
{
    static const QStringList keys{QStringLiteral("strokeColor"), QStringLiteral("fillColor"),
                                  QStringLiteral("textColor"), QStringLiteral("textBackgroundColor")};
    return keys;
}

// Opaque blue becomes "{0, 0, 1, 1}": red, green, blue and alpha from 0 to 1, with up to six
// significant digits. colorOf reads the stored form back.
QString colorValueString(const QColor &color)
{
    if (!color.isValid())
        return RZColorInspectorButton::NilObject;
    const QColor c = color.toRgb();
    return QStringLiteral("{%1, %2, %3, %4}")
        .arg(c.redF(), 0, 'g', 6)
        .arg(c.greenF(), 0, 'g', 6)
        .arg(c.blueF(), 0, 'g', 6)
        .arg(c.alphaF(), 0, 'g', 6);
}

// Accepts both forms in use here: a QColor, as actions may carry it, and the string kept in the
// defaults. An invalid result means none.
QColor colorOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QColor)
        return value.value<QColor>();
    if (value.toString() == RZColorInspectorButton::NilObject)
        return {};
    return rzcolorpicker::colorFromString(value.toString());
}

QColor withAlpha(QColor color, double alpha)
{
    // An invalid colour is returned as it came, so a change of opacity does not turn none into a
    // colour.
    if (color.isValid())
        color.setAlphaF(float(alpha));
    return color;
}

} // namespace

RZColorInspectorButton::RZColorInspectorButton(QWidget *parent) : RZEditingBarStyleControl(parent)
{
    setObjectName(QStringLiteral("colorInspectorButton"));
    setIconSize(QSize(RZColorPicker::SwatchSize, RZColorPicker::SwatchSize));
    setToolTip(RZLocalizedString(QStringLiteral("Colour")));
    // The defaults must be registered before the first colours are read from them, and the icon is
    // drawn from those colours.
    registerDefaults();
    setPropertyValues(defaultsForPaletteState(m_paletteState));
    updateButtonImage();
    connect(this, &QToolButton::clicked, this, &RZColorInspectorButton::showPopover);
}

RZColorInspectorButton::~RZColorInspectorButton()
{
    // The dialog belongs to the window and can outlive the button. Disconnecting it here ends the
    // calls to colorChanged before the button is taken apart.
    if (m_colorDialog)
        m_colorDialog->disconnect(this);
}

void RZColorInspectorButton::registerDefaults()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const QString black = colorValueString(QColor::fromRgbF(0, 0, 0, 1));
    const QString blue = colorValueString(QColor::fromRgbF(0, 0, 1, 1));
    QVariantMap values;
    // Enters black for each pairing of the given states and keys. State 10, for instance, gets a
    // stroke and a text colour, state 20 a text colour only; fill and text background get no entry
    // for any state.
    const auto add = [&](std::initializer_list<int> states, std::initializer_list<const char *> keys) {
        for (int state : states)
            for (const char *key : keys)
                values.insert(keyForPaletteState(state, QString::fromLatin1(key)), black);
    };
    add({3, 15, 16, 98, 99, 100, 101, 102, 103}, {"strokeColor"});
    add({10, 11, 12, 24, 25}, {"strokeColor", "textColor"});
    add({20, 21, 22}, {"textColor"});
    // State 5 keeps a separate stroke colour for each highlight tag. The suffixes, such as
    // "-5001", must match those built by keyForCurrentHighlightWithPaletteState, or these entries
    // would not be found.
    for (int tag : {5000, 5001, 5002})
        values.insert(keyForPaletteState(5, QStringLiteral("strokeColor"), QStringLiteral("-%1").arg(tag)), blue);
    defaults().registerDefaults(values);
}

QString RZColorInspectorButton::keyForCurrentHighlightWithPaletteState(int state) const
{
    // With tag 5001 selected in state 5 the suffix is "-5001". Other states, a lower tag or a
    // missing pop-up give an empty suffix, and the key then depends on state and colour name
    // alone.
    if (state == 5 && m_highlightPopUp) {
        const int tag = m_highlightPopUp->selectedTag();
        if (tag >= 5000)
            return QStringLiteral("-%1").arg(tag);
    }
    return {};
}

QVariantMap RZColorInspectorButton::defaultsForPaletteState(int state) const
{
    QVariantMap values;
    const QString suffix = keyForCurrentHighlightWithPaletteState(state);
    for (const QString &key : colorKeys()) {
        const QColor c = colorOf(defaults().objectForKey(keyForPaletteState(state, key, suffix)));
        // All four keys are present in the result, with none spelled out. setPropertyValues skips
        // missing keys, so leaving one out would keep the previous tool's colour on the button.
        values.insert(key, c.isValid() ? QVariant(c) : QVariant(NilObject));
    }
    return values;
}

void RZColorInspectorButton::setDefaultsForPaletteState(const QVariantMap &values, int state)
{
    const QString suffix = keyForCurrentHighlightWithPaletteState(state);
    // Keys other than the four colours are skipped, so a whole action map can be passed in. The
    // current highlight's suffix applies here too, so a colour set in state 5 is stored for the
    // selected tag.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (colorKeys().contains(it.key()))
            defaults().setObject(keyForPaletteState(state, it.key(), suffix), colorValueString(colorOf(it.value())));
}

void RZColorInspectorButton::setPropertyValues(const QVariantMap &values)
{
    // Only the colours named in the map change. An action holding just "strokeColor" leaves the
    // other three alone.
    if (values.contains(QStringLiteral("strokeColor")))
        m_strokeColor = colorOf(values.value(QStringLiteral("strokeColor")));
    if (values.contains(QStringLiteral("fillColor")))
        m_fillColor = colorOf(values.value(QStringLiteral("fillColor")));
    if (values.contains(QStringLiteral("textColor")))
        m_textColor = colorOf(values.value(QStringLiteral("textColor")));
    if (values.contains(QStringLiteral("textBackgroundColor")))
        m_backgroundColor = colorOf(values.value(QStringLiteral("textBackgroundColor")));
}

void RZColorInspectorButton::updateButtonImage()
{
    const RZColorPicker &palette = RZColorPicker::sharedColorPicker();
    QIcon icon;
    if (!m_strokeColorHidden)
        icon = palette.ovalWithFillColor(m_fillColor, m_strokeColor);
    // The second oval replaces the first unless the text colour is hidden and the stroke is shown.
    // The icon is therefore stroke around fill in that one case, and text colour around text
    // background in the others.
    if (!(m_textColorHidden && !m_strokeColorHidden))
        icon = palette.ovalWithFillColor(m_backgroundColor, m_textColor);
    setIcon(icon);
}

void RZColorInspectorButton::selectionChanged(const QVariantMap &userInfo)
{
    const QVariantList selection = userInfo.value(QStringLiteral("selection")).toList();
    // Stays null for none or several selected objects; those cases go to the branches below.
    const RZPDFImprintPtr single =
        selection.size() == 1 ? selection.first().value<RZPDFImprintPtr>() : RZPDFImprintPtr();
    if (single && docDisplay()) {
        const RZPDFImprint &object = *single;
        RZPDFDocDisplayAttributes &attributes = RZPDFDocDisplayAttributes::of(*docDisplay());
        setEnabled(object.kind() != RZPDFImprint::Kind::WidgetChoice);
        // Without a valid stroke the button keeps its former stroke colour, whereas the fill is
        // taken over even when it is none.
        const QColor stroke = attributes.selectedValue(Attribute::StrokeColor).value<QColor>();
        if (stroke.isValid())
            m_strokeColor = stroke;
        m_fillColor = attributes.selectedValue(Attribute::FillColor).value<QColor>();
        // Stamps and text objects count as text even if they do not answer the text colour; their
        // stroke is hidden either way.
        const bool textish = object.kind() == RZPDFImprint::Kind::AnnotationStamp
            || object.kind() == RZPDFImprint::Kind::Text || object.answers(Attribute::TextColor);
        const bool fills = object.answers(Attribute::FillColor);
        m_strokeColorHidden = textish;
        if (!textish && !fills)
            m_fillColorHidden = false;
        m_textColorBordered = object.kind() == RZPDFImprint::Kind::AnnotationFreeText
            || object.kind() == RZPDFImprint::Kind::WidgetText;
        const bool text = object.answers(Attribute::TextColor);
        m_textColor = text ? attributes.selectedValue(Attribute::TextColor).value<QColor>() : QColor();
        m_textColorHidden = !text;
        const bool background = object.answers(Attribute::TextBackgroundColor);
        m_backgroundColor =
            background ? attributes.selectedValue(Attribute::TextBackgroundColor).value<QColor>() : QColor();
        // The earlier result is kept in the condition, so a choice field stays disabled whatever
        // it answers. Otherwise only a text-like object with no text, background or fill colour
        // disables the button, such as a stamp answering none of the three.
        setEnabled(isEnabled() && (background || text || fills || !textish));
    } else if (userInfo.contains(QStringLiteral("action"))) {
        // A colour chosen with none or several objects selected becomes the
        // tool's default.
        const QVariantMap action = userInfo.value(QStringLiteral("action")).toMap();
        setDefaultsForPaletteState(action, m_paletteState);
        setPropertyValues(action);
        emit styleChanged();
    } else {
        // No single object and no action: the button goes back to the colours of the current tool.
        setPropertyValues(defaultsForPaletteState(m_paletteState));
        setEnabled(m_paletteState != 13 && m_paletteState != 14);
        // Exactly one of stroke and text is shown. Tool state 2 with palette state 10 makes t
        // false, which shows the text colour; palette state 99 makes it true, which shows the
        // stroke.
        const bool t = !((m_toolState == 2 && m_paletteState != 99) || (m_toolState == 4 && m_paletteState == 10));
        m_strokeColorHidden = !t;
        m_textColorHidden = t;
    }
    updateButtonImage();
}

void RZColorInspectorButton::toolChanged(int toolState, int paletteState)
{
    // Tool state 0 with a palette state other than 5 is not taken over: the button keeps the
    // previous tool and its colours. The lines below therefore read the members, not the
    // arguments.
    if (toolState != 0 || paletteState == 5) {
        m_toolState = toolState;
        m_paletteState = paletteState;
        setPropertyValues(defaultsForPaletteState(paletteState));
    }
    setEnabled(m_paletteState != 13 && m_paletteState != 14);
    // With objects selected, the stroke and border flags keep the values selectionChanged gave
    // them; only an empty selection lets the tool decide.
    bool c = m_strokeColorHidden, d = m_textColorBordered;
    if (!docDisplay() || docDisplay()->selection().selection().empty()) {
        c = m_toolState == 2 && m_paletteState != 99;
        d = (m_toolState == 2 && (m_paletteState == 24 || m_paletteState == 25))
            || (m_toolState == 4 && m_paletteState == 10);
    }
    m_strokeColorHidden = c;
    m_textColorBordered = d;
    m_textColorHidden = !c;
    m_fillColorHidden = m_paletteState == 5;
    updateButtonImage();
    emit styleChanged();
}

void RZColorInspectorButton::showPopover()
{
    auto *popover = new RZColorPickerTabViewController(this, this);
    popover->popUpBelow(this);
}

void RZColorInspectorButton::setColorOfSelection(int attribute, const QColor &color)
{
    // An invalid colour is passed on as an empty variant, meaning none. Without a view nothing
    // happens.
    if (RZPDFDocDisplay *view = docDisplay())
        RZPDFDocDisplayAttributes::of(*view).setValueOfSelection(Attribute(attribute),
                                                                 color.isValid() ? QVariant(color) : QVariant());
}

void RZColorInspectorButton::pickerChose(RZColorPickerViewController &picker)
{
    const QVariant chosen = picker.selectedColor();
    const double alpha = picker.selectedAlpha();
    const QString identifier = picker.identifier();
    // Stops a dialog still open from an earlier choice: colorChanged ignores mode 0, so its
    // colours have no effect until openColorDialog sets a mode again.
    m_colorPanelTrackingMode = 0;
    const bool custom = chosen.toString() == RZColorPicker::CustomColor;
    const QColor c = withAlpha(chosen.value<QColor>(), alpha);
    if (identifier == QLatin1String("opacity")) {
        // The colours are copied first, because setting one on the selection can lead back to
        // selectionChanged and overwrite the members midway. Each valid colour keeps its hue and
        // takes the new alpha; with a black stroke and no fill, only the stroke is written.
        const QColor stroke = m_strokeColor, fill = m_fillColor, text = m_textColor, back = m_backgroundColor;
        if (stroke.isValid())
            setColorOfSelection(int(Attribute::StrokeColor), withAlpha(stroke, alpha));
        if (fill.isValid())
            setColorOfSelection(int(Attribute::FillColor), withAlpha(fill, alpha));
        if (text.isValid())
            setColorOfSelection(int(Attribute::TextColor), withAlpha(text, alpha));
        if (back.isValid())
            setColorOfSelection(int(Attribute::TextBackgroundColor), withAlpha(back, alpha));
        return;
    }
    struct Target {
        int mode;
        Attribute attribute;
        QColor current;
    };
    // Each mode number is the index of the same attribute in the table of colorChanged, so the two
    // must be changed together. The fill picker means the text background while a text colour is
    // shown, and the fill otherwise. An unknown identifier changes nothing.
    Target target{};
    if (identifier == QLatin1String("textColor"))
        target = {4, Attribute::TextColor, m_textColor};
    else if (identifier == QLatin1String("strokeColor"))
        target = {2, Attribute::StrokeColor, m_strokeColor};
    else if (identifier == QLatin1String("fillColor") && m_textColorHidden)
        target = {1, Attribute::FillColor, m_fillColor};
    else if (identifier == QLatin1String("fillColor"))
        target = {3, Attribute::TextBackgroundColor, m_backgroundColor};
    else
        return;
    if (custom)
        openColorDialog(target.mode, target.current);
    else
        setColorOfSelection(int(target.attribute), c);
}

void RZColorInspectorButton::openColorDialog(int trackingMode, const QColor &current)
{
    m_colorPanelTrackingMode = trackingMode;
    // Made once and then reused. It has no OK or Cancel button, so each colour picked in it is
    // applied at once through colorChanged.
    if (!m_colorDialog) {
        m_colorDialog = new QColorDialog(window());
        m_colorDialog->setOption(QColorDialog::ShowAlphaChannel);
        m_colorDialog->setOption(QColorDialog::NoButtons);
        connect(m_colorDialog, &QColorDialog::currentColorChanged, this, &RZColorInspectorButton::colorChanged);
    }
    // Loading the starting colour would otherwise emit currentColorChanged, and merely opening the
    // dialog could recolour the selection. None starts as black.
    const QSignalBlocker quiet(m_colorDialog);
    m_colorDialog->setCurrentColor(current.isValid() ? current : QColor(Qt::black));
    m_colorDialog->show();
    m_colorDialog->raise();
    m_colorDialog->activateWindow();
}

void RZColorInspectorButton::colorChanged(const QColor &color)
{
    // A hidden dialog has no say over the selection, even if its colour changes.
    if (!m_colorDialog || !m_colorDialog->isVisible())
        return;
    // Indexed by the tracking mode, 1 to 4. The entry at 0 only fills the place of the idle mode,
    // which the range test below keeps out along with numbers past the end.
    static const Attribute byMode[] = {Attribute::StrokeColor, Attribute::FillColor, Attribute::StrokeColor,
                                       Attribute::TextBackgroundColor, Attribute::TextColor};
    if (m_colorPanelTrackingMode > 0 && m_colorPanelTrackingMode <= 4)
        setColorOfSelection(int(byMode[m_colorPanelTrackingMode]), color);
}
