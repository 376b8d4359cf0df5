/*
 * Runs a loopback HTTP server that plays a note service: the OAuth 1.0 sign-in and the Thrift
 * calls that follow it. Incoming bytes go to readFrom, which logs the parsed request in requests
 * and passes that log entry to answer. There the path picks an OAuth token reply, a redirect or a
 * Thrift processor, which calls Stores. Stores acts on the service's settings and hands its
 * outcome back through flags that answer reads straight after the call. Held calls wait in m_held
 * until letHeldCallsGo answers them again from the log.
 */
#include "FakeNoteService.h"

#include "notestore/NoteStore.h"
#include "notestore/UserStore.h"
#include "support/LoopbackHttp.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

namespace {

const QString RequestToken = QStringLiteral("RT");
const QString RequestSecret = QStringLiteral("RS");
const QString Verifier = QStringLiteral("V");
const QString AccessToken = QStringLiteral("AT");
const QString BusinessToken = QStringLiteral("BT");

// RFC 3986: everything but ALPHA, DIGIT, '-', '.', '_', '~' as %XX.
QByteArray rfc3986(const QString &text)
{
    // Works on UTF-8 bytes, not characters: a space becomes %20 and é becomes %C3%A9. Padding to
    // two digits matters for small values, so a newline gives %0A.
    QByteArray out;
    for (const char c : text.toUtf8()) {
        // A byte of 0x80 or more may be negative as a plain char, which std::isalnum must not be
        // given.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

notestore::EDAMUserException userException(int code, const char *parameter)
{
    notestore::EDAMUserException e;
    e.errorCode = notestore::EDAMErrorCode::type(code);
    e.__set_parameter(parameter);
    return e;
}

} // namespace

// The stores' side of the calls, for Thrift's processors: answers the
// request in `request` from the service's settings.
class FakeNoteService::Stores : public notestore::UserStoreIf, public notestore::NoteStoreIf {
public:
    explicit Stores(FakeNoteService &service) : m_service(service) {}

    // Set by answer just for the length of one process() call and null otherwise, so the methods
    // here may run only from there.
    Request *request = nullptr;
    bool silent = false; // no answer at all
    bool held = false;   // no answer until let go
    bool cut = false;    // the connection closed without a reply

    void revokeLongSession(const std::string &token) override
    {
        begin("revokeLongSession", token);
        // Any token is accepted. A silent call still reaches this line, because silence withholds
        // the reply and not the effect.
        m_service.revokedTokens.append(request->token);
    }
    void authenticateToBusiness(notestore::AuthenticationResult &result, const std::string &token) override
    {
        begin("authenticateToBusiness", token);
        // The generated processor turns a thrown exception into a Thrift reply, so a refusal still
        // travels as HTTP 200.
        if (!m_service.hasBusiness || request->token != AccessToken)
            throw userException(3, "business");
        result.__set_authenticationToken(BusinessToken.toStdString());
        result.__set_noteStoreUrl(m_service.businessStore().toString().toStdString());
    }
    void listNotebooks(std::vector<notestore::Notebook> &result, const std::string &token) override
    {
        begin("listNotebooks", token);
        const bool business = request->path == m_service.businessStore().path();
        // Each store takes its own token: AT sent to the business path is refused just like BT
        // sent to the personal one. businessListFails gives the same error as a wrong token.
        if (business ? (m_service.businessListFails || request->token != BusinessToken) : request->token != AccessToken)
            throw userException(9, "authenticationToken");
        for (const QVariant &item : business ? m_service.businessNotebooks : m_service.personalNotebooks) {
            notestore::Notebook notebook;
            notebook.__set_guid(item.toMap().value(QStringLiteral("guid")).toString().toStdString());
            notebook.__set_name(item.toMap().value(QStringLiteral("name")).toString().toStdString());
            result.push_back(notebook);
        }
    }
    void getDefaultNotebook(notestore::Notebook &result, const std::string &token) override
    {
        begin("getDefaultNotebook", token);
        // Holding comes before the token check. The empty result is thrown away by answer, and the
        // whole call runs again once let go, token check included.
        if (m_service.holdDefaultNotebook) {
            held = true;
            return;
        }
        if (request->token != AccessToken)
            throw userException(9, "authenticationToken");
        result.__set_guid(m_service.defaultGuid.toStdString());
    }
    void createNote(notestore::Note &result, const std::string &token, const notestore::Note &note) override
    {
        begin("createNote", token);
        // Returning before anything is stored means a held note enters madeNotes only if its call
        // is later let go, and then once.
        if (m_service.holdCreateNote) {
            held = true;
            return;
        }
        // Kept before the error settings are looked at, so the log shows the note even when the
        // call is refused.
        request->note = note;
        // Cutting does not stop the call: without an error setting the note still lands in
        // madeNotes while the client sees only a dropped connection.
        cut = m_service.createNoteCutConnection;
        // Zero means no user error. A nonzero code wins over createNoteSystemError when both are
        // set.
        if (m_service.createNoteErrorCode)
            throw userException(m_service.createNoteErrorCode, m_service.createNoteParameter.toUtf8().constData());
        if (m_service.createNoteSystemError) {
            notestore::EDAMSystemException e;
            e.errorCode = notestore::EDAMErrorCode::INTERNAL_ERROR;
            e.__set_message("down");
            throw e;
        }
        result = note;
        // The guid is the same for all notes, so it can't tell two made notes apart.
        result.__set_guid("note-1");
        m_service.madeNotes.append(result);
    }

private:
    void begin(const char *call, const std::string &token)
    {
        // Writes into the log entry itself, which is how calls() can later find the request by
        // name.
        request->call = QString::fromLatin1(call);
        request->token = QString::fromStdString(token);
        silent = request->call == m_service.silentCall;
    }

    FakeNoteService &m_service;
};

FakeNoteService::~FakeNoteService() = default;

FakeNoteService::FakeNoteService() : m_stores(std::make_shared<Stores>(*this))
{
    ledrintest::serveLoopback(*this, m_pending,
                              [this](QTcpSocket *socket, QByteArray &bytes) { readFrom(socket, bytes); });
}

QUrl FakeNoteService::serviceUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
}

QUrl FakeNoteService::personalStore() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/edam/note/s1").arg(serverPort()));
}

