/*
 * Answers the conversion client over real loopback sockets, so tests exercise its whole network
 * path. Bytes gather per socket until they make a complete request, which is then given a kind by
 * its path, recorded, shown to the test's hook and answered. The answers follow from the public
 * fields and from what came before: status replies step through a list of states, and commits are
 * counted against the number to refuse. Tests set those fields before the request they concern and
 * read the record afterwards.
 */
#include "FakeConversionService.h"

#include "support/LoopbackHttp.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

// Ends in a slash, unlike the endpoint handed to the client, so that what remains of a path after
// it is just the operation's name.
const QString JobPath = QStringLiteral("/ConversionService.svc/pox/");

QByteArray reply(const QString &operation, const QByteArray &inner)
{
    const QByteArray name = operation.toLatin1();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + name + "Response xmlns=\"http://fake.invalid/conversion\">"
        + inner + "</" + name + "Response>";
}

// The text goes in as it is, without escaping, so it must not contain an ampersand or a less-than
// sign; the storage address keeps to a single query item for that reason.
QByteArray element(const QByteArray &name, const QByteArray &text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

FakeConversionService::FakeConversionService()
{
    ledrintest::serveLoopback(*this, m_pending,
                              [this](QTcpSocket *socket, QByteArray &bytes) { readFrom(socket, bytes); });
}

QUrl FakeConversionService::jobEndpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ConversionService.svc/pox").arg(serverPort()));
}

QUrl FakeConversionService::tokenEndpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/issue/wrap/WRAPv0.9").arg(serverPort()));
}

QString FakeConversionService::storageUrl(const QString &path) const
{
    // The path is put in last, so a percent sign in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QStringList FakeConversionService::kinds() const
{
    QStringList out;
    for (const Request &r : requests)
        out.append(r.kind);
    return out;
}

QList<FakeConversionService::Request> FakeConversionService::ofKind(const QString &kind) const
{
    QList<Request> out;
    for (const Request &r : requests) {
        if (r.kind == kind)
            out.append(r);
    }
    return out;
}

void FakeConversionService::readFrom(QTcpSocket *socket, QByteArray &bytes)
{
    // Empty until a whole request has arrived, so one that comes in several pieces is recorded and
    // answered once.
    const std::optional<ledrintest::HttpRequest> http = ledrintest::takeHttpRequest(bytes);
    if (!http)
        return;
    Request request;
    request.method = http->method;
    request.target = http->target;
    request.headers = http->headers;
    request.body = http->body;

    // The target holds only path and query; the host is there to make it a complete address to
    // parse and is not used.
    const QUrl url = QUrl::fromEncoded("http://host" + request.target);
    request.query = QUrlQuery(url);
    const QString path = url.path();
    // Blocks and their commit share one path and differ only in the comp item of the query. A path
    // that matches none of the prefixes counts as the download, which covers the results address
    // given out below.
    if (path.startsWith(QLatin1String("/issue/wrap/")))
        request.kind = QStringLiteral("token");
    else if (path.startsWith(JobPath))
        request.kind = path.mid(JobPath.size());
    else if (path.startsWith(QLatin1String("/storage/")))
        request.kind = request.query.queryItemValue(QStringLiteral("comp")) == QLatin1String("blocklist")
            ? QStringLiteral("commit")
            : QStringLiteral("block");
    else
        request.kind = QStringLiteral("download");
    // Recorded before the hook and the answer: the hook can already find it in the list, and the
    // commit count below includes the current request.
    requests.append(request);
    if (onRequest)
        onRequest(request);
    // A silent request stays on record with its connection left open, so only the client's own
    // timeout can end it.
    if (request.kind != silentKind)
        answer(socket, request);
}

void FakeConversionService::answer(QTcpSocket *socket, const Request &request)
{
    int status = 200;
    QByteArray body;
    const QString &kind = request.kind;
    if (kind == QLatin1String("token")) {
        // The query parser leaves a plus sign as it is, so a blank in the password has to arrive
        // as %20 to match.
        const QString password = QUrlQuery(QString::fromUtf8(request.body))
                                     .queryItemValue(QStringLiteral("wrap_password"), QUrl::FullyDecoded);
        const bool refused = !acceptedPassword.isEmpty() && password != acceptedPassword;
        status = refused ? 401 : 200;
        body = refused ? refusal : tokenReply;
    } else if (kind == QLatin1String("CreateJob")) {
        body = reply(kind, element("CreateJobResult", "job-17"));
    } else if (kind == QLatin1String("GetUploadUrls")) {
        body = reply(kind, element("GetUploadUrlsResult", storageUrl(QStringLiteral("/storage/job-17?sig=abc")).toUtf8()));
    } else if (kind == QLatin1String("GetJobInfo")) {
        // With two states the index runs 0, 1, 1 and so on, so polling too often is harmless. An
        // empty list gives index -1, for which value() returns an empty state.
        const QString state = states.value(std::min<qsizetype>(m_jobInfoCount++, states.size() - 1));
        body = reply(kind, element("GetJobInfoResult",
                                   element("JobId", "job-17") + element("EstimatedWorkTime", "PT30S")
                                       + element("PollInterval", "PT1S") + element("Completeness", "45")
                                       + element("State", state.toUtf8())
                                       + element("ResultCode", QByteArray::number(resultCode))));
    } else if (kind == QLatin1String("GetDownloadUrls")) {
        body = reply(kind, element("GetDownloadUrlsResult", downloadUrl.isEmpty()
                                                               ? storageUrl(QStringLiteral("/results/job-17")).toUtf8()
                                                               : downloadUrl));
    } else if (kind == QLatin1String("block")) {
        status = blockStatus;
    } else if (kind == QLatin1String("commit")) {
        // With one commit to refuse, the first gives 1 > 1 and is answered 409, the second gives 2
        // > 1 and is taken.
        status = ofKind(kind).size() > refusedCommits ? 201 : 409;
    } else if (kind == QLatin1String("download")) {
        status = downloadStatus;
        // A failed download still has a body, so a client that ignored the status would save this
        // page as the document.
        body = status == 200 ? result : QByteArray("<html><body>Server Error</body></html>");
    } else {
        // Operations without a result, such as StartJob and CancelJob, get an empty response
        // element named after them.
        body = reply(kind, {});
    }
    // Each connection serves one request. The length lets the client tell a complete body from one
    // cut short.
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the bytes waiting to be written have gone out, so the answer is not lost.
    socket->disconnectFromHost();
}
