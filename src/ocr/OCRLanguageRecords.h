#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

namespace ledrin {

// The recognition language records stored under "ocrLanguages": maps with
// "languageName" (localized), "languageEnum" (the helper's language number)
// and "languageEnabled". The 19 languages of the default table are each on
// only when their code equals the localization's "ISOLangCode".
class OCRLanguageRecords
{
public:
    using Localizer = std::function<QString(const QString &key)>;

    static QVariantList defaultLanguages(const QString &isoLangCode, const Localizer &localize);
    // The list to show from the stored value: missing default languages
    // appended in table order, records without a name dropped, every name
    // taken from the default table in the current localization (empty for a
    // number the table lacks).
    static QVariantList loadLanguages(const QVariant &stored, const QVariantList &defaults,
                                      const Localizer &localize);
    // The preference pane's order (case-insensitive) and the picker's (plain).
    static QVariantList sortedCaseInsensitively(QVariantList records);
    static QVariantList sortedPlainly(QVariantList records);
    // Index of the first enabled record, or -1.
    static int firstEnabled(const QVariantList &records);
};

} // namespace ledrin
