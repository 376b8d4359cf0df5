#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace scripttest {

// An HTTP server on 127.0.0.1 for one test: records every raw request and
// answers each with the reply set for it (or never, or by closing).
class HttpStub : public QObject {
public:
    struct Reply {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray contentType = "text/plain";
        QByteArray body = "Thanks";
        QByteArray extraHeaders; // lines ending in \r\n
        bool never = false;      // keep the connection open, answer nothing
        bool close = false;      // close without answering
    };
    struct Request {
        QByteArray method, target, headers, body;
        QByteArray header(const QByteArray &name) const;
    };

    HttpStub();
    ~HttpStub() override;
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/submit")) const;
    Reply reply;
    // Replies for particular paths (the target up to its query).
    QMap<QByteArray, Reply> replies;
    QList<Request> requests;

private:
    void read(QTcpSocket *socket);
    QTcpServer *m_server;
};

} // namespace scripttest
