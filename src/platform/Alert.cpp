/*
 * Hands an alert to the installed responder, else to the window services, else answers with button
 * 0. A sheet takes that same route through runModal when a responder is set or it has no window to
 * hang on.
 */
#include "platform/Alert.h"

#include "platform/Error.h"
#include "platform/WindowServices.h"

namespace platform {

namespace {
Alert::Responder &responder()
{
    static Alert::Responder r;
    return r;
}
} // namespace

int Alert::runModal(QObject *parent) const
{
    if (responder())
        return responder()(*this);
    WindowServices *services = WindowServices::installed();
    return services ? services->runAlert(*this, parent) : 0;
}

void Alert::beginSheet(QObject *window, std::function<void(int)> completion) const
{
    // In this branch the completion runs before beginSheet returns, so a caller must have its
    // state ready before the call.
    WindowServices *services = WindowServices::installed();
    if (responder() || !window || !services) {
        const int index = runModal(window);
        if (completion)
            completion(index);
        return;
    }
    services->beginAlertSheet(*this, window, std::move(completion));
}

Alert Alert::fromError(const Error &error)
{
    Alert a;
    a.style = Style::Warning;
    a.messageText = error.localizedDescription();
    QStringList details;
    // A reason or suggestion that only repeats the message is left out.
    for (const QString &s : {error.localizedFailureReason(), error.localizedRecoverySuggestion()}) {
        if (!s.isEmpty() && s != a.messageText)
            details << s;
    }
    a.informativeText = details.join(QLatin1Char(' '));
    a.buttons = error.localizedRecoveryOptions();
    return a;
}

void Alert::setResponder(Responder r)
{
    responder() = std::move(r);
}

bool Alert::hasResponder()
{
    return bool(responder());
}

} // namespace platform
