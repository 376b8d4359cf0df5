/*
 * Edits the settings a conversion needs: two service addresses, an account name and a password.
 * The constructor fills the fields from the user defaults and wires their text changes to
 * updateSaveButton, which enables Save only while the trimmed input is usable. Save runs save(),
 * and the sheet is accepted only when that returns true. A typed password is written first, under
 * passwordSecretName; then the other values go to the defaults, from which
 * DCSServiceConfiguration::fromDefaults reads them back.
 */
#include "convert/DCSServiceAccountSheet.h"

#include "convert/DCSServiceConfiguration.h"
#include "foundation/KWAppName.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "security/RZSecretStore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DCSServiceAccountSheet::DCSServiceAccountSheet(std::shared_ptr<RZSecretStore> secrets, QWidget *parent)
    : QDialog(parent), m_secrets(std::move(secrets))
{
    setObjectName(QStringLiteral("serviceAccountSheet"));
    setWindowTitle(RZLocalizedString(QStringLiteral("Service Account")));
    const platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        RZLocalizedString(QStringLiteral("PowerPoint and PDF/A documents are made by a conversion service. Enter "
                                         "its addresses and your account; the password is kept in the desktop's "
                                         "keyring.")),
        this));
    auto *form = new QFormLayout;
    // The text is set before textChanged is connected, so filling the fields calls nothing; the
    // call at the end of the constructor sets the first state of Save.
    const auto field = [&](const QString &name, const QString &label, const QString &text) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(name);
        form->addRow(RZLocalizedString(label), edit);
        connect(edit, &QLineEdit::textChanged, this, &DCSServiceAccountSheet::updateSaveButton);
        return edit;
    };
    m_jobEndpoint = field(QStringLiteral("jobEndpoint"), QStringLiteral("Conversion service address:"),
                          defaults.stringForKey(DCSServiceConfiguration::JobEndpointKey));
    m_tokenEndpoint = field(QStringLiteral("tokenEndpoint"), QStringLiteral("Sign-in service address:"),
                            defaults.stringForKey(DCSServiceConfiguration::TokenEndpointKey));
    m_account = field(QStringLiteral("accountName"), QStringLiteral("Account name:"),
                      defaults.stringForKey(DCSServiceConfiguration::AccountNameKey));
    m_password = field(QStringLiteral("password"), QStringLiteral("Password:"), QString());
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(RZLocalizedString(QStringLiteral("Unchanged")));
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_save = buttons->addButton(RZLocalizedString(QStringLiteral("Save")), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    updateSaveButton();
}

// Writer and reader must agree on this text: save() stores under it and
// KWVestrelDCSUIController::configuration() looks it up. Changing it would leave passwords already
// stored unfound. The account is part of it, so each account has its own entry.
QString DCSServiceAccountSheet::passwordSecretName(const QString &account)
{
    return KWFamilyWord + QStringLiteral(": conversion service: ") + account;
}

void DCSServiceAccountSheet::updateSaveButton()
{
    // The fields are connected before the button exists.
    if (!m_save)
        return;
    // Addresses that are no web addresses would only fail at the next
    // conversion.
    m_save->setEnabled(DCSServiceConfiguration::isWebUrl(QUrl(m_jobEndpoint->text().trimmed()))
                       && DCSServiceConfiguration::isWebUrl(QUrl(m_tokenEndpoint->text().trimmed()))
                       && !m_account->text().trimmed().isEmpty());
}

bool DCSServiceAccountSheet::save()
{
    // Trimmed here as in updateSaveButton, so the secret's name and the account name in the
    // defaults match. The password is taken as typed, since blanks may belong to it.
    const QString account = m_account->text().trimmed();
    const QString password = m_password->text();
    // An empty password skips the store altogether, so a null store matters only when one was
    // typed. This comes before the defaults are written: on failure they keep their old values and
    // the sheet stays open for another try.
    if (!password.isEmpty() && (!m_secrets || !m_secrets->setSecret(passwordSecretName(account), password.toUtf8()))) {
        platform::Alert alert;
        alert.style = platform::Alert::Style::Warning;
        alert.messageText = RZLocalizedString(QStringLiteral("The password could not be kept."));
        alert.informativeText = RZLocalizedString(QStringLiteral("Neither the desktop's keyring nor the "
                                                                 "application's own secret file could be written."));
        alert.beginSheet(this, [](int) {});
        return false;
    }
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setObject(DCSServiceConfiguration::JobEndpointKey, m_jobEndpoint->text().trimmed());
    defaults.setObject(DCSServiceConfiguration::TokenEndpointKey, m_tokenEndpoint->text().trimmed());
    defaults.setObject(DCSServiceConfiguration::AccountNameKey, account);
    return true;
}
