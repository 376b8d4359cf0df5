/*
 * Wraps one Qt reply and turns its outcome into the app's own error codes. Signals about progress
 * and redirects pass straight through, but the end goes through finish(), which settles error and
 * text before it announces them. Both Qt's finished signal and abort() lead there, and a flag lets
 * only the first through. The Qt reply may be deleted earlier than the wrapper, so each access
 * checks the guarded pointer first.
 */
#include "network/KWQtNetworkReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// Works from the most exact source to the vaguest: named Qt errors, then the HTTP status, then
// Qt's error ranges. A 503 matches no case and becomes ServerError by its status; a failure
// without a status (0) can still be sorted by range.
KWNetworkReply::Error ownError(QNetworkReply::NetworkError error, int status)
{
    switch (error) {
    case QNetworkReply::NoError:
        return KWNetworkReply::NoError;
    case QNetworkReply::OperationCanceledError:
        // Not by abort() (see finish()): past the transfer time-out.
        return KWNetworkReply::Timeout;
    case QNetworkReply::ConnectionRefusedError:
        return KWNetworkReply::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
        return KWNetworkReply::HostNotFound;
    case QNetworkReply::TimeoutError:
        return KWNetworkReply::Timeout;
    case QNetworkReply::RemoteHostClosedError:
        return KWNetworkReply::RemoteClosed;
    case QNetworkReply::SslHandshakeFailedError:
        return KWNetworkReply::SecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return KWNetworkReply::TooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return KWNetworkReply::InsecureRedirect;
    case QNetworkReply::ProtocolUnknownError:
        return KWNetworkReply::ProtocolUnknown;
    default:
        break;
    }
    // The server's status decides (Qt files a 400 under its protocol errors).
    if (status >= 400 && status < 500)
        return KWNetworkReply::ContentError;
    if (status >= 500 && status < 600)
        return KWNetworkReply::ServerError;
    if (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        return KWNetworkReply::ContentError;
    if (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        return KWNetworkReply::ServerError;
    return KWNetworkReply::OtherError;
}

} // namespace

KWQtNetworkReply::KWQtNetworkReply(QNetworkReply *reply, QObject *parent)
    : KWNetworkReply(parent), m_reply(reply), m_url(reply->url())
{
    // Connected to the base class's signals directly, so these reach listeners without any code
    // here running.
    connect(reply, &QNetworkReply::readyRead, this, &KWNetworkReply::readyRead);
    connect(reply, &QNetworkReply::uploadProgress, this, &KWNetworkReply::uploadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &KWNetworkReply::downloadProgress);
    connect(reply, &QNetworkReply::redirected, this, &KWNetworkReply::redirected);
    connect(reply, &QNetworkReply::finished, this, &KWQtNetworkReply::finish);
}

KWQtNetworkReply::~KWQtNetworkReply()
{
    if (QNetworkReply *reply = m_reply) {
        // Disconnected before the abort: abort() emits finished, which would otherwise call
        // finish() on an object being destroyed.
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        // Perhaps inside one of its own signals.
        reply->deleteLater();
    }
}

QUrl KWQtNetworkReply::url() const
{
    // Qt's address changes as redirects are followed; once the Qt reply is gone, the address from
    // construction is given.
    return m_reply ? m_reply->url() : m_url;
}

void KWQtNetworkReply::finish()
{
    if (m_finished || !m_reply)
        return;
    // Set before the signal goes out, so a listener that calls abort() from it returns at once.
    m_finished = true;
    m_error = m_aborted ? Cancelled : ownError(m_reply->error(), httpStatus());
    if (m_error != NoError)
        m_errorString = m_reply->errorString();
    if (m_error != NoError && m_errorString.isEmpty())
        m_errorString = m_aborted ? QStringLiteral("Operation cancelled") : QStringLiteral("Network error");
    emit finished();
}

void KWQtNetworkReply::abort()
{
    if (m_finished || !m_reply)
        return;
    // Must be set before Qt's abort(), since finish() runs inside that call and reads it to report
    // Cancelled instead of Timeout.
    m_aborted = true;
    // Qt finishes the reply within.
    m_reply->abort();
    // Does nothing when Qt's signal has already come through; otherwise it makes sure the end is
    // announced.
    finish();
}

void KWQtNetworkReply::followRedirect()
{
    if (m_reply && !m_finished)
        emit m_reply->redirectAllowed();
}

int KWQtNetworkReply::httpStatus() const
{
    // 0 while no status has arrived, because an unset attribute converts to 0.
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QString KWQtNetworkReply::reasonPhrase() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString() : QString();
}

QByteArray KWQtNetworkReply::rawHeader(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

qint64 KWQtNetworkReply::bytesAvailable() const
{
    // An aborted reply is closed, and reading a closed device makes Qt warn, so it counts as
    // empty.
    return m_reply && m_reply->isOpen() ? m_reply->bytesAvailable() : 0;
}

QByteArray KWQtNetworkReply::read(qint64 maximum)
{
    return m_reply && m_reply->isOpen() ? m_reply->read(maximum) : QByteArray();
}

QByteArray KWQtNetworkReply::readAll()
{
    return m_reply && m_reply->isOpen() ? m_reply->readAll() : QByteArray();
}
