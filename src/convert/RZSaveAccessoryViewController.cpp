/*
 * Adds format, filter, encryption and password controls to a save panel and applies the password
 * choice to the document's engine. makeSavePanel builds the controls, prepareSavePanel must then
 * fill them from the document, and the pop-up handlers keep them consistent, finishing with
 * enforceOwnerRights so that nothing stays enabled without owner rights. On saving, the panel's
 * accept() checks the fields through validateLocation, and its done() calls confirm, which sets or
 * removes the password before the document is written. The controls die with their view while the
 * chosen values stay in the controller, so methods test the control pointers for null.
 */
#include "convert/RZSaveAccessoryViewController.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentSaving.h"
#include "model/RZSaveFilter.h"
#include "platform/Alert.h"
#include "security/RZOwnerPasswordController.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {
// Characters Windows Latin 1 holds at 0x80-0x9F.
constexpr char16_t Windows1252Extras[] = {u'€', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰',
                                          u'Š', u'‹', u'Œ', u'Ž', u'‘', u'’', u'“', u'”', u'•',
                                          u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'ž', u'Ÿ'};

// Both texts serve as keys for the localised strings, so changing the English wording at a call
// also changes the key that is looked up.
platform::Error refusal(const char *description, const char *suggestion)
{
    return platform::Error(QStringLiteral("NSURLErrorDomain"), RZSaveAccessoryViewController::RefusedLocationCode,
                           {{platform::Error::LocalizedDescriptionKey, RZLocalizedString(QString::fromUtf8(description))},
                            {platform::Error::LocalizedRecoverySuggestionKey,
                             RZLocalizedString(QString::fromUtf8(suggestion))}});
}
} // namespace

// --- Panel ------------------------------------------------------------------------------------------

RZSavePanel::RZSavePanel(RZSaveAccessoryViewController *accessory, QWidget *parent)
    : QFileDialog(parent), m_accessory(accessory)
{
    setObjectName(QStringLiteral("RZSavePanel"));
    // The options live inside the dialog, which a native one cannot hold.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
}

RZSavePanel::~RZSavePanel() = default;

void RZSavePanel::accept()
{
    if (m_accessory) {
        // Checked before the dialog's own accept(), so bad password fields are reported before any
        // question about replacing a file. Returning without calling the base keeps the panel open
        // for another try.
        if (const std::optional<platform::Error> error = m_accessory->validateLocation()) {
            platform::Alert::fromError(*error).beginSheet(this, [](int) {});
            return;
        }
    }
    QFileDialog::accept();
}

void RZSavePanel::done(int result)
{
    // Reached once the name is final (an existing file's replacement
    // included), before the document writes.
    if (result == QDialog::Accepted && m_accessory) {
        platform::Error error;
        if (!m_accessory->confirm(&error)) {
            platform::Alert::fromError(error).beginSheet(this, [](int) {});
            return;
        }
    }
    QFileDialog::done(result);
}

// --- Accessory ------------------------------------------------------------------------------------------

RZSaveAccessoryViewController::RZSaveAccessoryViewController(RZPDFDocument &document)
    : QObject(&document), m_document(&document)
{
    setObjectName(QStringLiteral("RZSaveAccessoryViewController"));
}

RZSaveAccessoryViewController::~RZSaveAccessoryViewController()
{
    // The view is a child of the panel and not of this object, so one that is still up has to be
    // taken down here.
    if (m_view)
        delete m_view.data();
}

QFileDialog *RZSaveAccessoryViewController::makeSavePanel(QWidget *parent)
{
    auto *panel = new RZSavePanel(this, parent);
    // The view must exist before it can be placed: buildView makes it a child of the panel, and
    // the lines below give it a new last row across the whole grid. The filter pop-up is still
    // empty at this point; prepareSavePanel fills it.
    buildView(panel);
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(m_view, grid->rowCount(), 0, 1, grid->columnCount());
    else if (panel->layout())
        panel->layout()->addWidget(m_view);
    return panel;
}