QUrl FakeNoteService::businessStore() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/edam/note/biz").arg(serverPort()));
}

QList<FakeNoteService::Request> FakeNoteService::calls(const QString &name) const
{
    QList<Request> out;
    for (const Request &r : requests) {
        if (r.call == name)
            out.append(r);
    }
    return out;
}

void FakeNoteService::letHeldCallsGo()
{
    // The hold settings must be off during the replay, or Stores would hold the same calls again.
    // They are put back below so that later calls are held as before.
    const bool holdingNotes = std::exchange(holdCreateNote, false);
    const bool holdingDefault = std::exchange(holdDefaultNotebook, false);
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, index] : held) {
        // A call whose client has gone is dropped, so its note is never made. The rest reuse their
        // log entries and are not logged twice; requests must not be shortened while calls are
        // held.
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, requests[index]);
    }
    holdCreateNote = holdingNotes;
    holdDefaultNotebook = holdingDefault;
}

int FakeNoteService::heldCallsWaiting() const
{
    return int(std::count_if(m_held.begin(), m_held.end(), [](const auto &held) {
        return held.first && held.first->state() == QAbstractSocket::ConnectedState;
    }));
}

void FakeNoteService::readFrom(QTcpSocket *socket, QByteArray &bytes)
{
    const std::optional<ledrintest::HttpRequest> http = ledrintest::takeHttpRequest(bytes);
    if (!http)
        return;
    Request request;
    request.method = http->method;
    request.headers = http->headers;
    request.body = http->body;
    // The host is a filler that lets the request target parse as a full URL; only path and query
    // are used.
    const QUrl url = QUrl::fromEncoded("http://host" + http->target);
    request.path = url.path();
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // A repeated name keeps its last value in form, while formOrder lists each occurrence.
        request.form.insert(name, value);
        request.formOrder.append(name);
    }
    if (request.path == QLatin1String("/oauth")) {
        for (const QByteArray &pair : request.body.split('&')) {
            const QList<QByteArray> parts = pair.split('=');
            const QString name = QUrl::fromPercentEncoding(parts.value(0));
            request.form.insert(name, QUrl::fromPercentEncoding(parts.value(1)));
            request.formOrder.append(name);
        }
    }
    requests.append(request);
    // Passes the entry in the list, not the local copy, so that what Stores fills in stays in the
    // log.
    answer(socket, requests.last());
}

bool FakeNoteService::verify(const Request &request, const QString &tokenSecret) const
{
    QList<QByteArray> pairs;
    for (auto it = request.form.begin(); it != request.form.end(); ++it) {
        // The signature can't cover itself, so it is left out of the signed text.
        if (it.key() != QLatin1String("oauth_signature"))
            pairs.append(rfc3986(it.key()) + '=' + rfc3986(it.value()));
    }
    // OAuth orders the pairs by their encoded form, hence sorting after the encoding.
    std::sort(pairs.begin(), pairs.end());
    const QByteArray base = request.method + '&' + rfc3986(serviceUrl().toString() + request.path) + '&'
        + rfc3986(QString::fromLatin1(pairs.join('&')));
    // The & stays even when the token secret is empty, as it is in the first step.
    const QByteArray key = rfc3986(QString::fromLatin1(ConsumerSecret)) + '&' + rfc3986(tokenSecret);
    const QByteArray expected = QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
    return request.form.value(QStringLiteral("oauth_consumer_key")) == QLatin1String(ConsumerKey)
        && request.form.value(QStringLiteral("oauth_signature_method")) == QLatin1String("HMAC-SHA1")
        && request.form.value(QStringLiteral("oauth_signature")).toLatin1() == expected;
}

