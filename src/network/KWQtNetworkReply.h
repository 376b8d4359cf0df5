/*
 * Declares the adapter between Qt's reply and the app's reply interface; the result is kept in its
 * own fields, so it can be read after the Qt reply is deleted.
 */
#pragma once

#include "foundation/KWNetworkReply.h"

#include <QPointer>

class QNetworkReply;

// A KWNetworkReply over a reply of Qt Network, whose signals it passes on.
class KWQtNetworkReply final : public KWNetworkReply {
public:
    KWQtNetworkReply(QNetworkReply *reply, QObject *parent);
    ~KWQtNetworkReply() override;

    QUrl url() const override;
    bool isFinished() const override { return m_finished; }
    Error error() const override { return m_error; }
    QString errorString() const override { return m_errorString; }
    void abort() override;
    void followRedirect() override;
    int httpStatus() const override;
    QString reasonPhrase() const override;
    QByteArray rawHeader(const QByteArray &name) const override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maximum) override;
    QByteArray readAll() override;

private:
    void finish();

    // Becomes null by itself when the Qt reply is deleted elsewhere.
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    Error m_error = NoError;
    QString m_errorString;
    bool m_finished = false;
    // Tells a cancel by the caller from a transfer time-out, which Qt reports alike.
    bool m_aborted = false;
};
