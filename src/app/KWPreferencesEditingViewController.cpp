/*
 * Builds a form whose font, colour and name controls write to the preferences manager as soon as
 * they change and then report through didChange, so they need no apply step. Both fonts share one
 * font dialog, created on first use; m_fontTarget records which of them it is editing, and
 * changeFont reads it to choose the setting to store. After a font change both examples are
 * redrawn from the stored fonts, shrunk until their text fits the fixed label. Highlight colours
 * pass through changeCustomHighlightColor, which forces their opacity before storing them.
 */
#include "app/KWPreferencesEditingViewController.h"

#include "app/KWAppDelegate.h"
#include "widgets/KWColorWell.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"

#include <QFontDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// The examples' size in the pane: the text shrinks to fit, the field stays.
constexpr int kExampleWidth = 260;
constexpr int kExampleHeight = 44;
// Added to the measured text in each direction before comparing: in a 260 x 44 example the text
// itself may take up to 254 x 38.
constexpr qreal kMargin = 6;

} // namespace

KWPreferencesEditingViewController::KWPreferencesEditingViewController(KWPreferencesManager *preferences,
                                                                       QWidget *parent)
    : KWPreferencesViewController(preferences, parent)
{
    setObjectName(QStringLiteral("Editing"));
    setTitle(RZLocalizedString(QStringLiteral("PreferencesEditing")));
    auto *form = new QFormLayout(this);

    // Makes one font row and hands the new label back through the reference, which is how
    // m_fontExample and m_pageNumberingFontExample get set. The widgets are created without a
    // parent; form->addRow adopts them, because the form is already this pane's layout.
    const auto exampleRow = [this, form](const QString &labelKey, QLabel *&example, void (KWPreferencesEditingViewController::*select)()) {
        example = new QLabel;
        example->setFixedSize(kExampleWidth, kExampleHeight);
        example->setAlignment(Qt::AlignCenter);
        example->setFrameShape(QFrame::StyledPanel);
        auto *button = new QPushButton(RZLocalizedString(QStringLiteral("PreferencesSelectFont")));
        connect(button, &QPushButton::clicked, this, select);
        auto *row = new QHBoxLayout;
        row->addWidget(example);
        row->addWidget(button);
        form->addRow(RZLocalizedString(labelKey), row);
    };
    exampleRow(QStringLiteral("PreferencesDefaultFont"), m_fontExample, &KWPreferencesEditingViewController::selectFont);
    // Must be set before updateFontExample runs at the end of the constructor. With the initial 0
    // no text would fit, and both examples would shrink to 1 point.
    m_initialFontExampleHeight = kExampleHeight;
    exampleRow(QStringLiteral("PreferencesPageNumberingFont"), m_pageNumberingFontExample,
               &KWPreferencesEditingViewController::selectPageNumberingFont);

    m_pageNumberingColorWell = new KWColorWell;
    // The colour is loaded before the signal is connected, so showing the stored value is neither
    // saved again nor reported as a change.
    m_pageNumberingColorWell->setColor(preferences->pageNumberingColor());
    connect(m_pageNumberingColorWell, &KWColorWell::colorChanged, this, [this](const QColor &color) {
        // The constructor's parameter hides the preferences() method here, hence the explicit
        // this.
        this->preferences()->setPageNumberingColor(color);
        didChange(m_pageNumberingColorWell);
    });
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesPageNumberingColor")), m_pageNumberingColorWell);

    auto *wells = new QHBoxLayout;
    const QColor colors[3] = {preferences->customHighlightColor(), preferences->customHighlightColor2(),
                              preferences->customHighlightColor3()};
    // The position in m_highlightWells decides which setting a well belongs to: 0, 1 and 2 stand
    // for the first, second and third custom colour. Keep this order in step with the colors array
    // and with changeCustomHighlightColor.
    for (int i = 0; i < 3; ++i) {
        auto *well = new KWColorWell;
        // Opacity is fixed at HighlightAlpha, so the user is not offered a choice of it.
        well->setShowsAlpha(false);
        well->setColor(colors[i]);
        connect(well, &KWColorWell::colorChanged, this, [this, well] { changeCustomHighlightColor(well); });
        wells->addWidget(well);
        m_highlightWells[i] = well;
    }
    wells->addStretch();
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesHighlightColors")), wells);

    addChoice(form, QStringLiteral("PreferencesMeasurementUnits"), KWMeasurementUnitsKey,
              {{QStringLiteral("Points"), 0}, {QStringLiteral("Inches"), 1}, {QStringLiteral("Millimetres"), 2}});
    addNumber(form, QStringLiteral("PreferencesKeyboardIncrement"), KWKeyboardIncrementKey, 0.1, 144);
    addNumber(form, QStringLiteral("PreferencesGridlineEvery"), KWGridlineEveryKey, 1, 1000);
    addChoice(form, QStringLiteral("PreferencesLockImages"), KWLockImagesKey,
              {{QStringLiteral("PreferencesLockImagesNone"), 0},
               {QStringLiteral("PreferencesLockImagesLarge"), 1},
               {QStringLiteral("PreferencesLockImagesAll"), 2}});
    addCheckBox(form, QStringLiteral("PreferencesAutoSwitchSelectionTool"), KWAutoSwitchSelectionToolKey);
    addCheckBox(form, QStringLiteral("PreferencesKeepToolsSelected"), KWKeepToolsSelectedKey);
    addCheckBox(form, QStringLiteral("PreferencesAddNameToAnnotations"), KWAddNameToAnnotationsKey);
    auto *name = new QLineEdit(preferences->name());
    // editingFinished also comes when the field merely loses focus, so an unchanged name is
    // dropped before anything is stored or reported.
    connect(name, &QLineEdit::editingFinished, this, [this, name] {
        if (name->text() == this->preferences()->name())
            return;
        this->preferences()->setName(name->text());
        didChange(name);
    });
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesName")), name);

    // Comes last because it needs both example labels and the recorded height.
    updateFontExample();
}

