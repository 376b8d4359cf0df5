/*
 * Runs the dialog that gathers the settings for page numbers and for header or footer text. The
 * constructor builds the widgets, connects them and then calls windowDidLoad(), which fills the
 * members from the user defaults. From there on the members are the state: a widget's handler
 * stores the change, mostly through a setter that keeps related values within their limits, and
 * syncControls() writes the members back to the widgets. The three text fields have no such member
 * and are read directly. settingsDictionary() packs the result, and closeWindow(1) saves the
 * reusable choices before the dialog ends.
 */
#include "decorations/RZPageNumberingWindowController.h"

#include "decorations/RZPageNumberingPreview.h"
#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "model/edits/RZPDFHeaderFooterStamping.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Not localized, since the tokens become part of the template string, which is saved in the user
// defaults and must read the same under another language.
const QString pageToken = QStringLiteral("&[Page]");
const QString pagesToken = QStringLiteral("&[Pages]");

// Decodes as UTF-8 because some labels go beyond ASCII, such as the ellipsis in the font button's
// title.
QString localized(const char *text)
{
    return RZLocalizedString(QString::fromUtf8(text));
}

QSpinBox *spinBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    // The widest range any of the fields needs; the digits field narrows it at once, and
    // syncControls() sets the others to the current limits.
    box->setRange(0, 99999999);
    return box;
}

} // namespace

// Runs its body once per process, however many dialogs are made. It has to come before
// windowDidLoad(), which reads these keys without fallbacks of its own.
void RZPageNumberingWindowController::registerDefaults()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // These describe a footer (1) with the number on the left (0), in plain digits (0), counting
    // from 1 and shown on the first page too.
    platform::UserDefaults::standardUserDefaults().registerDefaults({
        {RZPageNumberPositionKey, 1},
        {RZPageNumberAlignementKey, 0},
        {RZPageNumberEnabledKey, true},
        {RZPageNumberFormatKey, 0},
        {RZPageNumberBatesPrefixKey, QString()},
        {RZPageNumberBatesDigitsKey, 6},
        {RZPageNumberStartingPageKey, 1},
        {RZPageNumberShowOnFirstPageKey, true},
        {RZPageNumberTemplateStringKey, pageToken},
        {RZPageSetupLeftMarginKey, 36},
        {RZPageSetupRightMarginKey, 36},
        {RZPageSetupTopMarginKey, 36},
        {RZPageSetupBottomMarginKey, 36},
        {RZPageSetupHeaderMarginKey, 18},
        {RZPageSetupFooterMarginKey, 18},
    });
}

