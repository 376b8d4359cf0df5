/*
 * Runs an OAuth 1 sign-in through the user's browser. start() opens a loopback listener, shows a
 * dialog for cancelling and fetches a request token, then sends the browser to the authorization
 * page. callbackArrived() takes the redirect that comes back, and its verifier is exchanged for
 * the access token by a second requestToken(). m_record signs both requests and takes its keys
 * from both replies, so the steps depend on this order. succeed() and fail() share m_ended, which
 * keeps finished() from being emitted twice.
 */
#include "notes/KWNoteSignIn.h"

#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReply.h"
#include "foundation/KWSocketConnection.h"
#include "foundation/RZLocalizedString.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using ledrin::NoteServiceConfiguration;

namespace {

// One opener shared by all sign-ins. While it is empty, start() falls back to QDesktopServices.
KWNoteSignIn::BrowserOpener &browserOpener()
{
    static KWNoteSignIn::BrowserOpener opener;
    return opener;
}

// Token replies are a few hundred bytes.
constexpr qint64 MaximumTokenReply = 64 * 1024;
constexpr qint64 MaximumCallbackRequest = 16 * 1024;

} // namespace

// Read when the request token has arrived, so a change also affects a sign-in that has not reached
// the browser yet.
void KWNoteSignIn::setBrowserOpener(BrowserOpener opener)
{
    browserOpener() = std::move(opener);
}

KWNoteSignIn::KWNoteSignIn(KWNetworkAccess *network, const NoteServiceConfiguration &configuration,
                           std::shared_ptr<KWOAuthAuthentication> record, QObject *parent)
    : QObject(parent), m_network(network), m_configuration(configuration), m_record(std::move(record))
{
    m_browserTimer.setSingleShot(true);
    connect(&m_browserTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no answer from the browser in time")); });
    // Browsers may open further connections, for an icon for instance, so each one gets its own
    // handler and is judged by its own request.
    connect(&m_listener, &KWSocketListener::connectionArrived, this, [this](KWSocketConnection *connection) {
        connect(connection, &KWSocketConnection::bytesArrived, this,
                [this, connection] { callbackArrived(connection); });
    });
}

KWNoteSignIn::~KWNoteSignIn()
{
    if (m_reply)
        m_reply->abort();
    if (m_dialog)
        m_dialog->deleteLater();
}

// Holds the port the listener was given, so it is meaningful only after listenLoopback() succeeded
// and before the listener is closed.
QUrl KWNoteSignIn::callbackUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(m_listener.port()));
}

void KWNoteSignIn::start(QWidget *window)
{
    // Port 0 asks for any free port. A failure is reported through the event loop, so that a
    // caller connecting to finished() after start() still gets it.
    if (!m_listener.listenLoopback(0)) {
        QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("no local listener")); }, Qt::QueuedConnection);
        return;
    }
    m_record->setCallback(callbackUrl());

    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("noteSignInDialog"));
    dialog->setWindowTitle(RZLocalizedString(QStringLiteral("Sign In to Evernote")));
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(RZLocalizedString(
        QStringLiteral("Sign in to Evernote in your browser. This window closes when you are done."))));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // Cancel, Escape or closing the window end the sign-in.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::rejected, this, &KWNoteSignIn::cancel);
    // Window modality needs a parent to block; without one the whole application is blocked
    // instead.
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    m_dialog = dialog;
    dialog->show();

    requestToken(m_configuration.tokenUrl(),
                 {{QStringLiteral("oauth_callback"), callbackUrl().toString()},
                  {QStringLiteral("scope"), m_configuration.scope().toString()}},
                 [this](const QString &response) {
                     const QMap<QString, QString> pairs = KWOAuthAuthentication::formDecoded(response);
                     if (pairs.value(QStringLiteral("oauth_callback_confirmed")) != QLatin1String("true")) {
                         fail(QStringLiteral("the service did not confirm the callback"));
                         return;
                     }
                     m_record->setKeysForResponseString(response, false);
                     // Kept for callbackArrived(), which compares it with the token in the
                     // redirect. While it is empty, no callback is accepted.
                     m_requestToken = m_record->token();
                     if (m_requestToken.isEmpty()) {
                         fail(QStringLiteral("no request token"));
                         return;
                     }
                     QUrl authorize = m_configuration.authorizationUrl();
                     QUrlQuery query;
                     // addQueryItem() expects encoded text. A token "a%2Bb" passed as it stands
                     // would be read as "a+b"; encoded to "a%252Bb" it arrives unchanged.
                     query.addQueryItem(QStringLiteral("oauth_token"),
                                        QString::fromLatin1(KWOAuthAuthentication::percentEncoded(m_requestToken)));
                     authorize.setQuery(query);
                     const bool opened = browserOpener() ? browserOpener()(authorize)
                                                         : QDesktopServices::openUrl(authorize);
                     if (!opened) {
                         fail(QStringLiteral("no browser could be opened"));
                         return;
                     }
                     // Started only now, since the token requests before and after the browser
                     // step are bounded by RequestTimeoutMs.
                     m_browserTimer.start(WaitForBrowserMs);
                 });
}

