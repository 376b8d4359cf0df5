#pragma once

#include "foundation/KWModuleLoader.h"

#include <QByteArray>

class KWNetworkReply;
class KWNetworkRequest;
class QObject;

// The functions of the network module (HTTP through Qt Network), loaded by
// the first request of a KWNetworkAccess so a start that never talks to the
// network does not load the network libraries.
struct KWNetworkModule {
    enum class Reachability { Unknown, Offline, Online };

    // A new connection pool, a child of `parent`.
    QObject *(*newManager)(QObject *parent);
    // Sends `verb` with `body` through `manager`; the reply is a child of
    // `parent`.
    KWNetworkReply *(*send)(QObject *manager, const QByteArray &verb, const KWNetworkRequest &request,
                            const QByteArray &body, QObject *parent);
    // The system's view of the network: Online only with a connection
    // to the internet; Unknown when the system has no backend that says.
    Reachability (*reachability)();

    // The module's functions, loading it on the first call; null (logged
    // once) when it is missing.
    static const KWNetworkModule *load()
    {
        const auto functions = KWModuleLoader::function<const KWNetworkModule *()>(
            QStringLiteral("network"), "ledrin_network_module", QStringLiteral("Network access"));
        return functions ? functions() : nullptr;
    }
};
