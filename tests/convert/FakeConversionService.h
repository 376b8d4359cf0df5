#pragma once

// The conversion service and its storage, faked on 127.0.0.1: it answers
// the token, the job operations, the block uploads, the commit and the
// download as the real one does, keeps every request for the test, and can
// be told to fail in the ways a test needs.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

class QTcpSocket;

class FakeConversionService : public QTcpServer {
public:
    struct Request {
        QString kind;          // "token", a job operation ("CreateJob"...), "block", "commit", "download"
        QByteArray method;
        QByteArray target;     // path and query as sent
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    FakeConversionService();

    QUrl jobEndpoint() const;
    QUrl tokenEndpoint() const;

    // --- What it answers ---
    QStringList states{QStringLiteral("Running"), QStringLiteral("Completed")}; // one per GetJobInfo, the last repeated
    quint32 resultCode = 0;
    QByteArray tokenReply = "wrap_access_token=tok%2Ben%3D1&wrap_access_token_expires_in=3600";
    // When set, a token request with another password is refused: status
    // 401 and `refusal` as its body.
    QString acceptedPassword;
    QByteArray refusal = "Authentication failed: unknown account name or wrong password";
    int blockStatus = 201;
    int refusedCommits = 0;    // commits answered 409 before one is taken
    QByteArray downloadUrl;    // empty: the fake's own result
    int downloadStatus = 200;
    QByteArray result = "the converted document";
    QString silentKind;        // requests of this kind are never answered
    // Called as each request arrives, before it is answered.
    std::function<void(const Request &)> onRequest;

    // --- What it got ---
    QList<Request> requests;
    QStringList kinds() const;
    QList<Request> ofKind(const QString &kind) const;

private:
    void readFrom(QTcpSocket *socket, QByteArray &bytes);
    void answer(QTcpSocket *socket, const Request &request);
    QString storageUrl(const QString &path) const;

    QMap<QTcpSocket *, QByteArray> m_pending;
    int m_jobInfoCount = 0;
};
