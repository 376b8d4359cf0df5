#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

// The answer to one request of KWNetworkAccess, filled as it arrives. It
// belongs to the access object that sent it (its parent) until deleted: the
// receiver of finished() deletes it with deleteLater(). finished() comes
// exactly once, also after abort(); abort() may be called from any slot,
// the reply's own included. Main thread.
class KWNetworkReply : public QObject {
    Q_OBJECT
public:
    enum Error {
        NoError,
        // abort() was called.
        Cancelled,
        ConnectionRefused,
        HostNotFound,
        // No byte moved for the request's transfer time-out.
        Timeout,
        // The server closed the connection before the whole reply.
        RemoteClosed,
        SecureConnectionFailed,
        TooManyRedirects,
        // A redirect that would lower the connection's safety.
        InsecureRedirect,
        // The address's scheme is not one the network code speaks.
        ProtocolUnknown,
        // The server answered with a 4xx status.
        ContentError,
        // The server answered with a 5xx status.
        ServerError,
        // The network module could not be loaded.
        Unavailable,
        OtherError,
    };
    Q_ENUM(Error)

    using QObject::QObject;

    virtual QUrl url() const = 0;
    virtual bool isFinished() const = 0;
    virtual Error error() const = 0;
    virtual QString errorString() const = 0;
    // Ends the request at once (finished() follows, error Cancelled unless
    // it had finished); nothing more arrives.
    virtual void abort() = 0;
    // Lets a redirect announced by redirected() be followed (the
    // UserVerified policy); a redirect neither followed nor aborted waits.
    virtual void followRedirect() = 0;

    // The HTTP status of the server's answer; 0 when none came.
    virtual int httpStatus() const = 0;
    virtual QString reasonPhrase() const = 0;
    // A header of the answer; empty when it has none.
    virtual QByteArray rawHeader(const QByteArray &name) const = 0;

    // The answer's body as it arrives.
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maximum) = 0;
    virtual QByteArray readAll() = 0;

    // Whether an HTTP status came with the answer.
    bool hasHttpStatus() const { return httpStatus() != 0; }
    // Errors that only repeat the server's status: an answer came.
    static bool isStatusError(Error error) { return error == ContentError || error == ServerError; }

signals:
    void finished();
    void readyRead();
    void uploadProgress(qint64 sent, qint64 total);
    void downloadProgress(qint64 received, qint64 total);
    void redirected(const QUrl &url);
};
