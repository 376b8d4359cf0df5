#pragma once

#include "foundation/KWSocketListener.h"
#include "notes/KWOAuthAuthentication.h"
#include "notes/NoteServiceConfiguration.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>


class KWNetworkAccess;
class KWNetworkReply;
class KWSocketConnection;


// The OAuth 1 sign-in to the note service: a request token, the service's
// authorization page in the user's browser, the browser sent back to a
// listener on 127.0.0.1 with the verifier, then the access token, which
// fills the record. A small window says what is going on and offers Cancel.
// Every request is bounded in time; the wait for the browser ends with
// Cancel or after WaitForBrowserMs. finished() comes once. Main thread.
class KWNoteSignIn : public QObject {
    Q_OBJECT
public:
    static constexpr int RequestTimeoutMs = 60000;
    static constexpr int WaitForBrowserMs = 15 * 60 * 1000;

    KWNoteSignIn(KWNetworkAccess *network, const ledrin::NoteServiceConfiguration &configuration,
                 std::shared_ptr<KWOAuthAuthentication> record, QObject *parent = nullptr);
    ~KWNoteSignIn() override;

    // How the authorization page reaches the user (the desktop's browser by
    // default); tests put a browser of their own.
    using BrowserOpener = std::function<bool(const QUrl &)>;
    static void setBrowserOpener(BrowserOpener opener);

    // Starts; the waiting window is shown on `window` when there is one.
    void start(QWidget *window);
    void cancel();
    // The waiting window while it is up.
    QDialog *waitingDialog() const { return m_dialog; }
    // The listener's address the browser comes back to.
    QUrl callbackUrl() const;

signals:
    // On failure `status` says why, in words for the log (never a token).
    void finished(bool ok, const QString &status);

private:
    void requestToken(const QUrl &url, const KWOAuthAuthentication::Parameters &extra,
                      std::function<void(const QString &response)> done);
    void callbackArrived(KWSocketConnection *connection);
    void fail(const QString &status);
    void succeed();
    void end();

    KWNetworkAccess *m_network;
    ledrin::NoteServiceConfiguration m_configuration;
    std::shared_ptr<KWOAuthAuthentication> m_record;
    KWSocketListener m_listener;
    QTimer m_browserTimer;
    QPointer<KWNetworkReply> m_reply;
    QPointer<QDialog> m_dialog;
    QString m_requestToken;
    bool m_ended = false;
};
