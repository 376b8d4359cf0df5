/*
 * Passes requests to the network module, or answers them with a reply that only reports
 * Unavailable when there is none. The connection pool is made by the first request the module can
 * take and then shared by the later ones. Replies are children of this object, but the pool is
 * not, so the destructor has to delete it.
 */
#include "foundation/KWNetworkAccess.h"

#include "foundation/KWNetworkModule.h"
#include "foundation/KWNetworkReply.h"

#include <QMetaObject>

namespace {

// The answer to every request when the network module is missing.
class KWUnavailableNetworkReply final : public KWNetworkReply {
public:
    KWUnavailableNetworkReply(const QUrl &url, QObject *parent) : KWNetworkReply(parent), m_url(url)
    {
        // Queued, because a signal emitted from the constructor would come before anyone could
        // connect. With this reply as context, the call is dropped if the reply is deleted first.
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }

    QUrl url() const override { return m_url; }
    bool isFinished() const override { return m_finished; }
    Error error() const override { return m_finished ? Unavailable : NoError; }
    QString errorString() const override
    {
        return m_finished ? QStringLiteral("Network access is not available: the network module could not be loaded.")
                          : QString();
    }
    void abort() override { finish(); }
    void followRedirect() override {}
    int httpStatus() const override { return 0; }
    QString reasonPhrase() const override { return {}; }
    QByteArray rawHeader(const QByteArray &) const override { return {}; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray read(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }

private:
    void finish()
    {
        // The old flag is returned as the new one is set: after an early abort() the queued call
        // finds true and emits nothing.
        if (std::exchange(m_finished, true))
            return;
        emit finished();
    }

    QUrl m_url;
    bool m_finished = false;
};

} // namespace

KWNetworkAccess::KWNetworkAccess(QObject *parent) : QObject(parent) {}

KWNetworkAccess::~KWNetworkAccess()
{
    // The replies go before the pool they run in.
    const auto replies = findChildren<KWNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (KWNetworkReply *reply : replies) {
        // Cut off first, so that no receiver is called while the reply is torn down.
        reply->disconnect();
        delete reply;
    }
    delete m_manager;
}

KWNetworkReply *KWNetworkAccess::send(const QByteArray &verb, const KWNetworkRequest &request, const QByteArray &body)
{
    const KWNetworkModule *module = KWNetworkModule::load();
    if (!module)
        return new KWUnavailableNetworkReply(request.url(), this);
    if (!m_manager)
        m_manager = module->newManager(nullptr);
    return module->send(m_manager, verb, request, body, this);
}
