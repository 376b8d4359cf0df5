/*
 * Lets the user edit the address, consumer key and consumer secret of the note service. The
 * address and key are bound to their preference keys by the base class's addText, which stores and
 * reports them. The secret takes its own path: finishing an entry calls storeConsumerSecret, which
 * hands the text to the secret store and empties the field once it is kept. showStoredSettings
 * refills the pane from the user defaults, at construction and each time the pane appears.
 */
#include "app/KWPreferencesServicesViewController.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZLocalizedString.h"
#include "notes/NoteServiceConfiguration.h"
#include "notes/RZPDFDocDisplayEvernote.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using ledrin::NoteServiceConfiguration;

KWPreferencesServicesViewController::KWPreferencesServicesViewController(KWPreferencesManager *preferences,
                                                                         QWidget *parent)
    : KWPreferencesViewController(preferences, parent)
{
    setObjectName(QStringLiteral("Services"));
    setTitle(RZLocalizedString(QStringLiteral("PreferencesServices")));
    auto *form = new QFormLayout(this);
    auto *about = new QLabel(RZLocalizedString(QStringLiteral("PreferencesNoteServiceAbout")));
    about->setWordWrap(true);
    form->addRow(about);
    m_address = addText(form, QStringLiteral("PreferencesNoteServiceAddress"), NoteServiceConfiguration::ServiceUrlKey);
    m_address->setObjectName(QStringLiteral("noteServiceAddress"));
    // A hint shown while the field is empty, not a value: an empty entry still removes the stored
    // address.
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_key = addText(form, QStringLiteral("PreferencesNoteServiceConsumerKey"), NoteServiceConfiguration::ConsumerKeyKey);
    m_key->setObjectName(QStringLiteral("noteServiceConsumerKey"));
    m_secret = new QLineEdit;
    m_secret->setObjectName(QStringLiteral("noteServiceConsumerSecret"));
    m_secret->setEchoMode(QLineEdit::Password);
    m_secret->setPlaceholderText(RZLocalizedString(QStringLiteral("PreferencesSecretUnchanged")));
    form->addRow(RZLocalizedString(QStringLiteral("PreferencesNoteServiceConsumerSecret")), m_secret);
    // editingFinished comes on Return or when the field loses focus, so the store is not written
    // at each keystroke.
    connect(m_secret, &QLineEdit::editingFinished, this, &KWPreferencesServicesViewController::storeConsumerSecret);
    showStoredSettings();
}

KWPreferencesServicesViewController::~KWPreferencesServicesViewController() = default;

void KWPreferencesServicesViewController::viewWillAppear()
{
    KWPreferencesViewController::viewWillAppear();
    // The defaults can change while the pane is hidden, so they are read again; this also drops a
    // secret that was typed but not kept.
    showStoredSettings();
}

void KWPreferencesServicesViewController::showStoredSettings()
{
    // The secret is not read back: the keyring is asked only when the
    // service is used or the secret changes.
    platform::UserDefaults *defaults = preferences()->userDefaults();
    // setText does not emit editingFinished, so filling the fields neither stores nor reports
    // anything.
    m_address->setText(defaults->stringForKey(NoteServiceConfiguration::ServiceUrlKey));
    m_key->setText(defaults->stringForKey(NoteServiceConfiguration::ConsumerKeyKey));
    m_secret->clear();
}

bool KWPreferencesServicesViewController::storeConsumerSecret()
{
    const QString secret = m_secret->text();
    // An empty field means no new secret, which is not a failure. It is also the state after a
    // successful store, so leaving the cleared field does not overwrite the secret with nothing.
    if (secret.isEmpty())
        return true;
    if (!NoteServiceConfiguration::storeConsumerSecret(RZPDFDocDisplayEvernote::secretStore().get(), secret)) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Warning;
        alert.messageText = RZLocalizedString(QStringLiteral("The consumer secret could not be kept."));
        alert.informativeText = RZLocalizedString(QStringLiteral("Neither the desktop's keyring nor the "
                                                                 "application's own secret file could be written."));
        alert.beginSheet(window(), [](int) {});
        // The typed text stays in the field, so the user can try again without retyping it.
        return false;
    }
    m_secret->clear();
    didChange(m_secret);
    return true;
}