void RZSaveAccessoryViewController::buildView(QWidget *parent)
{
    // An older view goes first. Its destroyed handler clears the control pointers, and only
    // afterwards do the new controls take those members over.
    if (m_view)
        delete m_view.data();
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("RZSaveAccessoryView"));
    m_view = view;
    auto *form = new QFormLayout(view);

    m_saveFormatTitle = new QLabel(RZLocalizedString(QStringLiteral("Format:")), view);
    m_saveFormatPopup = new QComboBox(view);
    m_saveFormatPopup->addItem(RZLocalizedString(QStringLiteral("PDF")), int(FormatPDF));
    m_saveFormatPopup->addItem(RZLocalizedString(QStringLiteral("TIFF (300 ppi)")), int(FormatTIFF300));
    m_saveFormatPopup->addItem(RZLocalizedString(QStringLiteral("TIFF (200 ppi)")), int(FormatTIFF200));
    m_saveFormatPopup->addItem(RZLocalizedString(QStringLiteral("TIFF (72 ppi)")), int(FormatTIFF72));
    // m_saveFormat carries the last choice over to a new panel. findData answers -1 for a value
    // not in the list, which max turns into entry 0, PDF.
    m_saveFormatPopup->setCurrentIndex(std::max(0, m_saveFormatPopup->findData(m_saveFormat)));
    form->addRow(m_saveFormatTitle, m_saveFormatPopup);

    m_quartzFilterTitle = new QLabel(RZLocalizedString(QStringLiteral("Filter:")), view);
    m_quartzFilterPopup = new QComboBox(view);
    form->addRow(m_quartzFilterTitle, m_quartzFilterPopup);

    m_encryptionTitle = new QLabel(RZLocalizedString(QStringLiteral("Encryption:")), view);
    m_encryptionPopup = new QComboBox(view);
    form->addRow(m_encryptionTitle, m_encryptionPopup);
    m_encryptionDetail = new QLabel(view);
    m_encryptionDetail->setWordWrap(true);
    form->addRow(QString(), m_encryptionDetail);

    m_securePasswordTitle = new QLabel(RZLocalizedString(QStringLiteral("Password:")), view);
    m_securePasswordField = new QLineEdit(view);
    rzSecurePasswordField(m_securePasswordField);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_securePasswordField);
    m_cautionIcon = new QLabel(QStringLiteral("⚠"), view);
    m_cautionIcon->setToolTip(RZLocalizedString(QStringLiteral("The Password and Verify fields do not match.")));
    // Starts hidden, since empty fields count as matching; the passwordVerifiedChanged connection
    // below shows and hides it from then on.
    m_cautionIcon->setVisible(false);
    passwordRow->addWidget(m_cautionIcon);
    form->addRow(m_securePasswordTitle, passwordRow);
    m_secureVerifyTitle = new QLabel(RZLocalizedString(QStringLiteral("Verify:")), view);
    m_secureVerifyField = new QLineEdit(view);
    rzSecurePasswordField(m_secureVerifyField);
    form->addRow(m_secureVerifyTitle, m_secureVerifyField);

    // The controls go with the view; the options stay.
    connect(view, &QObject::destroyed, this, [this, view] {
        // When a newer view has already taken over, the pointers belong to its controls and must
        // not be cleared by the old view's end.
        if (m_view && m_view != view)
            return;
        // These members are plain pointers into the view, so they are set to null as it goes; a
        // later call would otherwise reach deleted widgets.
        m_saveFormatTitle = m_quartzFilterTitle = m_encryptionTitle = m_securePasswordTitle = m_secureVerifyTitle =
            m_encryptionDetail = m_cautionIcon = nullptr;
        m_saveFormatPopup = m_quartzFilterPopup = m_encryptionPopup = nullptr;
        m_securePasswordField = m_secureVerifyField = nullptr;
    });
    // activated is sent only when the user picks an entry, so refilling a pop-up or setting its
    // index in code does not run these handlers.
    connect(m_saveFormatPopup, &QComboBox::activated, this, [this] { saveFormatDidChange(); });
    connect(m_quartzFilterPopup, &QComboBox::activated, this, [this] { quartzFilterDidChange(); });
    connect(m_encryptionPopup, &QComboBox::activated, this, [this] { encryptionDidChange(); });
    // textEdited is likewise sent for typing only. Filling in the stored password with setText
    // therefore does not count as an edit.
    connect(m_securePasswordField, &QLineEdit::textEdited, this, &RZSaveAccessoryViewController::passwordTextChanged);
    connect(m_secureVerifyField, &QLineEdit::textEdited, this, &RZSaveAccessoryViewController::passwordTextChanged);
    // With the view as context the connection ends together with the icon it updates.
    connect(this, &RZSaveAccessoryViewController::passwordVerifiedChanged, view, [this] {
        if (m_cautionIcon)
            m_cautionIcon->setVisible(!passwordVerified());
    });
    rebuildEncryptionItems();
}

