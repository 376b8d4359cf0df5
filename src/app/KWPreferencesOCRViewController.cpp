/*
 * Shows the recognition languages as a checkable list and the two sounds as combo boxes, and
 * writes each change to the user defaults before reporting it through didChange. updatePreferences
 * loads everything into the widgets and can be called again, since it clears them first. The list
 * is sorted for display while m_languages keeps the loaded order, so each item carries its
 * record's index, and ocrLanguageClicked uses that index to find the record to change.
 */
#include "app/KWPreferencesOCRViewController.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "ocr/OCRLanguagePicker.h"
#include "ocr/OCRLanguageRecords.h"
#include "ocr/OCRSounds.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVariantMap>

using ledrin::OCRLanguagePicker;
using ledrin::OCRLanguageRecords;

namespace {

// Field names inside each language record. Both are read to fill the list, and enabledKey is also
// written back when a box is ticked.
const QString nameKey = QStringLiteral("languageName");
const QString enabledKey = QStringLiteral("languageEnabled");
// An item's place in the stored records.
constexpr int RecordRole = Qt::UserRole + 1;

} // namespace

KWPreferencesOCRViewController::KWPreferencesOCRViewController(KWPreferencesManager *preferences, QWidget *parent)
    : KWPreferencesViewController(preferences, parent)
{
    setObjectName(QStringLiteral("OCR"));
    setTitle(RZLocalizedString(QStringLiteral("PreferencesOCR")));
    auto *form = new QFormLayout(this);
    m_languageList = new QListWidget;
    m_languageList->setObjectName(QStringLiteral("ocrLanguages"));
    // itemChanged reports changes made by code as well as by the user, which is why
    // updatePreferences blocks the list's signals while filling it.
    connect(m_languageList, &QListWidget::itemChanged, this, &KWPreferencesOCRViewController::ocrLanguageClicked);
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesOCRLanguages")), m_languageList);
    m_completedSound = new QComboBox;
    m_completedSound->setObjectName(QStringLiteral("ocrCompletedSound"));
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesOCRCompletedSound")), m_completedSound);
    m_failedSound = new QComboBox;
    m_failedSound->setObjectName(QStringLiteral("ocrFailedSound"));
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesOCRFailedSound")), m_failedSound);
    addCheckBox(form, QStringLiteral("PreferencesOCROnOpenDocument"), KWOCROnOpenDocumentKey)
        ->setObjectName(QStringLiteral("ocrOnOpenDocument"));
    addCheckBox(form, QStringLiteral("PreferencesOCROnTextSelection"), KWOCROnTextSelectionKey)
        ->setObjectName(QStringLiteral("ocrOnTextSelection"));
    for (const auto &[choice, key] :
         {std::pair{m_completedSound, KWOCRCompletedSoundTagKey}, {m_failedSound, KWOCRFailedSoundTagKey}}) {
        // Plain copies for the lambda: structured bindings cannot be captured before C++20, and
        // the copies stay valid after the loop's temporary list is gone.
        QComboBox *box = choice;
        const QString stored = key;
        // activated comes only from a user's choice, so filling the box or selecting the stored
        // tag saves nothing.
        connect(box, &QComboBox::activated, this, [this, box, stored](int index) {
            // Stores the item's tag, not its row. The first system sound sits in row 3, after no
            // sound, the built-in sound and the separator, but is saved under its own tag.
            this->preferences()->userDefaults()->setInteger(stored, box->itemData(index).toInt());
            didChange(box);
        });
    }
    // Runs last because it fills the list and both combo boxes, which must exist by then.
    updatePreferences();
}

KWPreferencesOCRViewController::~KWPreferencesOCRViewController() = default;

void KWPreferencesOCRViewController::updatePreferences()
{
    const OCRLanguageRecords::Localizer localize = [](const QString &key) { return RZLocalizedString(key); };
    const QVariantList defaults =
        OCRLanguageRecords::defaultLanguages(RZLocalizedString(QStringLiteral("ISOLangCode")), localize);
    m_languages = OCRLanguageRecords::loadLanguages(
        preferences()->userDefaults()->objectForKey(QLatin1String(OCRLanguagePicker::DefaultsKey)), defaults, localize);

    // Shown sorted, stored in the order loaded.
    QVariantList shown;
    // The index is added to a copy, so it never gets into the stored records. With German, English
    // loaded, the sorted list shows English first with index 1, and ticking it changes
    // m_languages[1].
    for (int i = 0; i < m_languages.size(); ++i) {
        QVariantMap record = m_languages[i].toMap();
        record.insert(QStringLiteral("index"), i);
        shown.append(record);
    }
    shown = OCRLanguageRecords::sortedCaseInsensitively(shown);
    {
        // Without this, setCheckState would call ocrLanguageClicked before the item has its
        // RecordRole. The missing value reads as 0, so record 0 would be overwritten and saved for
        // each item added.
        const QSignalBlocker quiet(m_languageList);
        m_languageList->clear();
        for (const QVariant &v : std::as_const(shown)) {
            const QVariantMap record = v.toMap();
            auto *item = new QListWidgetItem(record.value(nameKey).toString(), m_languageList);
            // Leaves out the editable and selectable flags: an item can be ticked, but not renamed
            // or selected.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(record.value(enabledKey).toBool() ? Qt::Checked : Qt::Unchecked);
            item->setData(RecordRole, record.value(QStringLiteral("index")));
        }
    }
    fillSounds(m_completedSound, KWOCRCompletedSoundTagKey);
    fillSounds(m_failedSound, KWOCRFailedSoundTagKey);
}

void KWPreferencesOCRViewController::fillSounds(QComboBox *choice, const QString &key)
{
    const QSignalBlocker quiet(choice);
    choice->clear();
    // Tags 0 and 1 are taken by these two fixed entries; the system sounds bring their own.
    choice->addItem(RZLocalizedString(QStringLiteral("PreferencesOCRNoSound")), 0);
    choice->addItem(RZLocalizedString(QStringLiteral("PreferencesOCRBuiltInSound")), 1);
    const QList<KWSound> system = KWSystemSounds();
    // Added only when system sounds follow, so the list does not end in a separator.
    if (!system.isEmpty())
        choice->insertSeparator(choice->count());
    for (const KWSound &sound : system)
        choice->addItem(sound.name, sound.tag);
    // A tag no item has selects nothing.
    choice->setCurrentIndex(choice->findData(int(preferences()->userDefaults()->integerForKey(key))));
}

void KWPreferencesOCRViewController::ocrLanguageClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The row cannot be used here, as the list is sorted and m_languages is not.
    const int index = item->data(RecordRole).toInt();
    if (index < 0 || index >= m_languages.size())
        return;
    // Changes only the enabled flag in a copy of the record and puts it back, so its other fields
    // survive.
    QVariantMap record = m_languages[index].toMap();
    record.insert(enabledKey, item->checkState() == Qt::Checked);
    m_languages[index] = record;
    // The whole list is written, in loaded order, even though one record changed.
    preferences()->userDefaults()->setObject(QLatin1String(OCRLanguagePicker::DefaultsKey), m_languages);
    didChange(m_languageList);
}