// Serves both token exchanges. `extra` goes into the signed parameters, and `done` runs only for a
// status of 200 without a network error; otherwise the sign-in fails here.
void KWNoteSignIn::requestToken(const QUrl &url, const KWOAuthAuthentication::Parameters &extra,
                                std::function<void(const QString &)> done)
{
    KWNetworkRequest request(url);
    request.setContentType(QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(RequestTimeoutMs);
    const QByteArray body =
        KWOAuthAuthentication::formEncoded(m_record->signedTokenRequestParameters("POST", url, extra));
    KWNetworkReply *reply = m_network->post(request, body);
    m_reply = reply;
    // Counts the bytes actually received, because the total may be unknown or wrong.
    connect(reply, &KWNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > MaximumTokenReply) {
            reply->abort();
            fail(QStringLiteral("token reply too large"));
        }
    });
    connect(reply, &KWNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        // After a cancel the aborted reply can still finish; it has been scheduled for deletion
        // above and must not carry the sign-in on.
        if (m_ended)
            return;
        const int status = reply->httpStatus();
        if (reply->error() != KWNetworkReply::NoError || status != 200) {
            fail(QStringLiteral("token request failed: HTTP %1, %2").arg(status).arg(reply->errorString()));
            return;
        }
        done(QString::fromUtf8(reply->read(MaximumTokenReply)));
    });
}

void KWNoteSignIn::callbackArrived(KWSocketConnection *connection)
{
    if (connection->received().size() > MaximumCallbackRequest) {
        connection->abort();
        return;
    }
    // A request can arrive in pieces. Without a line end the bytes stay in the connection, and the
    // next arrival tries again.
    const qsizetype lineEnd = connection->received().indexOf('\n');
    if (lineEnd < 0)
        return;
    // "GET /callback?oauth_token=T1&oauth_verifier=V1 HTTP/1.1" splits into three parts, and the
    // second gives path "/callback", token T1 and verifier V1. value() yields an empty part for a
    // malformed line, which then fails the test below.
    const QList<QByteArray> requestLine = connection->take(lineEnd + 1).trimmed().split(' ');
    const QUrl target(QString::fromLatin1(requestLine.value(1)));
    const QUrlQuery query(target);
    const QString token = query.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
    const QString verifier = query.queryItemValue(QStringLiteral("oauth_verifier"), QUrl::FullyDecoded);
    // Only the service's answer to this sign-in is taken.
    const bool ours = requestLine.value(0) == "GET" && target.path() == QLatin1String("/callback")
        && !m_requestToken.isEmpty() && token == m_requestToken && !m_ended;
    const QByteArray page = ours ? RZLocalizedString(QStringLiteral("You are signed in. You may close this page."))
                                       .toUtf8()
                                 : QByteArrayLiteral("Not found");
    // The length is that of the UTF-8 bytes, so a translated page with accented letters is still
    // announced correctly.
    connection->write((ours ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                            : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n"))
                      + "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(page.size()) + "\r\n\r\n" + page);
    connection->closeAfterWriting();
    // A foreign request got its 404 and changes nothing else: the listener and the timer keep
    // waiting for the real answer.
    if (!ours)
        return;
    // The browser step is over. Closing the listener keeps a repeated redirect from starting a
    // second exchange.
    m_browserTimer.stop();
    m_listener.close();
    // A matching token without a verifier means that access was not granted.
    if (verifier.isEmpty()) {
        fail(QStringLiteral("the sign-in was refused"));
        return;
    }
    requestToken(m_configuration.tokenUrl(),
                 {{QStringLiteral("oauth_token"), m_requestToken}, {QStringLiteral("oauth_verifier"), verifier}},
                 [this](const QString &response) {
                     m_record->setKeysForResponseString(response, true);
                     if (!m_record->canAuthorize()) {
                         fail(QStringLiteral("no access token"));
                         return;
                     }
                     succeed();
                 });
}

// fail() goes first so that m_ended is set when abort() makes the reply finish; the status
// reported is then "cancelled" and not a network error.
void KWNoteSignIn::cancel()
{
    fail(QStringLiteral("cancelled"));
    if (m_reply)
        m_reply->abort();
}

void KWNoteSignIn::fail(const QString &status)
{
    if (m_ended)
        return;
    // Everything is shut down before the signal, so a slot that calls cancel() causes no second
    // finished().
    end();
    emit finished(false, status);
}

void KWNoteSignIn::succeed()
{
    if (m_ended)
        return;
    end();
    emit finished(true, QString());
}

void KWNoteSignIn::end()
{
    m_ended = true;
    m_browserTimer.stop();
    m_listener.close();
    if (m_dialog) {
        // Hidden and not rejected, since rejected() would lead back into cancel(). Deletion is
        // deferred because this may run inside the dialog's own signal.
        m_dialog->hide();
        m_dialog->deleteLater();
    }
}
