#pragma once

#include "foundation/KWNetworkRequest.h"

#include <QByteArray>
#include <QObject>

class KWNetworkReply;

// Sends HTTP requests. Making one costs nothing: the network module and its
// libraries are loaded by the first request. Each reply is a child of this
// object (see KWNetworkReply for its lifetime); replies still running when
// it goes are aborted without finishing. When the network module is missing
// every request finishes, after the caller connected, with Unavailable.
// Main thread.
class KWNetworkAccess : public QObject {
    Q_OBJECT
public:
    explicit KWNetworkAccess(QObject *parent = nullptr);
    ~KWNetworkAccess() override;

    // Sends `verb` ("GET", "POST", "PUT" or another) with `body`.
    KWNetworkReply *send(const QByteArray &verb, const KWNetworkRequest &request, const QByteArray &body = {});
    KWNetworkReply *get(const KWNetworkRequest &request) { return send("GET", request); }
    KWNetworkReply *post(const KWNetworkRequest &request, const QByteArray &body) { return send("POST", request, body); }
    KWNetworkReply *put(const KWNetworkRequest &request, const QByteArray &body) { return send("PUT", request, body); }

private:
    QObject *m_manager = nullptr;
};