QByteArray FakeNoteService::tokenReply(const Request &request, int *status)
{
    // The verifier marks the second step, which is signed with the secret handed out in the first.
    // On success status is left alone, so the caller must preset it.
    const bool accessStep = request.form.contains(QStringLiteral("oauth_verifier"));
    if (!verify(request, accessStep ? RequestSecret : QString())) {
        ++badSignatures;
        *status = 401;
        return "oauth_problem=signature_invalid";
    }
    // Counts the signature alone: a well signed request with a wrong token or verifier is still
    // counted here, then gets 401.
    ++goodSignatures;
    if (!accessStep)
        return "oauth_token=" + RequestToken.toLatin1() + "&oauth_token_secret=" + RequestSecret.toLatin1()
            + "&oauth_callback_confirmed=true";
    if (request.form.value(QStringLiteral("oauth_token")) != RequestToken
        || request.form.value(QStringLiteral("oauth_verifier")) != Verifier) {
        *status = 401;
        return "oauth_problem=token_rejected";
    }
    return "oauth_token=" + AccessToken.toLatin1() + "&oauth_token_secret=&edam_noteStoreUrl="
        + rfc3986(personalStore().toString()) + "&edam_userId=1";
}

void FakeNoteService::answer(QTcpSocket *socket, Request &request)
{
    int status = 200;
    QByteArray body;
    QByteArray location;
    if (request.path == QLatin1String("/oauth")) {
        body = tokenReply(request, &status);
    } else if (request.path == QLatin1String("/OAuth.action")) {
        // The user agrees at once; the browser goes back to the application.
        const QMap<QString, QString> &form = request.form;
        // Searches from the newest request back, so a repeated sign-in returns to its own callback
        // and not an earlier one.
        const auto callback = std::find_if(requests.rbegin(), requests.rend(), [](const Request &r) {
            return r.form.contains(QStringLiteral("oauth_callback"));
        });
        QUrl back(callback == requests.rend() ? QString() : callback->form.value(QStringLiteral("oauth_callback")));
        // Replaces the callback's whole query: /cb?x=1 becomes
        // /cb?oauth_token=RT&oauth_verifier=V.
        back.setQuery(QStringLiteral("oauth_token=%1&oauth_verifier=%2")
                          .arg(form.value(QStringLiteral("oauth_token")), Verifier));
        status = 302;
        location = back.toEncoded();
    } else if (request.path.startsWith(QLatin1String("/edam/"))) {
        using apache::thrift::protocol::TBinaryProtocol;
        using apache::thrift::transport::TMemoryBuffer;
        // Strict reading: a call must carry the protocol's version header.
        auto in = std::make_shared<TBinaryProtocol>(
            std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t *>(request.body.data()),
                                            uint32_t(request.body.size())),
            0, 0, true, true);
        auto out = std::make_shared<TMemoryBuffer>();
        std::unique_ptr<apache::thrift::TProcessor> processor;
        if (request.path == QLatin1String("/edam/user"))
            processor = std::make_unique<notestore::UserStoreProcessor>(m_stores);
        else
            processor = std::make_unique<notestore::NoteStoreProcessor>(m_stores);
        m_stores->request = &request;
        // One Stores object serves all calls, so flags left from the previous call must be cleared
        // first.
        m_stores->silent = m_stores->held = m_stores->cut = false;
        try {
            processor->process(in, std::make_shared<TBinaryProtocol>(out), nullptr);
        } catch (const std::exception &) {
            // An unreadable call: closed without a reply.
            m_stores->cut = true;
        }
        m_stores->request = nullptr;
        // Stores a position because the list may move its entries as it grows. The subtraction
        // needs request to be an element of requests; the third one gives 2.
        if (m_stores->held)
            m_held.append({socket, qsizetype(&request - requests.data())});
        // The socket stays open with nothing written, so the client goes on waiting. This comes
        // before the cut check, so a silent call is not cut.
        if (m_stores->silent || m_stores->held)
            return;
        if (m_stores->cut) {
            socket->abort();
            return;
        }
        body = QByteArray::fromStdString(out->getBufferAsString());
    } else {
        status = 404;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    socket->write(head + "\r\n" + body);
    // Closes only after the pending bytes are written, unlike abort above, which drops them.
    socket->disconnectFromHost();
}
