#pragma once

#include "widgets/RZViewController.h"

#include <QList>
#include <QPair>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLineEdit;
class KWPreferencesManager;
class KWPreferencesViewControllerDelegate;

// A preference pane. Its controls read and write the preference keys
// directly, and every change the user makes is reported through
// didChange, so the rest of the application hears "KWPreferencesDidChange".
class KWPreferencesViewController : public RZViewController {
    Q_OBJECT
public:
    explicit KWPreferencesViewController(KWPreferencesManager *preferences, QWidget *parent = nullptr);
    ~KWPreferencesViewController() override;

    // Not owned: the preferences manager's change notifier outlives the panes.
    KWPreferencesViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KWPreferencesViewControllerDelegate *delegate) { m_delegate = delegate; }

    // Tells the delegate that `sender` changed a preference.
    void didChange(QObject *sender);

    KWPreferencesManager *preferences() const { return m_preferences; }

protected:
    // Controls bound to one key of the user defaults: they show its value
    // and store the user's choice at once, then report the change.
    QCheckBox *addCheckBox(QFormLayout *form, const QString &titleKey, const QString &key);
    QComboBox *addChoice(QFormLayout *form, const QString &labelKey, const QString &key,
                         const QList<QPair<QString, int>> &titlesAndValues);
    // A text, stored trimmed when its entry is finished (removed when empty).
    QLineEdit *addText(QFormLayout *form, const QString &labelKey, const QString &key);
    QDoubleSpinBox *addNumber(QFormLayout *form, const QString &labelKey, const QString &key, double minimum,
                              double maximum);

private:
    KWPreferencesManager *m_preferences = nullptr;
    KWPreferencesViewControllerDelegate *m_delegate = nullptr;
};
