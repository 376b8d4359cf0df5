/*
 * Collects one request in memory, posts it and buffers the reply for the caller to read
 * afterwards. flush() starts the exchange, the reply's signals drive readReply() and
 * uploadProgress(), and end() is the one way out: it records the outcome and emits finished().
 * m_done guards that exit, so whichever comes first of reply, time-out, size limit and cancel
 * decides the result. The request must be written before flush(), which fixes its length and sends
 * it.
 */
#include "notes/KWNoteHTTPTransport.h"

#include "foundation/KWNetworkAccess.h"
#include "foundation/KWNetworkReply.h"
#include "notes/KWEvernoteController.h"
#include "platform/NotificationCenter.h"


const QByteArray KWNoteHTTPTransport::DefaultUserAgent = "Ledrin Note Export/1.0";

namespace {
constexpr qint64 ReadPiece = 16384;
constexpr qint64 ProgressIntervalMs = 100;
} // namespace

KWNoteHTTPTransport::KWNoteHTTPTransport(KWNetworkAccess *network, const QUrl &url, const QByteArray &mediaType,
                                         const QByteArray &userAgent, QObject *parent)
    : QObject(parent), m_network(network), m_url(url), m_mediaType(mediaType), m_userAgent(userAgent)
{
    m_request.reserve(1024);
    // madeProgress() restarts this timer, so it measures silence and not total duration: a long
    // upload that keeps moving is not cut off.
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        end(true, QStringLiteral("The note service did not answer in time."));
    });
}

KWNoteHTTPTransport::~KWNoteHTTPTransport()
{
    // Disconnecting comes first, so that abort() cannot call back into an object being destroyed.
    // finished() is not emitted on this path.
    if (m_networkReply) {
        m_networkReply->disconnect(this);
        m_networkReply->abort();
        m_networkReply->deleteLater();
    }
}

void KWNoteHTTPTransport::flush()
{
    if (m_started)
        return;
    m_started = true;
    m_reply.clear();
    m_requestLength = m_request.size();
    KWNetworkRequest request(m_url);
    request.setContentLength(m_requestLength);
    request.setContentType(m_mediaType);
    request.setRawHeader("Accept", m_mediaType);
    request.setUserAgent(m_userAgent.isEmpty() ? DefaultUserAgent : m_userAgent);
    request.setRedirectPolicy(KWNetworkRequest::RedirectPolicy::NoLessSafe);
    if (!m_network || !m_url.isValid() || (m_url.scheme() != QLatin1String("https") && m_url.scheme() != QLatin1String("http"))) {
        // Nothing was sent; the exchange still ends, after the caller connected.
        QMetaObject::invokeMethod(this, [this] { end(true, QStringLiteral("No note-service address.")); },
                                  Qt::QueuedConnection);
        return;
    }
    KWNetworkReply *reply = m_network->post(request, m_request);
    m_networkReply = reply;
    connect(reply, &KWNetworkReply::readyRead, this, &KWNoteHTTPTransport::readReply);
    connect(reply, &KWNetworkReply::uploadProgress, this, &KWNoteHTTPTransport::uploadProgress);
    connect(reply, &KWNetworkReply::downloadProgress, this, &KWNoteHTTPTransport::madeProgress);
    connect(reply, &KWNetworkReply::finished, this, [this, reply] {
        // Bytes that came with the end are collected first. That can hit the size limit and end
        // the exchange, hence the check that follows.
        readReply();
        if (m_done)
            return;
        // The status is not looked at: the reply's bytes say what happened.
        const KWNetworkReply::Error error = reply->error();
        // An error for which isStatusError() holds still counts as a whole reply, and its body is
        // left for the caller to judge.
        const bool failed = error != KWNetworkReply::NoError && !KWNetworkReply::isStatusError(error);
        end(failed, failed ? reply->errorString() : QString());
    });
    m_sinceProgressPost.start();
    m_stallTimer.start(m_timeoutMs);
}

void KWNoteHTTPTransport::cancel()
{
    if (m_done)
        return;
    m_cancelled = true;
    end(true, QStringLiteral("Cancelled."));
}

bool KWNoteHTTPTransport::read(qsizetype length, QByteArray *out)
{
    // All or nothing: with 10 bytes left, a read of 12 returns false and the position stays. A
    // null `out` skips the bytes.
    if (length < 0 || length > bytesAvailable())
        return false;
    if (out)
        *out = m_reply.mid(m_readPosition, length);
    m_readPosition += length;
    return true;
}

void KWNoteHTTPTransport::readReply()
{
    if (!m_networkReply || m_done)
        return;
    madeProgress();
    while (m_networkReply->bytesAvailable() > 0) {
        const QByteArray piece = m_networkReply->read(ReadPiece);
        if (piece.isEmpty())
            break;
        m_reply += piece;
        // Checked after appending, so the buffer can pass the limit by at most one piece.
        if (m_reply.size() > MaximumReplySize) {
            end(true, QStringLiteral("The note service's reply is too large."));
            return;
        }
    }
}

void KWNoteHTTPTransport::madeProgress()
{
    if (!m_done)
        m_stallTimer.start(m_timeoutMs);
}

void KWNoteHTTPTransport::uploadProgress(qint64 sent, qint64 total)
{
    madeProgress();
    if (!m_document || m_done || m_requestLength <= 0 || sent <= 0)
        return;
    // The last step bypasses the interval, so that the posted progress reaches the end even when
    // it follows another post within 100 ms.
    const bool whole = total > 0 && sent >= total;
    if (!whole && m_sinceProgressPost.elapsed() < ProgressIntervalMs)
        return;
    m_sinceProgressPost.restart();
    platform::NotificationCenter::defaultCenter().post(
        KWEvernoteControllerDocumentProgress, m_document,
        {{QStringLiteral("connection"), QVariant::fromValue<QObject *>(this)},
         {QStringLiteral("progress"), float(sent) / float(m_requestLength)}});
}

void KWNoteHTTPTransport::end(bool failed, const QString &errorString)
{
    if (m_done)
        return;
    // Set before the abort and the signal, so that a slot calling cancel() finds the exchange
    // over. The reply is released with deleteLater() because this may run inside one of its own
    // signals.
    m_done = true;
    m_failed = failed;
    m_errorString = errorString;
    m_stallTimer.stop();
    if (KWNetworkReply *reply = m_networkReply) {
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    emit finished();
}