// The panel's type filters (one per type the document writes) decide the
// saved type and its extension; the format pop-up picks the matching one. A
// panel without such filters gets the format's own.
void RZSaveAccessoryViewController::showFormatInPanel(QFileDialog *panel, bool pdf)
{
    // "*.tif" is also found inside "*.tiff", so a TIFF filter matches whichever of the two
    // patterns it lists.
    const QString pattern = pdf ? QStringLiteral("*.pdf") : QStringLiteral("*.tif");
    for (const QString &filter : panel->nameFilters()) {
        // The first matching filter is selected and the panel's list stays as it is; only a panel
        // with no match has its filters and default suffix replaced.
        if (filter.contains(pattern)) {
            panel->selectNameFilter(filter);
            return;
        }
    }
    panel->setNameFilter(pdf ? RZLocalizedString(QStringLiteral("PDF (*.pdf)"))
                             : RZLocalizedString(QStringLiteral("TIFF (*.tiff *.tif)")));
    panel->setDefaultSuffix(pdf ? QStringLiteral("pdf") : QStringLiteral("tiff"));
}

// Call this once the panel has been made and before it is shown. The return value is true in every
// case, with or without a panel.
bool RZSaveAccessoryViewController::prepareSavePanel(QFileDialog *panel)
{
    // Stored first because saveFormatDidChange, called below, works on m_savePanel.
    m_savePanel = panel;
    configureQuartzFilterPopup();
    configureEncryptionOptions();
    if (panel) {
        const bool pdf = saveFormat() == FormatPDF;
        showFormatInPanel(panel, pdf);
        // The configure calls above set up the controls as for a PDF. When the remembered format
        // is a TIFF, this call disables the encryption and password controls again.
        if (!pdf)
            saveFormatDidChange();
    }
    return true;
}

// --- Values --------------------------------------------------------------------------------------------------

int RZSaveAccessoryViewController::saveFormat() const
{
    // The pop-up decides while it exists; after the view has gone, the choice remembered by
    // saveFormatDidChange answers instead.
    return m_saveFormatPopup ? m_saveFormatPopup->currentData().toInt() : m_saveFormat;
}

QString RZSaveAccessoryViewController::quartzFilterPath() const
{
    // A disabled pop-up yields no filter even if one is still selected in it, so a filter ruled
    // out by encryption or by missing owner rights is not applied.
    if (!m_quartzFilterPopup || !m_quartzFilterPopup->isEnabled() || saveFormat() != FormatPDF)
        return QString();
    return m_quartzFilterPopup->currentData().toString();
}

bool RZSaveAccessoryViewController::passwordVerified() const
{
    // An empty password counts as verified whatever the second field holds. "abc" with an empty
    // Verify field fails; an empty password with "abc" beside it passes.
    if (!m_securePasswordField || m_securePasswordField->text().isEmpty())
        return true;
    return m_secureVerifyField && m_securePasswordField->text() == m_secureVerifyField->text();
}

bool RZSaveAccessoryViewController::encryptionVerificationFails() const
{
    // Text in a disabled field is not going to be used, so it cannot fail the check.
    return m_securePasswordField && m_securePasswordField->isEnabled()
           && !convertibleToWindows1252(m_securePasswordField->text());
}

bool RZSaveAccessoryViewController::convertibleToWindows1252(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // ASCII and 0xA0-0xFF have the same numbers in Windows Latin 1 and Unicode, so é (U+00E9)
        // passes here. The euro sign (U+20AC) passes only through the table, Ω (U+03A9) fails, and
        // so does anything outside the basic plane, because its surrogates are in neither range
        // nor table.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (std::find(std::begin(Windows1252Extras), std::end(Windows1252Extras), u) == std::end(Windows1252Extras))
            return false;
    }
    return true;
}

