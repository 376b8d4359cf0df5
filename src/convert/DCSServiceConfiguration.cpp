/*
 * Gathers the conversion settings into one value and decides whether they suffice. fromDefaults
 * copies the settings and asks the given function for the password; isConfigured then tests the
 * result, and notConfiguredError supplies the error for a negative answer. Nothing is checked
 * while reading, so unusable addresses show up only in isConfigured.
 */
#include "convert/DCSServiceConfiguration.h"

#include "convert/DCSJobController.h"
#include "foundation/RZLocalizedString.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"

const QString DCSServiceConfiguration::JobEndpointKey = QStringLiteral("OCSURL");
const QString DCSServiceConfiguration::TokenEndpointKey = QStringLiteral("STSURL");
const QString DCSServiceConfiguration::AccountNameKey = QStringLiteral("DCSAccountName");
// The same text as KWVestrelDCSUIController::ConvertLanguagesKey: the Export panel writes this
// list and fromDefaults reads it, so the two must stay equal.
const QString DCSServiceConfiguration::ConvertLanguagesKey = QStringLiteral("convertLanguages");
const QString DCSServiceConfiguration::LogKey = QStringLiteral("DCSLog");

bool DCSServiceConfiguration::isWebUrl(const QUrl &url)
{
    // A host typed without a scheme parses as a path, so it fails here with an empty host and
    // scheme.
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

DCSServiceConfiguration DCSServiceConfiguration::fromDefaults(
    const platform::UserDefaults &defaults, const std::function<QString(const QString &account)> &passwordFor)
{
    DCSServiceConfiguration configuration;
    configuration.jobEndpoint = QUrl(defaults.stringForKey(JobEndpointKey));
    configuration.tokenEndpoint = QUrl(defaults.stringForKey(TokenEndpointKey));
    configuration.accountName = defaults.stringForKey(AccountNameKey);
    // Without an account name there is nothing to look up, so the password stays empty and
    // isConfigured answers false.
    if (!configuration.accountName.isEmpty() && passwordFor)
        configuration.password = passwordFor(configuration.accountName);
    configuration.convertLanguages = defaults.arrayForKey(ConvertLanguagesKey);
    configuration.log = defaults.boolForKey(LogKey);
    return configuration;
}

bool DCSServiceConfiguration::isConfigured() const
{
    return isWebUrl(jobEndpoint) && isWebUrl(tokenEndpoint) && !accountName.isEmpty() && !password.isEmpty();
}

platform::Error DCSServiceConfiguration::notConfiguredError()
{
    return platform::Error(
        DCSJobController::DCSErrorDomain, DCSJobController::DCSErrorCode,
        QVariantMap{{platform::Error::LocalizedDescriptionKey,
                     RZLocalizedString(QStringLiteral("The conversion service is not configured"))},
                    {platform::Error::LocalizedRecoverySuggestionKey,
                     RZLocalizedString(QStringLiteral("PowerPoint and PDF/A documents are made by the conversion "
                                                      "service, which is not set up on this computer. The other "
                                                      "formats of the Export window are made here."))}});
}
