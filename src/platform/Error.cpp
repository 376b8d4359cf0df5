/*
 * Builds error values and reads their texts back from one user-info map. The constructors fill the
 * map and the accessors look texts up by key, so a missing key gives an empty string or list; only
 * the description has a fallback.
 */
#include "platform/Error.h"

#include <QCoreApplication>

namespace platform {

// Set during static initialization: an Error built by another file's static initializer may still
// find these empty.
const QString Error::CocoaDomain = QStringLiteral("NSCocoaErrorDomain");
const QString Error::PosixDomain = QStringLiteral("NSPOSIXErrorDomain");
const QString Error::LocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
const QString Error::LocalizedFailureReasonKey = QStringLiteral("NSLocalizedFailureReason");
const QString Error::LocalizedRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
const QString Error::LocalizedRecoveryOptionsKey = QStringLiteral("NSLocalizedRecoveryOptions");
const QString Error::FilePathKey = QStringLiteral("NSFilePath");
const QString Error::UrlKey = QStringLiteral("NSURL");
const QString Error::UnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

Error::Error(const QString &domain, qint64 code, const QVariantMap &userInfo)
    : m_domain(domain), m_code(code), m_userInfo(userInfo)
{
}

Error::Error(const QString &domain, qint64 code, const QString &localizedDescription,
             const QString &localizedFailureReason)
    : m_domain(domain), m_code(code)
{
    // An empty text adds no key, so the error equals one built without that text.
    if (!localizedDescription.isEmpty())
        m_userInfo.insert(LocalizedDescriptionKey, localizedDescription);
    if (!localizedFailureReason.isEmpty())
        m_userInfo.insert(LocalizedFailureReasonKey, localizedFailureReason);
}

QString Error::localizedDescription() const
{
    const QString given = m_userInfo.value(LocalizedDescriptionKey).toString();
    // A null error without a text stays empty, as the sentence below would have no domain to name.
    if (!given.isEmpty() || isNull())
        return given;
    // PosixDomain with code 13 ends in "(NSPOSIXErrorDomain error 13.)".
    return QCoreApplication::translate("Error", "The operation couldn’t be completed. (%1 error %2.)")
        .arg(m_domain).arg(m_code);
}

QString Error::localizedFailureReason() const
{
    return m_userInfo.value(LocalizedFailureReasonKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return m_userInfo.value(LocalizedRecoverySuggestionKey).toString();
}

QStringList Error::localizedRecoveryOptions() const
{
    // A single string stored under the key comes back as a one-item list.
    return m_userInfo.value(LocalizedRecoveryOptionsKey).toStringList();
}

bool Error::operator==(const Error &other) const
{
    // The same domain and code with a different description compare unequal.
    return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
}

} // namespace platform