QString RZSaveAccessoryViewController::encryptionDescription(int type)
{
    switch (type) {
    case KWPDFEncryptionRC4_40: return RZLocalizedString(QStringLiteral("40-bit RC-4: opens in the oldest readers, weak"));
    case KWPDFEncryptionAES128: return RZLocalizedString(QStringLiteral("128-bit AES: opens in most readers"));
    case KWPDFEncryptionAES256: return RZLocalizedString(QStringLiteral("256-bit AES: opens in current readers"));
    case KWPDFEncryptionRC4_128: return RZLocalizedString(QStringLiteral("128-bit RC-4: opens in older readers"));
    case KWPDFEncryptionAES256R6: return RZLocalizedString(QStringLiteral("256-bit AES r6: opens in current readers"));
    // None and Other have no description, which leaves the detail label blank.
    default: return QString();
    }
}

QList<int> RZSaveAccessoryViewController::encryptionItems() const
{
    // None, 40-bit RC-4 and 128-bit AES are always offered. 128-bit RC-4, AES r6 and Other appear
    // only when they are the present setting, so a document can keep them but not switch to them.
    // With r6 set, the list is None, 40-bit RC-4, 128-bit AES and 256-bit AES r6: r6 stands in for
    // plain 256-bit AES.
    const int setting = int(m_encryptionTypeSetting);
    QList<int> items{KWPDFEncryptionNone, KWPDFEncryptionRC4_40, KWPDFEncryptionAES128};
    if (setting != KWPDFEncryptionAES256R6)
        items.append(KWPDFEncryptionAES256);
    if (setting == KWPDFEncryptionRC4_128)
        items.append(KWPDFEncryptionRC4_128);
    if (setting == KWPDFEncryptionAES256R6)
        items.append(KWPDFEncryptionAES256R6);
    if (setting == KWPDFEncryptionOther)
        items.append(KWPDFEncryptionOther);
    return items;
}

void RZSaveAccessoryViewController::rebuildEncryptionItems()
{
    if (!m_encryptionPopup)
        return;
    // The table holds the untranslated titles; translation happens at each rebuild, so the
    // language is not fixed by the first call.
    static const QHash<int, const char *> titles{
        {KWPDFEncryptionNone, "None"},           {KWPDFEncryptionRC4_40, "40-bit RC-4"},
        {KWPDFEncryptionAES128, "128-bit AES"},  {KWPDFEncryptionAES256, "256-bit AES"},
        {KWPDFEncryptionRC4_128, "128-bit RC-4"}, {KWPDFEncryptionAES256R6, "256-bit AES r6"},
        {KWPDFEncryptionOther, "Other"}};
    // clear() and the first addItem change the current index, and listeners would see those
    // passing states without the blocker.
    QSignalBlocker block(m_encryptionPopup);
    m_encryptionPopup->clear();
    for (int type : encryptionItems())
        m_encryptionPopup->addItem(RZLocalizedString(QString::fromLatin1(titles.value(type))), type);
    // The setting is normally in the list just built; if it is not, findData gives -1 and the
    // pop-up shows the first entry, None.
    m_encryptionPopup->setCurrentIndex(std::max(0, m_encryptionPopup->findData(int(m_encryptionTypeSetting))));
    if (m_encryptionDetail)
        m_encryptionDetail->setText(encryptionDescription(int(m_encryptionTypeSetting)));
}

// --- Enabling ---------------------------------------------------------------------------------------------

void RZSaveAccessoryViewController::setPasswordControlsEnabled(bool on)
{
    // The casts give labels and line edits one common type for the list. Entries are null once the
    // view has gone.
    for (QWidget *w : {static_cast<QWidget *>(m_securePasswordTitle), static_cast<QWidget *>(m_securePasswordField),
                       static_cast<QWidget *>(m_secureVerifyTitle), static_cast<QWidget *>(m_secureVerifyField)})
        if (w)
            w->setEnabled(on);
}

