// HTTP through Qt Network, for KWNetworkAccess (foundation/KWNetworkModule.h).
#include "foundation/KWNetworkModule.h"
#include "foundation/KWNetworkRequest.h"
#include "network/KWQtNetworkReply.h"

#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkRequest>

namespace {

// Handed out as a plain QObject; send() casts it back, so a manager passed there must come from
// here. It is deleted with its parent.
QObject *newManager(QObject *parent)
{
    return new QNetworkAccessManager(parent);
}

KWNetworkReply *send(QObject *manager, const QByteArray &verb, const KWNetworkRequest &request, const QByteArray &body,
                     QObject *parent)
{
    auto *network = static_cast<QNetworkAccessManager *>(manager);
    QNetworkRequest qtRequest(request.url());
    // Qt replaces a raw header that is set again, so a name listed twice goes out with the later
    // value only.
    for (const auto &[name, value] : request.rawHeaders())
        qtRequest.setRawHeader(name, value);
    switch (request.redirectPolicy()) {
    case KWNetworkRequest::RedirectPolicy::NoLessSafe:
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        break;
    // Qt holds each redirect under this policy until redirectAllowed is emitted, which
    // KWQtNetworkReply::followRedirect() does.
    case KWNetworkRequest::RedirectPolicy::UserVerified:
        qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        break;
    }
    // A negative count keeps Qt's own limit, while 0 is passed on and allows no redirect at all.
    if (request.maximumRedirects() >= 0)
        qtRequest.setMaximumRedirectsAllowed(request.maximumRedirects());
    if (request.transferTimeoutMs() > 0)
        qtRequest.setTransferTimeout(request.transferTimeoutMs());
    QNetworkReply *reply;
    // The comparison is case-sensitive. GET drops the body; a verb not listed, such as DELETE,
    // goes out as a custom request with it.
    if (verb == "GET")
        reply = network->get(qtRequest);
    else if (verb == "POST")
        reply = network->post(qtRequest, body);
    else if (verb == "PUT")
        reply = network->put(qtRequest, body);
    else
        reply = network->sendCustomRequest(qtRequest, verb, body);
    return new KWQtNetworkReply(reply, parent);
}

KWNetworkModule::Reachability reachability()
{
    using Answer = KWNetworkModule::Reachability;
    // The instance is null until a backend is loaded, so the load is tried only while there is
    // none. When it fails, the answer is Unknown rather than Offline.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return Answer::Unknown;
    switch (QNetworkInformation::instance()->reachability()) {
    case QNetworkInformation::Reachability::Online:
        return Answer::Online;
    case QNetworkInformation::Reachability::Unknown:
        return Answer::Unknown;
    // No network, a local one only, or one that asks for a sign-in page
    // first: a host on the internet cannot be reached.
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        break;
    }
    return Answer::Offline;
}

} // namespace

// What KWNetworkAccess calls once it loaded this library.
extern "C" Q_DECL_EXPORT const KWNetworkModule *ledrin_network_module()
{
    // Static, so the pointer stays valid after the return; the initialisers must follow the order
    // of the struct's fields.
    static const KWNetworkModule module{newManager, send, reachability};
    return &module;
}
