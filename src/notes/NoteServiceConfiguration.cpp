/*
 * Gathers the service settings from the user defaults and the secret store, and derives the
 * service's addresses from one base URL. Reading can also write: a consumer secret found in the
 * defaults is moved to the store.
 */
#include "notes/NoteServiceConfiguration.h"

#include "foundation/KWAppName.h"
#include "platform/UserDefaults.h"
#include "security/RZSecretStore.h"

namespace ledrin {

const QString NoteServiceConfiguration::ConsumerKeyKey = QStringLiteral("EvernoteConsumerKey");
const QString NoteServiceConfiguration::ConsumerSecretKey = QStringLiteral("EvernoteConsumerSecret");
const QString NoteServiceConfiguration::ServiceUrlKey = QStringLiteral("EvernoteServiceURL");

QString NoteServiceConfiguration::consumerSecretName()
{
    return KWFamilyWord + QStringLiteral(": Evernote consumer secret");
}

NoteServiceConfiguration NoteServiceConfiguration::fromDefaults(platform::UserDefaults &defaults, RZSecretStore *secrets)
{
    NoteServiceConfiguration c;
    c.consumerKey = defaults.stringForKey(ConsumerKeyKey);
    c.serviceUrl = QUrl(defaults.stringForKey(ServiceUrlKey));
    const QString inSettings = defaults.stringForKey(ConsumerSecretKey);
    // A secret in the settings wins over the stored one and replaces it.
    if (!inSettings.isEmpty()) {
        c.consumerSecret = inSettings;
        // The setting is removed after the store has confirmed the write. With no store, or a
        // failed write, it stays and the move is tried again at the next read.
        if (storeConsumerSecret(secrets, inSettings))
            defaults.removeObject(ConsumerSecretKey);
    } else if (secrets) {
        c.consumerSecret = QString::fromUtf8(secrets->secret(consumerSecretName()));
    }
    return c;
}

bool NoteServiceConfiguration::storeConsumerSecret(RZSecretStore *secrets, const QString &secret)
{
    if (!secrets)
        return false;
    return secret.isEmpty() ? secrets->removeSecret(consumerSecretName())
                            : secrets->setSecret(consumerSecretName(), secret.toUtf8());
}

bool NoteServiceConfiguration::isConfigured() const
{
    const QString scheme = serviceUrl.scheme();
    // The scheme test rejects an address typed without one.
    return !consumerKey.isEmpty() && !consumerSecret.isEmpty() && !serviceUrl.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QUrl NoteServiceConfiguration::at(const QString &path) const
{
    // Scheme, host and port are kept, while a path or query in the setting is dropped.
    QUrl url = serviceUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(path);
    return url;
}

} // namespace ledrin
