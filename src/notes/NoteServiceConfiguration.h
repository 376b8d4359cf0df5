#pragma once

#include <QString>
#include <QUrl>

namespace platform {
class UserDefaults;
}

namespace ledrin {

// Where the note service is and who the application is to it. Nothing of it
// is built into the program: the consumer key and secret the service issued
// and its address are settings.
struct NoteServiceConfiguration {
    QString consumerKey;
    QString consumerSecret;
    QUrl serviceUrl; // scheme and host, "https://notes.example"

    static const QString ConsumerKeyKey;    // "EvernoteConsumerKey"
    static const QString ConsumerSecretKey; // "EvernoteConsumerSecret"
    static const QString ServiceUrlKey;     // "EvernoteServiceURL"

    static NoteServiceConfiguration fromDefaults(const platform::UserDefaults &defaults);

    // Both consumer credentials and an http(s) service address.
    bool isConfigured() const;
    // Request-token and access-token address.
    QUrl tokenUrl() const { return at(QStringLiteral("/oauth")); }
    QUrl authorizationUrl() const { return at(QStringLiteral("/OAuth.action")); }
    QUrl scope() const { return at(QStringLiteral("/")); }
    QUrl userStoreUrl() const { return at(QStringLiteral("/edam/user")); }

private:
    QUrl at(const QString &path) const;
};

} // namespace ledrin
