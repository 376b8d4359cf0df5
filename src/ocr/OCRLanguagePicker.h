#pragma once

#include <QListWidget>
#include <QVariantList>

namespace ledrin {

// The recognition languages with a check box each, as the recognition
// dialog shows them: loaded from "ocrLanguages" (the default table in the
// current localization filling the gaps), sorted plainly by name and
// scrolled to the first language that is on. The dialog stores the records
// with store().
class OCRLanguagePicker : public QListWidget
{
    Q_OBJECT
public:
    static constexpr const char *DefaultsKey = "ocrLanguages";

    explicit OCRLanguagePicker(QWidget *parent = nullptr);
    // The records as the check boxes stand now.
    QVariantList records() const;
    void store() const;
    // The stored records in the current localization (defaults included).
    static QVariantList storedRecords();

private:
    QVariantList m_records;
};

} // namespace ledrin
