#pragma once

#include <QString>
#include <QUrl>

class RZSecretStore;

namespace platform {
class UserDefaults;
}

namespace ledrin {

// Where the note service is and who the application is to it. Nothing of it
// is built into the program: the consumer key the service issued and its
// address are settings (Preferences ▸ Services), the consumer secret lives
// in the secret store, never in the settings file.
struct NoteServiceConfiguration {
    QString consumerKey;
    QString consumerSecret;
    QUrl serviceUrl; // scheme and host, "https://notes.example"

    static const QString ConsumerKeyKey;    // "EvernoteConsumerKey"
    static const QString ServiceUrlKey;     // "EvernoteServiceURL"
    // A consumer secret an earlier version kept in the settings file; it
    // moves to the secret store when next read.
    static const QString ConsumerSecretKey; // "EvernoteConsumerSecret"
    // The consumer secret's name in the secret store.
    static QString consumerSecretName();

    // The settings, with the consumer secret from `secrets` (none without).
    static NoteServiceConfiguration fromDefaults(platform::UserDefaults &defaults, RZSecretStore *secrets);
    // Keeps `secret` in `secrets` (an empty one removes it); false when the
    // store could not keep it.
    static bool storeConsumerSecret(RZSecretStore *secrets, const QString &secret);

    bool operator==(const NoteServiceConfiguration &) const = default;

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