KWPreferencesEditingViewController::~KWPreferencesEditingViewController()
{
    // The dialog's parent is the window, not this pane, so it would outlive the pane unless
    // deleted here. If the window has already destroyed it, the QPointer is null and the delete
    // does nothing.
    delete m_fontPanel.data();
}

// Gives null for an index outside 0 to 2.
KWColorWell *KWPreferencesEditingViewController::highlightColorExample(int index) const
{
    return index >= 0 && index < 3 ? m_highlightWells[index] : nullptr;
}

// Null until one of the Select buttons, or the method behind it, has opened the dialog once.
QFontDialog *KWPreferencesEditingViewController::fontPanel() const
{
    return m_fontPanel.data();
}

// --- Fonts -------------------------------------------------------------------------

QString KWPreferencesEditingViewController::exampleText(const QFont &font)
{
    return QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF(), 0, 'f', 2);
}

qreal KWPreferencesEditingViewController::fittedExampleSize(const QFont &font, const QString &text, qreal width,
                                                            qreal height)
{
    QFont shown = font;
    // pointSizeF is -1 for a font whose size was set in pixels; 12 points is then the starting
    // size.
    qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    // Measures the text at the current size, on a copy of the font, so the caller's font keeps its
    // own size.
    const auto exceeds = [&] {
        shown.setPointSizeF(size);
        const QSizeF extent = QFontMetricsF(shown).size(Qt::TextSingleLine, text);
        return extent.width() + kMargin > width || extent.height() + kMargin > height;
    };
    // Steps down a whole point at a time and keeps any fraction: 14.5 becomes 13.5, then 12.5.
    // From 1.5 the max gives 1 instead of 0.5, and the loop ends there even if the text still does
    // not fit.
    while (size > 1 && exceeds())
        size = std::max<qreal>(1, size - 1);
    return size;
}