void RZSaveAccessoryViewController::setEncryptionPopupEnabled(bool on)
{
    if (m_encryptionPopup)
        m_encryptionPopup->setEnabled(on);
    if (m_encryptionTitle)
        m_encryptionTitle->setEnabled(on);
}

void RZSaveAccessoryViewController::setFilterControlsEnabled(bool on)
{
    if (m_quartzFilterPopup)
        m_quartzFilterPopup->setEnabled(on);
    if (m_quartzFilterTitle)
        m_quartzFilterTitle->setEnabled(on);
}

void RZSaveAccessoryViewController::emptyPasswordFields()
{
    if (m_securePasswordField)
        m_securePasswordField->clear();
    if (m_secureVerifyField)
        m_secureVerifyField->clear();
    // clear() does not send textEdited, so the caution icon has to be told here that the fields
    // match again.
    emit passwordVerifiedChanged();
}

// This method only disables controls and never enables one. It therefore has to run after the code
// that enables them by format, filter or type; run earlier, it would be overridden.
void RZSaveAccessoryViewController::enforceOwnerRights()
{
    const RZPDFDocument::EnginePtr engine = m_document ? m_document->pdfDocument() : nullptr;
    if (!engine)
        return;
    // The document has an owner password but was opened without it: encryption, password and
    // filter are all locked and the fields emptied.
    if (engine->hasOwner() && !engine->isOwner()) {
        // Without owner rights nothing that protects the document moves.
        setEncryptionPopupEnabled(false);
        setPasswordControlsEnabled(false);
        emptyPasswordFields();
        setFilterControlsEnabled(false);
    } else if (engine->encryptedNoPassword()) {
        // The type of an owner-only file stays; its owner may add an open
        // password.
        setEncryptionPopupEnabled(false);
        // The pop-up is locked for owner and reader alike in this branch; only the password fields
        // depend on being the owner.
        if (!engine->isOwner()) {
            setPasswordControlsEnabled(false);
            emptyPasswordFields();
        }
    }
}

// --- Preparation ---------------------------------------------------------------------------------------------

void RZSaveAccessoryViewController::configureQuartzFilterPopup()
{
    if (!m_quartzFilterPopup)
        return;
    // Refilling passes through several current entries, which must not be announced as changes.
    QSignalBlocker block(m_quartzFilterPopup);
    m_quartzFilterPopup->clear();
    // This entry carries an empty path, the mark by which quartzFilterDidChange recognises that no
    // filter is chosen.
    m_quartzFilterPopup->addItem(RZLocalizedString(QStringLiteral("None")), QString());
    // The separator takes index 1, so the filters begin at index 2. Code that needs a filter
    // should read the entry's data rather than count positions.
    m_quartzFilterPopup->insertSeparator(1);
    for (const RZSaveFilter &filter : RZSaveFilter::available())
        m_quartzFilterPopup->addItem(filter.displayName, filter.path);
    m_quartzFilterPopup->setCurrentIndex(0);
    const RZPDFDocument::EnginePtr engine = m_document ? m_document->pdfDocument() : nullptr;
    // Without an engine the filter stays disabled; with one it needs either no owner password or
    // the owner's rights.
    setFilterControlsEnabled(engine && (!engine->hasOwner() || engine->isOwner()));
    const bool pdf = saveFormat() == FormatPDF;
    m_quartzFilterPopup->setVisible(pdf);
    if (m_quartzFilterTitle)
        m_quartzFilterTitle->setVisible(pdf);
}

