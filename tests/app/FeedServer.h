/*
 * Serves one fixed answer over HTTP on the local machine, so that code which fetches a feed can be
 * tested without a network. The constructor starts listening, url gives the address, and requests
 * counts the answers. Replies are driven by socket signals, so the test needs a running event
 * loop.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// A one-page HTTP server on 127.0.0.1: every request gets `body` with
// `status`, and the connection closes.
class FeedServer : public QTcpServer {
public:
    explicit FeedServer(QByteArray body = {}, int status = 200) : m_body(std::move(body)), m_status(status)
    {
        // Port 0 lets the system pick a free one; url reads it back with serverPort.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // TCP may deliver the header in pieces, so nothing is answered before the
                    // blank line that ends it.
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    m_request.clear();
                    socket->write("HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n"
                                  + m_body);
                    // Qt closes the connection after the pending bytes are written, so the answer
                    // isn't cut off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort())); }

    // An address where nobody listens: a port just given up.
    static QUrl unreachableUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port));
    }

    int requests = 0;

private:
    QByteArray m_body;
    int m_status;
    QByteArray m_request;
};
