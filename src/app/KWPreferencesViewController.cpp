/*
 * Gives preference panes ready-made controls, each bound to one key of the user defaults. Each add
 * method shows the stored value, connects the control so that a change is written to the defaults
 * and then reported through didChange, and adds it to the form. The value is set before the signal
 * is connected, so building a pane neither writes nor reports anything. Writing comes before
 * reporting, so listeners that read the key find the new value.
 */
#include "app/KWPreferencesViewController.h"

#include "foundation/KWPreferencesManager.h"
#include "app/KWPreferencesViewControllerDelegate.h"
#include "foundation/RZLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

KWPreferencesViewController::KWPreferencesViewController(KWPreferencesManager *preferences, QWidget *parent)
    : RZViewController(parent), m_preferences(preferences)
{
}

KWPreferencesViewController::~KWPreferencesViewController() = default;

void KWPreferencesViewController::didChange(QObject *sender)
{
    // Without a delegate the change is still stored but not announced.
    if (m_delegate)
        m_delegate->viewController(this, sender);
}

QCheckBox *KWPreferencesViewController::addCheckBox(QFormLayout *form, const QString &titleKey, const QString &key)
{
    auto *box = new QCheckBox(RZLocalizedString(titleKey));
    box->setChecked(m_preferences->userDefaults()->boolForKey(key));
    // toggled also fires when code changes the box, so calling setChecked later stores and reports
    // as a click does.
    connect(box, &QCheckBox::toggled, this, [this, box, key](bool on) {
        m_preferences->userDefaults()->setBool(key, on);
        didChange(box);
    });
    form->addRow(box);
    return box;
}

QComboBox *KWPreferencesViewController::addChoice(QFormLayout *form, const QString &labelKey, const QString &key,
                                                  const QList<QPair<QString, int>> &titlesAndValues)
{
    auto *choice = new QComboBox;
    for (const auto &[title, value] : titlesAndValues)
        choice->addItem(RZLocalizedString(title), value);
    // Items are matched by value, not position: with values 10 and 20, a stored 20 selects index
    // 1. A stored value that no item has gives -1, so nothing is selected and the key stays
    // untouched until the user chooses.
    choice->setCurrentIndex(choice->findData(int(m_preferences->userDefaults()->integerForKey(key))));
    connect(choice, &QComboBox::activated, this, [this, choice, key](int index) {
        m_preferences->userDefaults()->setInteger(key, choice->itemData(index).toInt());
        didChange(choice);
    });
    form->addRow(RZLocalizedString(labelKey), choice);
    return choice;
}

QLineEdit *KWPreferencesViewController::addText(QFormLayout *form, const QString &labelKey, const QString &key)
{
    auto *text = new QLineEdit(m_preferences->userDefaults()->stringForKey(key));
    // One report per finished entry (Return or leaving the field).
    connect(text, &QLineEdit::editingFinished, this, [this, text, key] {
        platform::UserDefaults *defaults = m_preferences->userDefaults();
        const QString value = text->text().trimmed();
        // editingFinished also fires when the user merely leaves the field, so an unchanged text
        // must not be reported. The comparison uses the trimmed text: " abc " equals a stored
        // "abc".
        if (value == defaults->stringForKey(key))
            return;
        if (value.isEmpty())
            defaults->removeObject(key);
        else
            defaults->setObject(key, value);
        didChange(text);
    });
    form->addRow(RZLocalizedString(labelKey), text);
    return text;
}

QDoubleSpinBox *KWPreferencesViewController::addNumber(QFormLayout *form, const QString &labelKey, const QString &key,
                                                      double minimum, double maximum)
{
    auto *number = new QDoubleSpinBox;
    // Range and decimals come before the value, which the box would otherwise fit to its own
    // defaults. A stored 150 in a range up to 100 is shown as 100, but the key keeps 150 until the
    // box changes.
    number->setRange(minimum, maximum);
    number->setDecimals(1);
    // One report per finished entry, not one per keystroke.
    number->setKeyboardTracking(false);
    number->setValue(m_preferences->userDefaults()->doubleForKey(key));
    connect(number, &QDoubleSpinBox::valueChanged, this, [this, number, key](double value) {
        m_preferences->userDefaults()->setDouble(key, value);
        didChange(number);
    });
    form->addRow(RZLocalizedString(labelKey), number);
    return number;
}