RZPageNumberingWindowController::RZPageNumberingWindowController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RZPageNumberingWindowController"));
    setWindowTitle(localized("Header & Footer"));
    registerDefaults();

    auto *form = new QFormLayout;
    m_positionBox = new QComboBox(this);
    m_positionBox->setObjectName(QStringLiteral("positionBox"));
    // The index is the stored value: 0 is the header, 1 the footer. Reordering the entries would
    // change what saved settings mean.
    m_positionBox->addItems({localized("Header"), localized("Footer")});
    form->addRow(localized("Position:"), m_positionBox);
    m_enabledBox = new QCheckBox(localized("Page Number"), this);
    m_enabledBox->setObjectName(QStringLiteral("pageNumberBox"));
    form->addRow(QString(), m_enabledBox);
    m_alignmentBox = new QComboBox(this);
    m_alignmentBox->setObjectName(QStringLiteral("alignmentBox"));
    // The indexes are the values of m_alignment, which the preview, updateTextFields() and the
    // saved settings share, so new entries can only go at the end.
    m_alignmentBox->addItems({localized("Left"), localized("Center"), localized("Right"), localized("Outside"), localized("Inside")});
    form->addRow(localized("Alignment:"), m_alignmentBox);
    m_formatBox = new QComboBox(this);
    m_formatBox->setObjectName(QStringLiteral("formatBox"));
    // The index is m_format. Entry 5 is the one that shows the prefix and digits rows, and
    // updateStartingPageBounds() picks its limits by the same numbers.
    m_formatBox->addItems({QStringLiteral("1, 2, 3"), QStringLiteral("a, b, c"), QStringLiteral("A, B, C"),
                           QStringLiteral("i, ii, iii"), QStringLiteral("I, II, III"), localized("Bates Numbering")});
    form->addRow(localized("Format:"), m_formatBox);
    m_prefixField = new QLineEdit(this);
    m_prefixField->setObjectName(QStringLiteral("prefixField"));
    m_prefixLabel = new QLabel(localized("Prefix:"), this);
    form->addRow(m_prefixLabel, m_prefixField);
    m_digitsField = spinBox(this, "digitsField");
    // syncControls() caps the shown value at the same 32; the two have to change together.
    m_digitsField->setRange(0, 32);
    m_digitsLabel = new QLabel(localized("Digits:"), this);
    form->addRow(m_digitsLabel, m_digitsField);
    m_startField = spinBox(this, "startingPageField");
    form->addRow(localized("Starting Number:"), m_startField);
    m_firstPageBox = new QCheckBox(localized("Show on First Page"), this);
    m_firstPageBox->setObjectName(QStringLiteral("showOnFirstPageBox"));
    form->addRow(QString(), m_firstPageBox);
    m_template = new QComboBox(this);
    m_template->setObjectName(QStringLiteral("templateComboBox"));
    // Editable, so the entries are only suggestions; what counts is the text, kept in
    // m_templateString.
    m_template->setEditable(true);
    m_template->addItems({pageToken, QStringLiteral("Page &[Page]"), QStringLiteral("Page &[Page] of &[Pages]"),
                          QStringLiteral("&[Page] of &[Pages]")});
    auto *tokens = new QHBoxLayout;
    tokens->addWidget(m_template, 1);
    auto *pageButton = new QPushButton(localized("Page"), this);
    pageButton->setObjectName(QStringLiteral("insertPageNumberButton"));
    auto *pagesButton = new QPushButton(localized("Pages"), this);
    pagesButton->setObjectName(QStringLiteral("insertNumberOfPagesButton"));
    // The token buttons only insert into the template: the keys stay with
    // the text being typed there.
    for (QPushButton *token : {pageButton, pagesButton}) {
        token->setFocusPolicy(Qt::NoFocus);
        // Push buttons in a dialog are auto-default otherwise and could take the Return key, which
        // is meant for Insert.
        token->setAutoDefault(false);
        tokens->addWidget(token);
    }
    form->addRow(localized("Template:"), tokens);
    m_fromField = spinBox(this, "fromPageField");
    m_toField = spinBox(this, "toPageField");
    auto *range = new QHBoxLayout;
    range->addWidget(m_fromField);
    range->addWidget(new QLabel(localized("to"), this));
    range->addWidget(m_toField);
    form->addRow(localized("Pages:"), range);
    m_headerFooterLabel = new QLabel(this);
    m_headerFooterLabel->setObjectName(QStringLiteral("headerFooterLabel"));
    form->addRow(m_headerFooterLabel);
    m_leftLabel = new QLabel(localized("Left Text:"), this);
    m_leftLabel->setObjectName(QStringLiteral("leftLabel"));
    m_leftField = new QLineEdit(this);
    m_leftField->setObjectName(QStringLiteral("leftTextField"));
    form->addRow(m_leftLabel, m_leftField);
    m_centerLabel = new QLabel(localized("Center Text:"), this);
    m_centerField = new QLineEdit(this);
    m_centerField->setObjectName(QStringLiteral("centerTextField"));
    form->addRow(m_centerLabel, m_centerField);
    m_rightLabel = new QLabel(localized("Right Text:"), this);
    m_rightField = new QLineEdit(this);
    m_rightField->setObjectName(QStringLiteral("rightTextField"));
    form->addRow(m_rightLabel, m_rightField);
    auto *fontRow = new QHBoxLayout;
    m_fontExample = new QLabel(this);
    m_fontExample->setObjectName(QStringLiteral("fontExample"));
    m_fontExample->setAlignment(Qt::AlignCenter);
    // Keeps a long font name from widening the dialog; updateFontExample() shrinks its sample to
    // this width.
    m_fontExample->setFixedWidth(200);
    auto *fontButton = new QPushButton(localized("Font…"), this);
    fontButton->setObjectName(QStringLiteral("selectFontButton"));
    fontRow->addWidget(m_fontExample, 1);
    fontRow->addWidget(fontButton);
    form->addRow(localized("Font:"), fontRow);

    m_preview = new RZPageNumberingPreview(this);
    auto *top = new QHBoxLayout;
    top->addLayout(form, 1);
    top->addWidget(m_preview, 0, Qt::AlignTop);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(localized("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_insert = new QPushButton(localized("Insert"), this);
    m_insert->setObjectName(QStringLiteral("insertButton"));
    m_insert->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_insert);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Connected only now, so that filling the boxes above calls no handler. activated comes from
    // the user's choice alone, not from setCurrentIndex(), so syncControls() can set these three
    // boxes without starting their setters again.
    connect(m_positionBox, &QComboBox::activated, this, [this](int i) { setPosition(i); });
    connect(m_alignmentBox, &QComboBox::activated, this, [this](int i) { setAlignment(i); });
    connect(m_formatBox, &QComboBox::activated, this, [this](int i) { setFormat(i); });
    connect(m_enabledBox, &QCheckBox::toggled, this, [this](bool on) { setPageNumberingEnabled(on); });
    connect(m_firstPageBox, &QCheckBox::toggled, this, [this](bool on) { setShowOnFirstPage(on); });
    // textEdited is not sent for setText(), so the prefix written by syncControls() does not come
    // back here.
    connect(m_prefixField, &QLineEdit::textEdited, this, [this](const QString &t) { setPrefix(t); });
    // valueChanged is also sent when code sets the value or a new range moves it, hence the test
    // of m_syncing here and in the handlers below.
    connect(m_digitsField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setDigits(quint64(v));
    });
    connect(m_startField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setStartingPage(quint64(v));
    });
    connect(m_fromField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setFromPageNumber(quint64(v));
    });
    connect(m_toField, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_syncing)
            setToPageNumber(quint64(v));
    });
    // Stores the text without a sync, as the field already shows it.
    connect(m_template, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (!m_syncing)
            m_templateString = t;
    });
    connect(pageButton, &QPushButton::clicked, this, [this] { insertField(pageToken); });
    connect(pagesButton, &QPushButton::clicked, this, [this] { insertField(pagesToken); });
    for (QLineEdit *field : {m_leftField, m_centerField, m_rightField})
        connect(field, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    connect(fontButton, &QPushButton::clicked, this, [this] { selectFont(); });
    connect(cancel, &QPushButton::clicked, this, [this] { closeWindow(0); });
    connect(m_insert, &QPushButton::clicked, this, [this] { closeWindow(1); });

    // Comes last: it writes to the preview, the Insert button and all the fields, and may set off
    // the handlers connected above.
    windowDidLoad();
}