void KWPreferencesEditingViewController::showExample(QLabel *example, const QFont &font)
{
    const QString text = exampleText(font);
    QFont shown = font;
    // Only the drawn font is shrunk. The text was made from the unshrunk font, so a 72 point
    // choice still reads 72.00.
    shown.setPointSizeF(fittedExampleSize(font, text, example->width(), m_initialFontExampleHeight));
    example->setFont(shown);
    example->setText(text);
}

void KWPreferencesEditingViewController::updateFontExample()
{
    showExample(m_fontExample, preferences()->defaultFont());
    showExample(m_pageNumberingFontExample, preferences()->pageNumberingFont());
}

void KWPreferencesEditingViewController::selectFont()
{
    openFontPanel(FontTarget::Default);
}

void KWPreferencesEditingViewController::selectPageNumberingFont()
{
    openFontPanel(FontTarget::PageNumbering);
}

void KWPreferencesEditingViewController::openFontPanel(FontTarget target)
{
    // One dialog serves both fonts. It is built once and reused, so the signal is connected only
    // once and a choice is not handled twice.
    if (!m_fontPanel) {
        m_fontPanel = new QFontDialog(window());
        // Without OK and Cancel buttons each pick takes effect at once through currentFontChanged,
        // and there is nothing to confirm or undo.
        m_fontPanel->setOption(QFontDialog::NoButtons, true);
        connect(m_fontPanel, &QFontDialog::currentFontChanged, this, &KWPreferencesEditingViewController::changeFont);
    }
    // Set on each opening, so pressing the other Select button while the dialog is open redirects
    // it to that font.
    m_fontTarget = target;
    const QFont current = target == FontTarget::Default ? preferences()->defaultFont() : preferences()->pageNumberingFont();
    {
        // Setting the current font can emit currentFontChanged. Unblocked, changeFont would store
        // the font just read from the preferences and report a change the user never made.
        const QSignalBlocker quiet(m_fontPanel.data());
        m_fontPanel->setCurrentFont(current);
    }
    m_fontPanel->show();
    // The dialog may already be open behind another window, where show alone would not bring it
    // forward.
    m_fontPanel->raise();
}

void KWPreferencesEditingViewController::changeFont(const QFont &font)
{
    // The default font goes to the engine as well as to the preferences; the page-number font is
    // only stored. Both cases then redraw the examples from what was stored.
    if (m_fontTarget == FontTarget::Default) {
        preferences()->setDefaultFont(font);
        KWAppDelegate::handDefaultFontToEngine(font);
    } else {
        preferences()->setPageNumberingFont(font);
    }
    updateFontExample();
    didChange(m_fontPanel);
}

void KWPreferencesEditingViewController::hideEvent(QHideEvent *event)
{
    // The font dialog belongs to the pane: it goes when the pane does.
    if (m_fontPanel)
        m_fontPanel->close();
    // Closing only hides the dialog, as it is not set to delete itself on close, so the next
    // openFontPanel shows the same one again.
    KWPreferencesViewController::hideEvent(event);
}

// --- Highlight colours ------------------------------------------------------------

void KWPreferencesEditingViewController::changeCustomHighlightColor(KWColorWell *well)
{
    if (!well)
        return;
    QColor color = well->color();
    // An exact float comparison works here because QColor keeps alpha in 16 bits and 0.4 x 65535
    // is exactly 26214, which reads back as 0.4f. A colour that already has the right alpha is
    // therefore not set on the well again.
    if (float(color.alphaF()) != HighlightAlpha) {
        color.setAlphaF(HighlightAlpha);
        well->setColor(color); // and into its open dialog
    }
    // The well is recognised by its pointer, and the corrected colour is stored, not the one first
    // picked. A well that is not in the array matches no branch, so no colour is stored for it.
    if (well == m_highlightWells[0])
        preferences()->setCustomHighlightColor(color);
    else if (well == m_highlightWells[1])
        preferences()->setCustomHighlightColor2(color);
    else if (well == m_highlightWells[2])
        preferences()->setCustomHighlightColor3(color);
    didChange(well);
}
