#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>

namespace platform {
class Error;
class UserDefaults;
} // namespace platform

// Where the conversion service is and who uses it. Nothing of it is built
// into the program: the endpoints and the account are the user's settings,
// the password comes from the desktop's secret store.
struct DCSServiceConfiguration {
    QUrl jobEndpoint;   // ".../ConversionService.svc/pox"
    QUrl tokenEndpoint; // ".../issue/wrap/WRAPv0.9"
    QString accountName;
    QString password;
    QVariantList convertLanguages; // {"languageCode", "languageEnabled"} entries
    bool log = false;               // requests and replies to the log, never a token or password

    static const QString JobEndpointKey;     // "OCSURL"
    static const QString TokenEndpointKey;   // "STSURL"
    static const QString AccountNameKey;     // "DCSAccountName"
    static const QString ConvertLanguagesKey; // "convertLanguages"
    static const QString LogKey;             // "DCSLog"

    // From `defaults`; `passwordFor` answers the stored password of an
    // account (empty when there is none).
    static DCSServiceConfiguration fromDefaults(const platform::UserDefaults &defaults,
                                                const std::function<QString(const QString &account)> &passwordFor);
    // Both endpoints are HTTP(S) URLs and there is an account with a password.
    bool isConfigured() const;
    // An http or https URL with a host.
    static bool isWebUrl(const QUrl &url);
    // What a conversion says when isConfigured() is false.
    static platform::Error notConfiguredError();
};