// Loads the members first and touches the widgets afterwards, because setFormat() ends in
// syncControls(), which shows all of them at once. The page range is not read here, as it belongs
// to the document and not to the defaults.
void RZPageNumberingWindowController::windowDidLoad()
{
    const platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
    m_position = int(d.integerForKey(RZPageNumberPositionKey));
    m_alignment = int(d.integerForKey(RZPageNumberAlignementKey));
    m_enabled = d.boolForKey(RZPageNumberEnabledKey);
    m_format = int(d.integerForKey(RZPageNumberFormatKey));
    m_prefix = d.stringForKey(RZPageNumberBatesPrefixKey);
    // Negative numbers are raised to 0 before the cast; -1 would otherwise turn into the largest
    // quint64.
    m_digits = quint64(std::max<qint64>(0, d.integerForKey(RZPageNumberBatesDigitsKey)));
    m_startingPage = quint64(std::max<qint64>(0, d.integerForKey(RZPageNumberStartingPageKey)));
    m_showOnFirstPage = d.boolForKey(RZPageNumberShowOnFirstPageKey);
    m_showBates = true;
    m_templateString = d.stringForKey(RZPageNumberTemplateStringKey);
    auto margin = [&d](const QString &key) { return quint64(std::max<qint64>(0, d.integerForKey(key))); };
    m_leftMargin = margin(RZPageSetupLeftMarginKey);
    m_rightMargin = margin(RZPageSetupRightMarginKey);
    m_topMargin = margin(RZPageSetupTopMarginKey);
    m_bottomMargin = margin(RZPageSetupBottomMarginKey);
    m_headerMargin = margin(RZPageSetupHeaderMarginKey);
    m_footerMargin = margin(RZPageSetupFooterMarginKey);
    m_preview->setPosition(m_position);
    m_preview->setPageNumberAlignment(m_alignment);
    m_preview->setPageNumberingEnabled(m_enabled);
    // Called even though m_format is set already: it derives m_showBates and the limits of the
    // starting number, and pulls a saved start into them. A saved 5000 with format 1 becomes 999.
    setFormat(m_format);
    updateTextFields();
    updateInsertButton();
    updateFontExample();
    syncControls();
}

