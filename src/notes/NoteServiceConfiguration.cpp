#include "notes/NoteServiceConfiguration.h"

#include "platform/UserDefaults.h"

namespace ledrin {

const QString NoteServiceConfiguration::ConsumerKeyKey = QStringLiteral("EvernoteConsumerKey");
const QString NoteServiceConfiguration::ConsumerSecretKey = QStringLiteral("EvernoteConsumerSecret");
const QString NoteServiceConfiguration::ServiceUrlKey = QStringLiteral("EvernoteServiceURL");

NoteServiceConfiguration NoteServiceConfiguration::fromDefaults(const platform::UserDefaults &defaults)
{
    NoteServiceConfiguration c;
    c.consumerKey = defaults.stringForKey(ConsumerKeyKey);
    c.consumerSecret = defaults.stringForKey(ConsumerSecretKey);
    c.serviceUrl = QUrl(defaults.stringForKey(ServiceUrlKey));
    return c;
}

bool NoteServiceConfiguration::isConfigured() const
{
    const QString scheme = serviceUrl.scheme();
    return !consumerKey.isEmpty() && !consumerSecret.isEmpty() && !serviceUrl.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

QUrl NoteServiceConfiguration::at(const QString &path) const
{
    QUrl url = serviceUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(path);
    return url;
}

} // namespace ledrin
