#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class KWNetworkAccess;
class KWNetworkReply;

// One remote call of the note service over HTTP: the request is written
// into it, flush() posts it, and the reply is read back once finished() was
// emitted. Every exchange ends: with the reply, a network error, cancel()
// or when nothing moved for the no-progress time-out. While a document is
// set, the upload's progress is posted for it (at most once per 100 ms).
// One transport serves one exchange. Main thread.
class KWNoteHTTPTransport : public QObject {
    Q_OBJECT
public:
    static const QByteArray DefaultUserAgent;
    static constexpr int DefaultNoProgressTimeoutMs = 120000;
    // Replies above this are refused.
    static constexpr qsizetype MaximumReplySize = 16 * 1024 * 1024;

    KWNoteHTTPTransport(KWNetworkAccess *network, const QUrl &url, const QByteArray &mediaType,
                        const QByteArray &userAgent = {}, QObject *parent = nullptr);
    ~KWNoteHTTPTransport() override;

    QUrl url() const { return m_url; }
    void setURL(const QUrl &url) { m_url = url; }
    // The document whose upload progress is posted; none posts nothing.
    void setDocument(QObject *document) { m_document = document; }
    QObject *document() const { return m_document; }
    void setNoProgressTimeout(int ms) { m_timeoutMs = ms; }

    void write(const QByteArray &bytes) { m_request += bytes; }
    // Posts what was written; finished() follows exactly once.
    void flush();
    // Ends the exchange at once, as failed.
    void cancel();

    bool isDone() const { return m_done; }
    // The exchange ended without a whole reply (network error, time-out,
    // cancel, a reply too large).
    bool failed() const { return m_failed; }
    bool timedOut() const { return m_timedOut; }
    bool wasCancelled() const { return m_cancelled; }
    // Status only, never reply bytes.
    QString errorString() const { return m_errorString; }

    // Reply bytes not read yet.
    qsizetype bytesAvailable() const { return m_reply.size() - m_readPosition; }
    // The next `length` bytes of the reply; false (nothing read) when the
    // reply holds fewer: the reply is cut or not what the caller expects.
    bool read(qsizetype length, QByteArray *out);

signals:
    void finished();

private:
    void readReply();
    void madeProgress();
    void uploadProgress(qint64 sent, qint64 total);
    void end(bool failed, const QString &errorString);

    KWNetworkAccess *m_network;
    QUrl m_url;
    QByteArray m_mediaType;
    QByteArray m_userAgent;
    QPointer<QObject> m_document;
    QByteArray m_request;
    qsizetype m_requestLength = 0;
    QByteArray m_reply;
    qsizetype m_readPosition = 0;
    QPointer<KWNetworkReply> m_networkReply;
    QTimer m_stallTimer;
    QElapsedTimer m_sinceProgressPost;
    int m_timeoutMs = DefaultNoProgressTimeoutMs;
    bool m_started = false;
    bool m_done = false;
    bool m_failed = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
    QString m_errorString;
};