// Writes the members to the widgets, never the other way round. Callers must have settled the
// members first, with m_from not above m_to and the starting number's limits matching the format.
void RZPageNumberingWindowController::syncControls()
{
    // While this is set, the handlers of the spin boxes and the template drop their signals. If
    // "from" goes from 2 to 7 while "to" shows 5, the new range alone moves that box to 7 and
    // would otherwise call setToPageNumber() in the middle of this pass.
    m_syncing = true;
    m_positionBox->setCurrentIndex(m_position == 0 ? 0 : 1);
    // A saved number outside the list still selects an entry: 9 shows the last one, index 4.
    m_alignmentBox->setCurrentIndex(std::clamp(m_alignment, 0, 4));
    m_formatBox->setCurrentIndex(std::clamp(m_format, 0, 5));
    // This handler does not test m_syncing. If the box changes here, setPageNumberingEnabled()
    // runs with the value m_enabled already has and syncs once more; that pass finds the box
    // right, so it goes no deeper.
    m_enabledBox->setChecked(m_enabled);
    m_firstPageBox->setChecked(m_showOnFirstPage);
    m_prefixField->setText(m_prefix);
    // Capped as quint64 before the cast, so that a huge saved number cannot overflow int.
    m_digitsField->setValue(int(std::min<quint64>(m_digits, 32)));
    // Range before value, here and below: a spin box cuts a value to the range it has at that
    // moment.
    m_startField->setRange(int(m_startingPageMin), int(m_startingPageMax));
    m_startField->setValue(int(m_startingPage));
    // Setting even the same text would move the cursor to the end and drop the selection while the
    // user works on the template.
    if (m_template->currentText() != m_templateString)
        m_template->setEditText(m_templateString);
    m_fromField->setRange(1, int(std::max<quint64>(m_pageCount, 1)));
    m_fromField->setValue(int(m_from));
    // Starts at m_from, so the box cannot offer a range that ends before it begins. The upper
    // limit is never below the lower one, even when the page count is.
    m_toField->setRange(int(m_from), int(std::max<quint64>(m_pageCount, m_from)));
    m_toField->setValue(int(m_to));
    m_prefixLabel->setVisible(m_showBates);
    m_prefixField->setVisible(m_showBates);
    m_digitsLabel->setVisible(m_showBates);
    m_digitsField->setVisible(m_showBates);
    m_headerFooterLabel->setText(m_position == 0 ? localized("Header Text") : localized("Footer Text"));
    m_syncing = false;
}

