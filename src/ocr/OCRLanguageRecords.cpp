/*
 * Builds the default language list, merges it with what the user has stored, and sorts or searches
 * the result. Records are matched by language number, because their names change with the
 * localization. The functions keep no state: each takes a list and returns a new one or an index.
 */
#include "ocr/OCRLanguageRecords.h"

#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace ledrin {

namespace {

const QString nameKey = QStringLiteral("languageName");
const QString enumKey = QStringLiteral("languageEnum");
const QString enabledKey = QStringLiteral("languageEnabled");

struct Row
{
    const char *name;
    int number;
    const char *code;
};

// Stored records find their row by number, so renumbering a row would cut users' saved choices off
// from it.
const Row table[] = {
    {"English", 0, "en"},      {"German", 1, "de"},     {"French", 2, "fr"},
    {"Spanish", 10, "es"},     {"Italian", 13, "it"},   {"Dutch", 3, "nl"},
    {"Norwegian", 4, "nn"},    {"Swedish", 5, "sv"},    {"Finnish", 6, "fi"},
    {"Danish", 7, "da"},       {"Portuguese", 9, "pt"}, {"Catalan", 11, "ca"},
    {"Welsh", 113, "cy"},      {"Russian", 36, "ru"},   {"Polish", 16, "pl"},
    {"Japanese", 119, "ja"},   {"Simplified Chinese", 120, "zh_hans"},
    {"Traditional Chinese", 121, "zh_hant"},            {"Korean", 122, "kr"},
};

// The sort is stable, so records with equal names keep their incoming order. Names compare by
// character value, not by locale rules: case-sensitively "Z" comes before "a", case-insensitively
// after it.
QVariantList sorted(QVariantList records, Qt::CaseSensitivity cs)
{
    std::stable_sort(records.begin(), records.end(), [cs](const QVariant &a, const QVariant &b) {
        return QString::compare(a.toMap().value(nameKey).toString(), b.toMap().value(nameKey).toString(), cs) < 0;
    });
    return records;
}

} // namespace

QVariantList OCRLanguageRecords::defaultLanguages(const QString &isoLangCode, const Localizer &localize)
{
    QVariantList list;
    for (const Row &row : table) {
        // The code must match exactly: "pt" turns on Portuguese alone, while "zh" matches neither
        // Chinese row and leaves every language off.
        list.append(QVariantMap{{nameKey, localize(QString::fromLatin1(row.name))},
                                {enumKey, row.number},
                                {enabledKey, isoLangCode == QLatin1String(row.code)}});
    }
    return list;
}

QVariantList OCRLanguageRecords::loadLanguages(const QVariant &stored, const QVariantList &defaults,
                                               const Localizer &localize)
{
    QVariantList list;
    // Anything but a list, such as a value never stored, gives the defaults unchanged.
    if (stored.typeId() == QMetaType::QVariantList) {
        for (const QVariant &v : stored.toList()) {
            if (v.typeId() == QMetaType::QVariantMap)
                list.append(v);
        }
        for (const QVariant &d : defaults) {
            const QVariant number = d.toMap().value(enumKey);
            // A stored record wins over the default with its number. If only French (2) is stored,
            // switched off, it stays off and the other 18 rows of the table follow it.
            const bool present = std::any_of(list.cbegin(), list.cend(), [&](const QVariant &r) {
                return r.toMap().value(enumKey).toInt() == number.toInt();
            });
            if (!present)
                list.append(d);
        }
    } else {
        list = defaults;
    }
    QHash<int, QString> names;
    for (const QVariant &d : defaults)
        names.insert(d.toMap().value(enumKey).toInt(), d.toMap().value(nameKey).toString());

    QVariantList shown;
    for (const QVariant &v : list) {
        QVariantMap record = v.toMap();
        if (record.value(nameKey).toString().isEmpty())
            continue;
        const auto name = names.constFind(record.value(enumKey).toInt());
        // Only the name is replaced; the enabled flag and any other keys pass through as stored.
        record.insert(nameKey, name == names.cend() ? QString() : localize(*name));
        shown.append(record);
    }
    return shown;
}

QVariantList OCRLanguageRecords::sortedCaseInsensitively(QVariantList records)
{
    return sorted(std::move(records), Qt::CaseInsensitive);
}

QVariantList OCRLanguageRecords::sortedPlainly(QVariantList records)
{
    return sorted(std::move(records), Qt::CaseSensitive);
}

// The index belongs to the list as given, so sort first and search afterwards, as the picker does
// before scrolling.
int OCRLanguageRecords::firstEnabled(const QVariantList &records)
{
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).toMap().value(enabledKey).toBool())
            return i;
    }
    return -1;
}

} // namespace ledrin
