/*
 * Checks how the OCR language list is built for a localization, completed from a stored list and
 * sorted. The lists hold maps keyed by languageName, languageEnum and languageEnabled, and
 * column() flattens one key into strings so that a whole list can be compared at once. english()
 * and german() serve as the translation function that the calls take.
 */
#include "ocr/OCRLanguageRecords.h"

#include <QVariantMap>

#include <gtest/gtest.h>

using ledrin::OCRLanguageRecords;

namespace {

QString english(const QString &key)
{
    return key;
}

QString german(const QString &key)
{
    return key == QLatin1String("German") ? QStringLiteral("Deutsch") : key;
}

// A record without the key gives an empty string, so positions stay aligned with the records.
// Booleans become "true" or "false" and numbers their digits, hence the quoted expectations.
QStringList column(const QVariantList &records, const char *key)
{
    QStringList out;
    for (const QVariant &r : records)
        out << r.toMap().value(QLatin1String(key)).toString();
    return out;
}

} // namespace

TEST(OCRLanguageRecords, DefaultsEnableTheLocalizationsLanguage)
{
    const QVariantList en = OCRLanguageRecords::defaultLanguages(QStringLiteral("en"), english);
    ASSERT_EQ(en.size(), 19);
    EXPECT_EQ(column(en, "languageEnum").mid(0, 6), (QStringList{"0", "1", "2", "10", "13", "3"}));
    EXPECT_EQ(column(en, "languageEnabled").count(QStringLiteral("true")), 1);
    EXPECT_EQ(OCRLanguageRecords::firstEnabled(en), 0);
    // A code that matches no record leaves the list without an enabled one, reported as -1.
    const QVariantList none = OCRLanguageRecords::defaultLanguages(QStringLiteral("ISOLangCode"), english);
    EXPECT_EQ(OCRLanguageRecords::firstEnabled(none), -1);
    EXPECT_EQ(OCRLanguageRecords::firstEnabled(OCRLanguageRecords::defaultLanguages("kr", english)), 18);
}

TEST(OCRLanguageRecords, LoadingCompletesAndRenamesTheStoredList)
{
    const QVariantList defaults = OCRLanguageRecords::defaultLanguages(QStringLiteral("de"), german);
    // Stored under another localization, lacking most numbers, with a record
    // without a name and one whose number the table lacks.
    const QVariantList stored = {
        QVariantMap{{"languageName", "Allemand"}, {"languageEnum", 1}, {"languageEnabled", false}},
        QVariantMap{{"languageEnum", 2}, {"languageEnabled", true}},
        QVariantMap{{"languageName", "Klingon"}, {"languageEnum", 77}, {"languageEnabled", true}},
    };
    const QVariantList shown = OCRLanguageRecords::loadLanguages(stored, defaults, german);
    // French is dropped (no name) and so also not appended again.
    ASSERT_EQ(shown.size(), 1 + 1 + 17);
    // Number 1 is shown under its current name, not the stored "Allemand". Numbers 1 and 2 are not
    // appended again, so the 17 added defaults start with English and Spanish.
    EXPECT_EQ(column(shown, "languageName").mid(0, 4), (QStringList{"Deutsch", "", "English", "Spanish"}));
    EXPECT_EQ(shown[0].toMap().value("languageEnabled"), QVariant(false));
    // An invalid QVariant as the stored list yields the defaults' numbers in their order.
    EXPECT_EQ(column(OCRLanguageRecords::loadLanguages(QVariant(), defaults, german), "languageEnum"),
              column(defaults, "languageEnum"));
}

TEST(OCRLanguageRecords, PaneAndPickerSortDifferently)
{
    const QVariantList records = {QVariantMap{{"languageName", "b"}}, QVariantMap{{"languageName", "C"}},
                                  QVariantMap{{"languageName", "a"}}};
    EXPECT_EQ(column(OCRLanguageRecords::sortedCaseInsensitively(records), "languageName"),
              (QStringList{"a", "b", "C"}));
    // Plain order goes by character code: 'C' (67) comes before 'a' (97).
    EXPECT_EQ(column(OCRLanguageRecords::sortedPlainly(records), "languageName"), (QStringList{"C", "a", "b"}));
}