void RZPageNumberingWindowController::setPosition(int position)
{
    m_position = position;
    m_preview->setPosition(position);
    updateTextFields();
    syncControls();
}

// The Insert button needs no update: with numbering on it is enabled anyway, and with numbering
// off rightText() does not look at the alignment.
void RZPageNumberingWindowController::setAlignment(int alignment)
{
    m_alignment = alignment;
    updateTextFields();
    m_preview->setPageNumberAlignment(alignment);
    syncControls();
}

void RZPageNumberingWindowController::setFormat(int format)
{
    m_format = format;
    if (m_showBates != (format == 5))
        m_showBates = format == 5;
    // Before the sync, which copies the new limits into the starting number's spin box.
    updateStartingPageBounds();
    syncControls();
}

void RZPageNumberingWindowController::setPageNumberingEnabled(bool enabled)
{
    // Set before the calls below, since updateTextFields() and updateInsertButton() both read it.
    m_enabled = enabled;
    m_preview->setPageNumberingEnabled(enabled);
    updateTextFields();
    updateInsertButton();
    syncControls();
}

void RZPageNumberingWindowController::setPrefix(const QString &prefix)
{
    if (prefix == m_prefix)
        return;
    // Qt compares null and empty strings as equal, so a null gets this far only when it clears a
    // prefix that had text; it is then stored as empty, not null.
    m_prefix = prefix.isNull() ? QStringLiteral("") : prefix;
}

void RZPageNumberingWindowController::setDigits(quint64 digits)
{
    m_digits = digits;
    updateStartingPageBounds();
    syncControls();
}

void RZPageNumberingWindowController::setStartingPage(quint64 start)
{
    // Held to the format's limits: 0 stays 0 for plain numbers but becomes 1 for letters and Roman
    // numerals.
    m_startingPage = std::clamp(start, m_startingPageMin, m_startingPageMax);
    syncControls();
}

void RZPageNumberingWindowController::setShowOnFirstPage(bool show)
{
    m_showOnFirstPage = show;
}

void RZPageNumberingWindowController::setTemplateString(const QString &text)
{
    // The member goes first, because the text handler ignores what syncControls() puts into the
    // field.
    m_templateString = text;
    syncControls();
}

// Pushes the end of the range along when the start passes it: with 2 to 5, a start of 7 gives 7 to
// 7. The page count is not applied here; the spin box's range holds the user to it.
void RZPageNumberingWindowController::setFromPageNumber(quint64 from)
{
    m_from = from;
    m_to = std::max(m_to, from);
    syncControls();
}

void RZPageNumberingWindowController::setToPageNumber(quint64 to)
{
    // The inner max keeps the upper bound from falling below m_from, which std::clamp does not
    // allow. With m_from 5 and 3 pages the bounds are 5 and 5.
    m_to = std::clamp(to, m_from, std::max(m_pageCount, m_from));
    syncControls();
}

// Fits the page range to a new number of pages. A range that reached the old last page goes on
// reaching the last one, while an earlier end stays put: going from 10 to 20 pages, 3 to 10
// becomes 3 to 20, but 3 to 7 is kept. Going from 10 to 5 pages, both become 3 to 5.
void RZPageNumberingWindowController::setPageCount(quint64 count)
{
    if (count == m_pageCount)
        return;
    // Kept because the test on m_to below has to compare with the count before this change.
    const quint64 old = m_pageCount;
    m_pageCount = count;
    m_from = m_from < 2 ? 1 : std::min(m_from, count);
    m_to = m_to >= old ? count : std::min(m_to, count);
    m_to = std::max(m_to, m_from);
    syncControls();
}

