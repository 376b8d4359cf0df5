#pragma once

#include "view/RZPDFDocDisplayPermissions.h"

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class RZPDFDocument;

// The sheet asking for a document's owner password. Made for one request
// and deleted when it ends: OK ends it with 1, Cancel (or closing) with 0.
class RZOwnerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    RZOwnerPasswordDialog(const QString &title, const QString &message, QWidget *parent = nullptr);
    ~RZOwnerPasswordDialog() override;

    QLineEdit *passwordField() const { return m_password; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *infoLabel() const { return m_info; }
    // The typed text; the field is emptied.
    QString takePassword();

private:
    QLabel *m_title = nullptr;
    QLabel *m_info = nullptr;
    QLineEdit *m_password = nullptr;
};

// The sheet for a new owner password, typed twice: OK (1) only while both
// fields hold the same text, Remove (1002) takes the owner password away,
// Cancel (0) empties both fields.
class RZChangeOwnerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int RemoveCode = 1002;

    explicit RZChangeOwnerPasswordDialog(QWidget *parent = nullptr);
    ~RZChangeOwnerPasswordDialog() override;

    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *verifyField() const { return m_verify; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *removeButton() const { return m_remove; }
    // Both fields hold the same text, and it is not empty.
    bool changeOKEnabled() const;
    // The new password; both fields are emptied.
    QString takePassword();

protected:
    void reject() override;

private:
    QLineEdit *m_password = nullptr;
    QLineEdit *m_verify = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_remove = nullptr;
};

// The application's owner-password sheets: answers the document views'
// permission-denied dialogs (one dialog per request, so two windows asking
// at once each get their own) and shows the change sheet the permissions
// pane uses. Main thread.
class RZOwnerPasswordController : public RZOwnerPasswordPrompt {
public:
    static RZOwnerPasswordController &ownerPasswordController();

    void showSignedDocumentAlert(QWidget *window) override;
    QObject *askOwnerPassword(QWidget *window, const QString &title, const QString &message,
                              std::function<void(std::optional<QString>)> answer) override;
    void documentUnlockedAsOwner(RZPDFDocument &document) override;

    // Shows the change sheet on `window`; `done` gets its end code and,
    // for OK, the new password.
    void askNewOwnerPassword(QWidget *window, std::function<void(int code, const QString &password)> done);

    // What the shared panels do once a document was unlocked as owner (the
    // shell sets it).
    static void setUnlockedHandler(std::function<void(RZPDFDocument &)> handler);
};

// Shared by the password fields of the security sheets: the typed text
// stays out of input-method history, the clipboard and context menus.
void rzSecurePasswordField(QLineEdit *field);
