/*
 * Shows the language records as a list of check boxes and writes the ticks back to the user
 * defaults. The constructor loads, localizes and sorts the records once and keeps them; records()
 * later lays the current check states over that copy, and store() saves the result. Ticking a box
 * therefore changes nothing stored until store() is called.
 */
#include "ocr/OCRLanguagePicker.h"

#include "foundation/RZLocalizedString.h"
#include "ocr/OCRLanguageRecords.h"
#include "platform/UserDefaults.h"

#include <QVariantMap>

namespace ledrin {

namespace {

const QString pickerEnabledKey = QStringLiteral("languageEnabled");

} // namespace

QVariantList OCRLanguagePicker::storedRecords()
{
    const OCRLanguageRecords::Localizer localize = [](const QString &key) { return RZLocalizedString(key); };
    const QVariantList defaults =
        OCRLanguageRecords::defaultLanguages(RZLocalizedString(QStringLiteral("ISOLangCode")), localize);
    const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(QLatin1String(DefaultsKey));
    return OCRLanguageRecords::loadLanguages(stored, defaults, localize);
}

OCRLanguagePicker::OCRLanguagePicker(QWidget *parent) : QListWidget(parent)
{
    setObjectName(QStringLiteral("ocrLanguagePicker"));
    m_records = OCRLanguageRecords::sortedPlainly(storedRecords());
    // Row i shows record i; records() pairs them by index, so the rows must not be reordered or
    // removed on their own.
    for (const QVariant &record : std::as_const(m_records)) {
        const QVariantMap map = record.toMap();
        auto *item = new QListWidgetItem(map.value(QStringLiteral("languageName")).toString(), this);
        // Without the selectable flag a row is not highlighted when clicked; only its check box
        // responds.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(map.value(pickerEnabledKey).toBool() ? Qt::Checked : Qt::Unchecked);
    }
    const int first = OCRLanguageRecords::firstEnabled(m_records);
    if (first >= 0)
        scrollToItem(item(first), QAbstractItemView::PositionAtTop);
}

QVariantList OCRLanguagePicker::records() const
{
    QVariantList out;
    for (int i = 0; i < m_records.size() && i < count(); ++i) {
        // Starting from the whole record keeps its number and any other keys in what is stored.
        QVariantMap map = m_records.at(i).toMap();
        map.insert(pickerEnabledKey, item(i)->checkState() == Qt::Checked);
        out.append(map);
    }
    return out;
}

void OCRLanguagePicker::store() const
{
    platform::UserDefaults::standardUserDefaults().setObject(QLatin1String(DefaultsKey), records());
}

} // namespace ledrin
