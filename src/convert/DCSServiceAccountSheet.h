#pragma once

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class RZSecretStore;

// Where the conversion service is and whose account converts: the two
// service addresses and the account name go to the user defaults, the
// password only to the secret store (the desktop keyring), never to the
// settings file or the log. The password field starts empty; left empty,
// the stored password of the account stays. Main thread.
class DCSServiceAccountSheet : public QDialog {
    Q_OBJECT
public:
    DCSServiceAccountSheet(std::shared_ptr<RZSecretStore> secrets, QWidget *parent = nullptr);

    // The name of an account's password in the secret store.
    static QString passwordSecretName(const QString &account);

    QLineEdit *jobEndpointField() const { return m_jobEndpoint; }
    QLineEdit *tokenEndpointField() const { return m_tokenEndpoint; }
    QLineEdit *accountField() const { return m_account; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *saveButton() const { return m_save; }

    // Stores what the fields hold; false (and the sheet stays) when the
    // password cannot be kept.
    bool save();

private:
    void updateSaveButton();

    std::shared_ptr<RZSecretStore> m_secrets;
    QLineEdit *m_jobEndpoint = nullptr;
    QLineEdit *m_tokenEndpoint = nullptr;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_save = nullptr;
};
