#pragma once

// The HTTP side of the fake servers the tests start on 127.0.0.1: one
// request read whole off a connection's bytes, and the connections served.
// Header-only: the programs using it link Qt Network through the floor under
// test, the shared test library does not.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace ledrintest {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                   // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// The request at the start of `pending` once its headers and its whole body
// have arrived (they are then taken off); nothing before.
inline std::optional<HttpRequest> takeHttpRequest(QByteArray &pending)
{
    const qsizetype headerEnd = pending.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    HttpRequest request;
    const QList<QByteArray> lines = pending.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (pending.size() < headerEnd + 4 + length)
        return std::nullopt;
    request.body = pending.mid(headerEnd + 4, length);
    pending.remove(0, headerEnd + 4 + length);
    return request;
}

// Listens on 127.0.0.1 (any free port) and hands each arrival of bytes to
// `read` with the connection and its bytes not yet taken.
inline void serveLoopback(QTcpServer &server, QMap<QTcpSocket *, QByteArray> &pending,
                          std::function<void(QTcpSocket *, QByteArray &)> read)
{
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, &pending, read] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, &server, [&pending, read, socket] {
                QByteArray &bytes = pending[socket];
                bytes += socket->readAll();
                read(socket, bytes);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, &server, [&pending, socket] {
                pending.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

} // namespace ledrintest
