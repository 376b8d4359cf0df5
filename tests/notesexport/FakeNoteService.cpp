#include "FakeNoteService.h"

#include "support/LoopbackHttp.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>

namespace {

const QString RequestToken = QStringLiteral("RT");
const QString RequestSecret = QStringLiteral("RS");
const QString Verifier = QStringLiteral("V");
const QString AccessToken = QStringLiteral("AT");
const QString BusinessToken = QStringLiteral("BT");

// RFC 3986: everything but ALPHA, DIGIT, '-', '.', '_', '~' as %XX.
QByteArray rfc3986(const QString &text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~')
            out += c;
        else
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

QByteArray jsonReply(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

FakeNoteService::FakeNoteService()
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

void FakeNoteService::readFrom(QTcpSocket *socket, QByteArray &bytes)
{
    const std::optional<ledrintest::HttpRequest> http = ledrintest::takeHttpRequest(bytes);
    if (!http)
        return;
    Request request;
    request.method = http->method;
    request.headers = http->headers;
    request.body = http->body;
    const QUrl url = QUrl::fromEncoded("http://host" + http->target);
    request.path = url.path();
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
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
    } else if (request.path.startsWith(QLatin1String("/edam/"))) {
        const QJsonObject call = QJsonDocument::fromJson(request.body).object();
        request.call = call.value(QStringLiteral("method")).toString();
        request.args = call.value(QStringLiteral("args")).toObject();
    }
    requests.append(request);
    answer(socket, requests.last());
}

bool FakeNoteService::verify(const Request &request, const QString &tokenSecret) const
{
    QList<QByteArray> pairs;
    for (auto it = request.form.begin(); it != request.form.end(); ++it) {
        if (it.key() != QLatin1String("oauth_signature"))
            pairs.append(rfc3986(it.key()) + '=' + rfc3986(it.value()));
    }
    std::sort(pairs.begin(), pairs.end());
    const QByteArray base = request.method + '&' + rfc3986(serviceUrl().toString() + request.path) + '&'
        + rfc3986(QString::fromLatin1(pairs.join('&')));
    const QByteArray key = rfc3986(QString::fromLatin1(ConsumerSecret)) + '&' + rfc3986(tokenSecret);
    const QByteArray expected = QMessageAuthenticationCode::hash(base, key, QCryptographicHash::Sha1).toBase64();
    return request.form.value(QStringLiteral("oauth_consumer_key")) == QLatin1String(ConsumerKey)
        && request.form.value(QStringLiteral("oauth_signature_method")) == QLatin1String("HMAC-SHA1")
        && request.form.value(QStringLiteral("oauth_signature")).toLatin1() == expected;
}

QByteArray FakeNoteService::tokenReply(const Request &request, int *status)
{
    const bool accessStep = request.form.contains(QStringLiteral("oauth_verifier"));
    if (!verify(request, accessStep ? RequestSecret : QString())) {
        ++badSignatures;
        *status = 401;
        return "oauth_problem=signature_invalid";
    }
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
    const QString token = request.args.value(QStringLiteral("authenticationToken")).toString();
    auto result = [](const QJsonValue &value) { return jsonReply({{QStringLiteral("result"), value}}); };
    auto userException = [](int code, const QString &parameter) {
        return jsonReply({{QStringLiteral("userException"),
                           QJsonObject{{QStringLiteral("errorCode"), code}, {QStringLiteral("parameter"), parameter}}}});
    };
    if (!request.call.isEmpty() && request.call == silentCall)
        return;
    if (request.path == QLatin1String("/oauth")) {
        body = tokenReply(request, &status);
    } else if (request.path == QLatin1String("/OAuth.action")) {
        // The user agrees at once; the browser goes back to the application.
        const QMap<QString, QString> &form = request.form;
        const auto callback = std::find_if(requests.rbegin(), requests.rend(), [](const Request &r) {
            return r.form.contains(QStringLiteral("oauth_callback"));
        });
        QUrl back(callback == requests.rend() ? QString() : callback->form.value(QStringLiteral("oauth_callback")));
        back.setQuery(QStringLiteral("oauth_token=%1&oauth_verifier=%2")
                          .arg(form.value(QStringLiteral("oauth_token")), Verifier));
        status = 302;
        location = back.toEncoded();
    } else if (request.call == QLatin1String("authenticateToBusiness")) {
        body = hasBusiness && token == AccessToken
            ? result(QJsonObject{{QStringLiteral("authenticationToken"), BusinessToken},
                                 {QStringLiteral("noteStoreUrl"), businessStore().toString()}})
            : userException(3, QStringLiteral("business"));
    } else if (request.call == QLatin1String("revokeLongSession")) {
        revokedTokens.append(token);
        body = result(QJsonValue::Null);
    } else if (request.call == QLatin1String("listNotebooks")) {
        const bool business = request.path == businessStore().path();
        if ((business && (businessListFails || token != BusinessToken)) || (!business && token != AccessToken))
            body = userException(9, QStringLiteral("authenticationToken"));
        else
            body = result(QJsonArray::fromVariantList(business ? businessNotebooks : personalNotebooks));
    } else if (request.call == QLatin1String("getDefaultNotebook")) {
        body = token == AccessToken ? result(QJsonObject{{QStringLiteral("guid"), defaultGuid}})
                                    : userException(9, QStringLiteral("authenticationToken"));
    } else if (request.call == QLatin1String("createNote")) {
        if (createNoteCutConnection) {
            socket->abort();
            return;
        }
        if (createNoteErrorCode)
            body = userException(createNoteErrorCode, createNoteParameter);
        else if (createNoteSystemError)
            body = jsonReply({{QStringLiteral("systemException"),
                               QJsonObject{{QStringLiteral("errorCode"), 1}, {QStringLiteral("message"), "down"}}}});
        else
            body = result(QJsonObject{{QStringLiteral("guid"), QStringLiteral("note-1")}});
    } else {
        status = 404;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
    if (!location.isEmpty())
        head += "Location: " + location + "\r\n";
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}
