/*
 * Serves a test's pages over real HTTP on a loopback port. The constructor hands the server a
 * handler that takes requests out of the received bytes, notes each path, looks it up and answers.
 * Pages are looked up when the request comes, so a test may fill them in after construction, but
 * it must keep the event loop running to be answered.
 */
#pragma once

// A small web site on 127.0.0.1 for the import: pages by path with their
// status and type; a path with no page is answered 404, a "stalled" one
// never.

#include "support/LoopbackHttp.h"

#include <QMap>
#include <QSet>
#include <QTcpServer>

namespace htmlimporttest {

// The defaults let a test give the body alone and get an HTML page with status 200.
struct SiteResponse {
    SiteResponse(QByteArray body_ = {}, QByteArray type_ = "text/html; charset=utf-8", int status_ = 200,
                 QByteArray extraHeaders_ = {})
        : body(std::move(body_)), type(std::move(type_)), status(status_), extraHeaders(std::move(extraHeaders_))
    {
    }
    QByteArray body;
    QByteArray type;
    int status;
    // Whole header lines, each with its own CR LF, because the blank line that ends the head
    // follows directly.
    QByteArray extraHeaders;
};

class LoopbackSite {
public:
    LoopbackSite()
    {
        ledrintest::serveLoopback(m_server, m_pending, [this](QTcpSocket *socket, QByteArray &bytes) {
            while (auto request = ledrintest::takeHttpRequest(bytes)) {
                QByteArray path = request->target;
                // Noted before the look-up, so stalled and unknown paths are listed too.
                requests << QString::fromLatin1(path);
                // Neither answered nor closed, so the client is left waiting.
                if (stalled.contains(QString::fromLatin1(path)))
                    continue;
                const auto found = pages.constFind(QString::fromLatin1(path));
                const SiteResponse response = found != pages.constEnd() ? *found : SiteResponse{"not here", "text/plain", 404, {}};
                QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\nContent-Type: " + response.type
                                  + "\r\nContent-Length: " + QByteArray::number(response.body.size())
                                  + "\r\nConnection: close\r\n" + response.extraHeaders + "\r\n";
                socket->write(head + response.body);
                socket->disconnectFromHost();
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QMap<QString, SiteResponse> pages;
    QSet<QString> stalled;
    QStringList requests;

private:
    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_pending;
};

} // namespace htmlimporttest