// Chooses the limits by format and then moves the starting number into them. Going from plain
// numbers to letters turns 5000 into 999, and going back does not restore it.
void RZPageNumberingWindowController::updateStartingPageBounds()
{
    switch (m_format) {
    case 0:
    case 5:
        m_startingPageMin = 0;
        m_startingPageMax = 99999999;
        break;
    // Letters and Roman numerals have no zero, so counting starts at 1 in this case and the next.
    case 1:
    case 2:
        m_startingPageMin = 1;
        m_startingPageMax = 999;
        break;
    case 3:
    case 4:
        m_startingPageMin = 1;
        m_startingPageMax = 9999;
        break;
    // An unknown format keeps the limits of the one before.
    default:
        break;
    }
    m_startingPage = std::clamp(m_startingPage, m_startingPageMin, m_startingPageMax);
}

// Closes the text field whose place the page number takes: left for alignment 0, center for 1,
// right for 2 to 4. The field is only disabled, so its text is there again once the number moves
// elsewhere or is switched off.
void RZPageNumberingWindowController::updateTextFields()
{
    bool left = true, center = true, right = true;
    if (m_enabled) {
        if (m_alignment == 0)
            left = false;
        else if (m_alignment == 1)
            center = false;
        else if (m_alignment >= 2 && m_alignment <= 4)
            right = false;
    }
    m_leftField->setEnabled(left);
    m_centerField->setEnabled(center);
    m_rightField->setEnabled(right);
    m_leftLabel->setEnabled(left);
    m_centerLabel->setEnabled(center);
    m_rightLabel->setEnabled(right);
    m_leftLabel->setText(m_enabled && m_alignment == 3   ? localized("Outside Text:")
                         : m_enabled && m_alignment == 4 ? localized("Inside Text:")
                                                         : localized("Left Text:"));
}

// Something must be left to stamp: a page number or at least one text. Has to run after any change
// to m_enabled or to the three fields.
void RZPageNumberingWindowController::updateInsertButton()
{
    m_insert->setEnabled(m_enabled || !leftOtherText().isEmpty() || !centerText().isEmpty() || !rightText().isEmpty());
}

void RZPageNumberingWindowController::controlTextDidChange()
{
    updateInsertButton();
    m_preview->setHasLeftOtherText(!leftOtherText().isEmpty());
    m_preview->setHasCenterText(!centerText().isEmpty());
    m_preview->setHasRightText(!rightText().isEmpty());
}

QString RZPageNumberingWindowController::leftOtherText() const
{
    return m_leftField->text();
}

QString RZPageNumberingWindowController::centerText() const
{
    return m_centerField->text();
}

// Empty for alignments 3 and 4 with numbering on, where the right field is closed, although text
// typed earlier is still in it. Callers should ask here and not the field.
QString RZPageNumberingWindowController::rightText() const
{
    if (m_enabled && (m_alignment == 3 || m_alignment == 4))
        return QString();
    return m_rightField->text();
}

// Builds a snapshot, so later edits in the dialog do not reach a dictionary already handed out.
// Font and color come from the preferences manager at the moment of the call, as the dialog keeps
// no copy of them.
QVariantMap RZPageNumberingWindowController::settingsDictionary() const
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    RZHeaderFooterSettings s;
    s.position = m_position;
    s.alignment = m_alignment;
    s.format = m_format;
    s.batesPrefix = m_prefix;
    s.batesDigits = m_digits;
    s.startingPage = m_startingPage;
    s.fromPage = m_from;
    s.toPage = m_to;
    s.showOnFirstPage = m_showOnFirstPage;
    s.pageNumberEnabled = m_enabled;
    s.templateString = m_templateString;
    s.leftMargin = m_leftMargin;
    s.rightMargin = m_rightMargin;
    s.headerMargin = m_headerMargin;
    s.footerMargin = m_footerMargin;
    s.font = prefs->pageNumberingFont();
    s.color = prefs->pageNumberingColor();
    s.leftOtherText = leftOtherText();
    s.centerText = centerText();
    s.rightText = rightText();
    return s.dictionary();
}

