#pragma once

#include "platform/Responder.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QObject;
class QWidget;
class RZPDFDocDisplay;
class RZPDFDocument;

// What the security subsystem shows for a refused command: the signed-
// document alert and the owner-password dialog. Installed at start by the
// composition root; without it a refused command is simply cancelled.
// Main thread.
class RZOwnerPasswordPrompt {
public:
    virtual ~RZOwnerPasswordPrompt();
    virtual void showSignedDocumentAlert(QWidget *window) = 0;
    // Shows a new owner-password dialog on `window` for this one request.
    // `answer` gets the typed text after OK, nothing otherwise; it is not
    // called when the dialog is closed by the returned object's deletion.
    virtual QObject *askOwnerPassword(QWidget *window, const QString &title, const QString &message,
                                      std::function<void(std::optional<QString>)> answer) = 0;
    // The document was unlocked as owner: the shared panels read it again.
    virtual void documentUnlockedAsOwner(RZPDFDocument &document) = 0;

    // Not owned; null removes it.
    static void install(RZOwnerPasswordPrompt *prompt);
    static RZOwnerPasswordPrompt *installed();
};

// The permission-denied dialog of a document view: every command refused
// for want of a permission calls it, and gets its continuation run once the
// owner password was given. Owned by the view (view.permissions()); answers
// the Enter Owner Password command. Main thread.
class RZPDFDocDisplayPermissions : public platform::Responder {
public:
    using Continuation = std::function<void()>;

    explicit RZPDFDocDisplayPermissions(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayPermissions() override;

    // A signed document gets only the signed-document alert and the
    // continuations are dropped. Otherwise the owner password is asked for
    // in `window` (the view's own when null), titled `title` (the product
    // name when empty): the right one unlocks the document and runs
    // `success` once, any other end but a wrong password runs `cancel`
    // once; a wrong one asks again. A newer request replaces the
    // continuations of a pending one.
    void showPermissionsDisallowDialog(const QString &title, QWidget *window, Continuation success,
                                       Continuation cancel);
    void showPermissionsDisallowDialog(const QString &title, Continuation success = {});
    void showCantModifySignedDocumentAlert();
    // The menu command: asks for the owner password without continuations
    // of its own. Enabled for an encrypted document with an owner password
    // not yet given.
    void enterOwnerPassword(QAction *sender = nullptr);
    bool canEnterOwnerPassword() const;

    // A dialog is waiting for an answer.
    bool isPending() const { return !m_dialog.isNull(); }
    bool hasContinuations() const { return bool(m_success) || bool(m_cancel); }

    // The time before a refused password is asked for again.
    static constexpr int RetryDelayMs = 10;

private:
    void enterOwnerPasswordInWindow(QWidget *window, const QString &title, const QString &message);
    void didEnd(std::optional<QString> password, QWidget *window, const QString &title, const QString &message);

    RZPDFDocDisplay &m_view;
    Continuation m_success;
    Continuation m_cancel;
    QPointer<QObject> m_dialog;
    // Answers of replaced dialogs are ignored.
    quint64 m_request = 0;
};
