#pragma once

#include "notes/NoteRpcCodec.h"
#include "notes/NoteServiceConfiguration.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class KWNoteHTTPTransport;
class KWNoteSignIn;
class KWOAuthAuthentication;
class KWNetworkAccess;

class RZPDFDocument;
class RZSecretStore;

namespace platform {
class Error;
}

// Object: the controller; no user info. A usable sign-in exists.
inline const QString KWEvernoteControllerLoggedIn = QStringLiteral("KWEvernoteControllerLoggedIn");
// Object: the controller; "error": the sign-in error (platform::Error).
inline const QString KWEvernoteControllerError = QStringLiteral("KWEvernoteControllerError");
// Object: the document; "saved": 1 or 0, "errorMessage": text ("" when
// saved or when no text applies). Once per save.
inline const QString KWEvernoteControllerDocumentFinished = QStringLiteral("KWEvernoteControllerDocumentFinished");
// Object: the document; "connection": the transport (QObject *),
// "progress": bytes sent / request length (float).
inline const QString KWEvernoteControllerDocumentProgress = QStringLiteral("KWEvernoteControllerDocumentProgress");

// Sends a document to the note service as a new note: signs in with OAuth 1
// (the sign-in kept in the secret store), authenticates to the user's
// business account when there is one, lists the notebooks and creates a
// note holding the document as one PDF attachment. Every remote call is
// asynchronous and bounded in time. One per document view; main thread.
class KWEvernoteController : public QObject {
    Q_OBJECT
public:
    // The sign-in errors: the sign-in failed, or the service's consumer
    // credentials or address are not set.
    static const QString ErrorDomain; // "QTVRX"
    static constexpr int SignInErrorCode = 1000;
    static constexpr int NotConfiguredErrorCode = 1001;
    // Name of the sign-in in the secret store.
    static QString keychainItemName();
    static const QString NoteStoreUrlKey; // "edam_noteStoreUrl"
    static const QString ENMLDoctypeUrl;

    KWEvernoteController(const ledrin::NoteServiceConfiguration &configuration, std::shared_ptr<RZSecretStore> secrets,
                         QObject *parent = nullptr);
    ~KWEvernoteController() override;

    const ledrin::NoteServiceConfiguration &configuration() const { return m_configuration; }
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    // Applies to every remote call started afterwards.
    void setNoProgressTimeout(int ms) { m_timeoutMs = ms; }

    // A new sign-in record, none without consumer credentials.
    std::shared_ptr<KWOAuthAuthentication> authForEvernote() const;
    const KWOAuthAuthentication *authentication() const { return m_authentication.get(); }
    QString authToken() const { return m_authToken; }
    bool isLoggedIn() const { return !m_authToken.isEmpty(); }
    // {"authenticationToken", "noteStoreUrl"}, empty without a business account.
    QVariantMap businessAuthentication() const { return m_businessAuthentication; }
    // Notebook identifier -> {"url", "token"}.
    QVariantMap guidToInfo() const { return m_guidToInfo; }
    // The sign-in under way, if any.
    KWNoteSignIn *signIn() const;

    // Signs in from the secret store, else through the sign-in window;
    // LoggedIn or Error follows (asynchronously).
    void login();
    void signInToEvernote();
    void signOut();
    // Revokes the session, removes the stored sign-in and forgets it.
    void logoutIfLoggedIn();

    // Personal notebooks, then business ones ({"name", "guid"}); on a
    // failure, those listed until then.
    void notebooks(std::function<void(const QVariantList &)> done);
    // The personal default notebook; empty on a failure. Answers the
    // call's transport.
    KWNoteHTTPTransport *defaultNotebookGuid(std::function<void(const QString &)> done);
    // Sends the document as a note into the notebook (the default one when
    // empty). DocumentFinished follows once, also when the note could not
    // be built; the answer says whether the upload started.
    bool saveDocument(RZPDFDocument *document, const QString &notebookGuid, const QString &title,
                      const QString &fileName);

    // Ends the saves under way for the document, also those still looking
    // up the default notebook (each then finishes as not saved, with no
    // message).
    void cancelSaves(QObject *document);

    // The user's message for a service error code.
    static QString messageForErrorCode(int code, const QString &parameter);
    // The note's markup for the attachment's MD5 digest.
    static QString enml(const QByteArray &md5);

private:
    using ReplyHandler = std::function<void(const ledrin::NoteRpcReply &)>;
    // One remote call over a new transport; `document` gets progress.
    KWNoteHTTPTransport *call(const QUrl &store, const QString &method, const QVariantMap &args,
                              const ReplyHandler &done, QObject *document = nullptr);
    void authorizeEvernoteBusiness(std::function<void()> done);
    void signInFinished(bool ok, const QString &status);
    void postLoggedIn();
    void postNotConfigured();
    void postError(const platform::Error &error);
    void saveNote(QPointer<RZPDFDocument> document, const QVariantMap &note);
    void finishSave(QObject *document, bool saved, const QString &message);
    QUrl personalNoteStoreUrl() const;

    ledrin::NoteServiceConfiguration m_configuration;
    std::shared_ptr<RZSecretStore> m_secrets;
    KWNetworkAccess *m_network;
    QPointer<QWidget> m_window;
    std::shared_ptr<KWOAuthAuthentication> m_authentication;
    QString m_authToken;
    QVariantMap m_businessAuthentication;
    QVariantMap m_guidToInfo;
    QPointer<KWNoteSignIn> m_signIn;
    // Saves still looking up the default notebook: the look-up and the
    // document, so that a cancel ends the save before its upload starts.
    QList<QPair<QPointer<KWNoteHTTPTransport>, QPointer<QObject>>> m_notebookLookups;
    int m_timeoutMs;
};
