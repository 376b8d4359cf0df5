#pragma once

#include "app/KWPreferencesViewController.h"

#include <QVariantList>

class QComboBox;
class QListWidget;
class QListWidgetItem;

// The Text Recognition preference pane: the recognition languages, each
// with a check box, shown sorted by name regardless of case and stored
// under "ocrLanguages" at each click; and the sounds played when a
// recognition completes or fails (no sound, the built-in one, or one of the
// desktop's sounds); and whether recognition is offered when a scanned
// document opens and when text is selected on a scanned page.
class KWPreferencesOCRViewController : public KWPreferencesViewController {
    Q_OBJECT
public:
    explicit KWPreferencesOCRViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);
    ~KWPreferencesOCRViewController() override;

    // Fills the language list and the two sound choices from the preferences.
    void updatePreferences();
    // Stores the languages as they stand and reports the change.
    void ocrLanguageClicked(QListWidgetItem *item);

    // The records in the order they are stored (the order they were loaded in).
    QVariantList languages() const { return m_languages; }
    QListWidget *languageList() const { return m_languageList; }
    QComboBox *ocrCompletedSound() const { return m_completedSound; }
    QComboBox *ocrFailedSound() const { return m_failedSound; }

private:
    void fillSounds(QComboBox *choice, const QString &key);

    QVariantList m_languages;
    QListWidget *m_languageList = nullptr;
    QComboBox *m_completedSound = nullptr;
    QComboBox *m_failedSound = nullptr;
};