// Puts a token in place of the selection, or at the cursor when nothing is selected. With
// "&[Page]" selected in "Page &[Page]", start is 5 and length 7, so the Pages button gives "Page
// &[Pages]" and leaves the cursor at 13.
void RZPageNumberingWindowController::insertField(const QString &token)
{
    QLineEdit *editor = m_template->lineEdit();
    QString text = m_templateString;
    int start = editor ? (editor->hasSelectedText() ? editor->selectionStart() : editor->cursorPosition()) : 0;
    const int length = editor && editor->hasSelectedText() ? int(editor->selectedText().size()) : 0;
    start = std::clamp(start, 0, int(text.size()));
    // A cursor at 0 with no selection counts as no chosen place, so the token is appended. A
    // selection that begins at 0 is still replaced where it stands.
    if (length == 0 && start == 0 && !text.isEmpty())
        start = int(text.size());
    text.replace(start, length, token);
    setTemplateString(text);
    // After setTemplateString(), since writing the field moves the cursor to its end; typing then
    // goes on right behind the token.
    if (editor)
        editor->setCursorPosition(start + int(token.size()));
}

// Code 1 saves the choices, other codes only end the dialog. Cancelled edits are not rolled back:
// the members keep them for as long as this object lives. The page range and the three texts are
// not saved in either case.
void RZPageNumberingWindowController::closeWindow(int code)
{
    if (code == 1) {
        platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
        d.setInteger(RZPageNumberPositionKey, m_position);
        d.setInteger(RZPageNumberAlignementKey, m_alignment);
        d.setBool(RZPageNumberEnabledKey, m_enabled);
        d.setInteger(RZPageNumberFormatKey, m_format);
        d.setObject(RZPageNumberBatesPrefixKey, m_prefix);
        d.setInteger(RZPageNumberBatesDigitsKey, qint64(m_digits));
        d.setInteger(RZPageNumberStartingPageKey, qint64(m_startingPage));
        d.setBool(RZPageNumberShowOnFirstPageKey, m_showOnFirstPage);
        d.setObject(RZPageNumberTemplateStringKey, m_templateString);
    }
    // Last, so the defaults are already written when the end of the dialog is reported with its
    // code.
    done(code);
}

void RZPageNumberingWindowController::updateFontExample()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    const QFont font = prefs->pageNumberingFont();
    m_fontExample->setText(QStringLiteral("%1 %2").arg(font.family()).arg(font.pointSizeF(), 0, 'f', 2));
    // Shrunk to fit the field; the text still names the font's own size.
    QFont shown = font;
    // Goes down a point at a time and stops at 4 or just below, so the size stays positive even
    // for a name that never fits. The 6 leaves some room at the edges.
    while (shown.pointSizeF() > 4 && QFontMetrics(shown).horizontalAdvance(m_fontExample->text()) + 6 > m_fontExample->width())
        shown.setPointSizeF(shown.pointSizeF() - 1);
    m_fontExample->setFont(shown);
    QPalette palette = m_fontExample->palette();
    palette.setColor(QPalette::WindowText, prefs->pageNumberingColor());
    m_fontExample->setPalette(palette);
}

// Asks for the font and then the color. Each goes to the preferences manager as soon as it is
// chosen, not on Insert, so cancelling the sheet afterwards does not bring the old ones back.
void RZPageNumberingWindowController::selectFont()
{
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, prefs->pageNumberingFont(), this);
    if (!ok)
        return;
    prefs->setPageNumberingFont(font);
    const QColor color = QColorDialog::getColor(prefs->pageNumberingColor(), this);
    // A cancelled color dialog returns an invalid color; the old color then stays, together with
    // the font just chosen.
    if (color.isValid())
        prefs->setPageNumberingColor(color);
    updateFontExample();
}