void RZSaveAccessoryViewController::configureEncryptionOptions()
{
    const RZPDFDocument::EnginePtr engine = m_document ? m_document->pdfDocument() : nullptr;
    if (!engine)
        return;
    // Comes first because it rebuilds the pop-up, whose current entry is read below. The password
    // state it sets is provisional: each of the three branches sets it again.
    setEncryptionTypeSetting(engine->encryptionType());
    const QString documentPassword = m_document->documentPassword();
    const int selected = m_encryptionPopup ? m_encryptionPopup->currentData().toInt() : int(m_encryptionTypeSetting);
    // Type None with no document password leaves the fields disabled and empty; a password or a
    // real type enables them.
    const bool passwordWanted = !documentPassword.isEmpty() || selected != KWPDFEncryptionNone;
    if (engine->encryptedNoPassword()) {
        setEncryptionPopupEnabled(false);
        // In a file encrypted without an open password the owner may still add one, so the fields
        // follow isOwner() while the type stays locked.
        setPasswordControlsEnabled(engine->isOwner());
        emptyPasswordFields();
    } else if (engine->hasOwner() && !engine->isOwner()) {
        setEncryptionPopupEnabled(false);
        setPasswordControlsEnabled(false);
        emptyPasswordFields();
    } else {
        setEncryptionPopupEnabled(true);
        setPasswordControlsEnabled(passwordWanted);
        // The stored password goes into both fields, so they match from the start and the user
        // need not retype it to save.
        if (passwordWanted && !documentPassword.isEmpty()) {
            if (m_securePasswordField)
                m_securePasswordField->setText(documentPassword);
            if (m_secureVerifyField)
                m_secureVerifyField->setText(documentPassword);
            // setText does not send textEdited either, so the icon is refreshed by hand.
            emit passwordVerifiedChanged();
        } else {
            emptyPasswordFields();
        }
    }
    enforceOwnerRights();
    // Reset last: what was filled in above came from the document, and confirm() uses this flag to
    // tell whether the user typed a password.
    m_passwordEdited = false;
}

void RZSaveAccessoryViewController::setEncryptionTypeSetting(int type)
{
    const quint32 value = quint32(type);
    // Compared before the new value is stored; in the other order the two would always be equal
    // and the flag would stay false.
    m_encryptionTypeSettingChanged = value != m_encryptionTypeSetting;
    m_encryptionTypeSetting = value;
    // The password fields follow the type alone here, without regard to owner rights, which is why
    // enforceOwnerRights has to come after.
    setPasswordControlsEnabled(value != KWPDFEncryptionNone);
    rebuildEncryptionItems();
    enforceOwnerRights();
}

// --- Switching ---------------------------------------------------------------------------------------------

void RZSaveAccessoryViewController::saveFormatDidChange()
{
    // Kept in the member so that saveFormat() still answers correctly when the view and its pop-up
    // are gone.
    m_saveFormat = saveFormat();
    const bool pdf = m_saveFormat == FormatPDF;
    if (m_savePanel)
        showFormatInPanel(m_savePanel, pdf);
    // Encryption and passwords apply to PDF output only; confirm() likewise returns early for the
    // TIFF formats.
    setEncryptionPopupEnabled(pdf);
    setPasswordControlsEnabled(pdf);
    if (m_quartzFilterPopup)
        m_quartzFilterPopup->setVisible(pdf);
    if (m_quartzFilterTitle)
        m_quartzFilterTitle->setVisible(pdf);
    // Switching back to PDF must not hand back what the owner rule took.
    enforceOwnerRights();
}

void RZSaveAccessoryViewController::quartzFilterDidChange()
{
    // Choosing a filter locks the encryption pop-up, and going back to None opens it again unless
    // the owner rule forbids it. encryptionDidChange applies the same exclusion from the other
    // side.
    const bool none = m_quartzFilterPopup && m_quartzFilterPopup->currentData().toString().isEmpty();
    setEncryptionPopupEnabled(none);
    setPasswordControlsEnabled(m_encryptionTypeSetting != KWPDFEncryptionNone);
    enforceOwnerRights();
}

void RZSaveAccessoryViewController::encryptionDidChange()
{
    if (!m_encryptionPopup)
        return;
    // The state is noted before the type changes, because setEncryptionTypeSetting enables or
    // disables the field. Going from None to 128-bit AES turns it on, and the cursor moves into
    // it; going from one AES type to another finds it on already, and the focus just moves along
    // the chain.
    const bool wasEnabled = m_securePasswordField && m_securePasswordField->isEnabled();
    setEncryptionTypeSetting(m_encryptionPopup->currentData().toInt());
    const bool enabled = m_securePasswordField && m_securePasswordField->isEnabled();
    if (enabled && !wasEnabled)
        m_securePasswordField->setFocus();
    else if (m_encryptionPopup->hasFocus() && m_encryptionPopup->nextInFocusChain())
        m_encryptionPopup->nextInFocusChain()->setFocus(Qt::TabFocusReason);
    // Filters and encryption do not go together.
    setFilterControlsEnabled(!enabled);
    // With the password fields locked by the owner rule, the line above would have enabled the
    // filters, so the rule is applied once more.
    enforceOwnerRights();
}

