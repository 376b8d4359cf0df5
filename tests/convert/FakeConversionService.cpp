#include "FakeConversionService.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

const QString JobPath = QStringLiteral("/ConversionService.svc/pox/");

QByteArray reply(const QString &operation, const QByteArray &inner)
{
    const QByteArray name = operation.toLatin1();
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + name + "Response xmlns=\"http://fake.invalid/conversion\">"
        + inner + "</" + name + "Response>";
}

QByteArray element(const QByteArray &name, const QByteArray &text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

} // namespace

FakeConversionService::FakeConversionService()
{
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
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

void FakeConversionService::readFrom(QTcpSocket *socket)
{
    QByteArray &data = m_pending[socket];
    data += socket->readAll();
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (data.size() < headerEnd + 4 + length)
        return;
    request.body = data.mid(headerEnd + 4, length);
    data.clear();

    const QUrl url = QUrl::fromEncoded("http://host" + request.target);
    request.query = QUrlQuery(url);
    const QString path = url.path();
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
    requests.append(request);
    if (onRequest)
        onRequest(request);
    if (request.kind != silentKind)
        answer(socket, request);
}

void FakeConversionService::answer(QTcpSocket *socket, const Request &request)
{
    int status = 200;
    QByteArray body;
    const QString &kind = request.kind;
    if (kind == QLatin1String("token")) {
        body = tokenReply;
    } else if (kind == QLatin1String("CreateJob")) {
        body = reply(kind, element("CreateJobResult", "job-17"));
    } else if (kind == QLatin1String("GetUploadUrls")) {
        body = reply(kind, element("GetUploadUrlsResult", storageUrl(QStringLiteral("/storage/job-17?sig=abc")).toUtf8()));
    } else if (kind == QLatin1String("GetJobInfo")) {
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
        status = ofKind(kind).size() > refusedCommits ? 201 : 409;
    } else if (kind == QLatin1String("download")) {
        status = downloadStatus;
        body = status == 200 ? result : QByteArray("<html><body>Server Error</body></html>");
    } else {
        body = reply(kind, {});
    }
    socket->write("HTTP/1.1 " + QByteArray::number(status) + " Fake\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}
