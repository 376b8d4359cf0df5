/*
 * Answers HTTP requests on the loopback interface with prepared replies and keeps what arrived.
 * Bytes collect in a "buffer" property on each socket until the headers and the announced body are
 * complete. The request is recorded before its reply is chosen, so one that is dropped or left
 * unanswered still counts. Everything runs from socket signals, so the test has to keep the event
 * loop going.
 */
#include "fieldscripts/HttpStub.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace scripttest {

QByteArray HttpStub::Request::header(const QByteArray &name) const
{
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() takes off the value. Names
    // match in any case, and the first match wins.
    for (const QByteArray &line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

HttpStub::HttpStub() : m_server(new QTcpServer(this))
{
    // Without a port argument the system picks a free one, so several stubs can run side by side.
    m_server->listen(QHostAddress::LocalHost);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setParent(this);
            socket->setProperty("buffer", QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    });
}

HttpStub::~HttpStub() = default;

quint16 HttpStub::port() const
{
    return m_server->serverPort();
}

QString HttpStub::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void HttpStub::read(QTcpSocket *socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    // A request may come in pieces. Until the blank line has arrived, the bytes wait in the buffer
    // for the next call.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    request.headers = buffer.left(end);
    const QList<QByteArray> first = request.headers.left(request.headers.indexOf("\r\n")).split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    // A missing Content-Length gives 0, so a GET is complete at its blank line. The 4 below is the
    // length of that "\r\n\r\n".
    const int length = request.header("Content-Length").toInt();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    socket->setProperty("buffer", buffer.mid(end + 4 + length));
    requests.append(request);
    // The query is cut off for the lookup: "/submit?a=x" finds the reply for "/submit", and a path
    // without an entry gets the general reply.
    const Reply reply = replies.value(request.target.split('?').value(0), this->reply);
    if (reply.never)
        return;
    if (reply.close) {
        socket->abort();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size())
        + "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n" + reply.body;
    socket->write(out);
    // Closes after the pending bytes are written, unlike abort() above, which drops the connection
    // at once.
    socket->disconnectFromHost();
}

} // namespace scripttest