void RZSaveAccessoryViewController::passwordTextChanged()
{
    // Runs for typing only, so the flag means that the user changed a password field since
    // configureEncryptionOptions last reset it.
    m_passwordEdited = true;
    emit passwordVerifiedChanged();
}

// --- Confirmation ---------------------------------------------------------------------------------------------

std::optional<platform::Error> RZSaveAccessoryViewController::validateLocation() const
{
    // The mismatch is reported before the character check, so the user hears of one problem at a
    // time. No value means that the panel may go on.
    if (!passwordVerified())
        return refusal("Password Mismatch", "The Password and Verify fields do not match. Please re-enter them.");
    if (encryptionVerificationFails())
        return refusal("Password Problem", "The password has characters other PDF applications cannot interpret. "
                                           "Please choose a different password.");
    return std::nullopt;
}

bool RZSaveAccessoryViewController::confirm(platform::Error *error)
{
    const RZPDFDocument::EnginePtr engine = m_document ? m_document->pdfDocument() : nullptr;
    // True means that saving may proceed, also when there is nothing to apply. False comes only
    // from an engine call that failed, and error then says why.
    if (!engine || saveFormat() != FormatPDF)
        return true;
    // The options cannot reach this without owner rights; neither can
    // anybody else.
    if (engine->hasOwner() && !engine->isOwner())
        return true;
    KWPDFError engineError;
    // engineError is captured by reference, so the message is the one left by whichever engine
    // call below has just failed.
    const auto failed = [&] {
        platform::Error::assign(error, platform::Error(RZPDFDocumentSavingErrorDomain,
                                                       platform::Error::FileWriteUnknown,
                                                       RZLocalizedString(QStringLiteral(
                                                           "The document could not be protected with the password.")),
                                                       engineError.message()));
        return false;
    };
    if (m_encryptionTypeSetting != KWPDFEncryptionNone) {
        if (!m_securePasswordField || !m_secureVerifyField)
            return true;
        const QString typed = m_securePasswordField->text();
        if (typed.isEmpty() || typed != m_secureVerifyField->text() || !m_securePasswordField->isEnabled()
            || encryptionVerificationFails())
            return true;
        // A password different from the document's present one is passed to the engine as a change
        // of encryption, even when the type itself stays the same.
        if (typed != m_document->documentPassword())
            m_encryptionTypeSettingChanged = true;
        // In the PDF standard's older encryption revisions the key is derived partly from the
        // file's ID. A newly added ID therefore calls for the password to be set again, even if
        // nobody edited it.
        if (engine->addIDIfNecessary()) {
            m_passwordEdited = true;
            m_encryptionTypeSettingChanged = true;
        }
        if (m_passwordEdited) {
            int type = int(m_encryptionTypeSetting);
            // Other only labels a type the list cannot name and is nothing to ask the engine for,
            // so the engine's own present type is passed on.
            if (type == KWPDFEncryptionOther)
                type = engine->encryptionType();
            if (!engine->setUserPassword(typed, m_document->documentPassword(), engine->userAccessPermissions(),
                                         false, type, m_encryptionTypeSettingChanged, QString(), &engineError))
                return failed();
            // Stored only after the engine has accepted it, so a failure leaves the document with
            // the password that still applies.
            m_document->setDocumentPassword(typed);
        }
        return true;
    }
    // A document with neither an encryption key nor a remembered password has nothing to remove,
    // and the engine is left alone.
    if (!engine->encryptKey() && m_document->documentPassword().isEmpty())
        return true;
    // Reached with the type None on a document that has protection: the engine is asked for no
    // encryption, and the remembered password is cleared only when that succeeds.
    if (!engine->setUserPassword(QStringLiteral(""), QString(), engine->accessPermissions(), false,
                                 KWPDFEncryptionNone, m_encryptionTypeSettingChanged, QString(), &engineError))
        return failed();
    m_document->setDocumentPassword(QString());
    return true;
}
