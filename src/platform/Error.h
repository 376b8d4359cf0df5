#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// A recoverable failure as a value. Functions that can fail take an
// `Error *error` out-parameter (may be null) and fill it through
// Error::assign when they answer false or nothing; a null Error means no
// failure was described.
class Error {
public:
    // Domains and the codes the document architecture produces; the numbers
    // are the ones stored and compared elsewhere, so they never change.
    static const QString CocoaDomain;
    static const QString PosixDomain;
    enum CocoaCode : qint64 {
        FileNoSuchFile = 4,
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadCorruptFile = 259,
        FileReadNoSuchFile = 260,
        FileReadTooLarge = 263,
        FileWriteUnknown = 512,
        FileWriteNoPermission = 513,
        FileWriteFileExists = 516,
        FileWriteOutOfSpace = 640,
        UserCancelled = 3072,
    };

    // User-info keys.
    static const QString LocalizedDescriptionKey;
    static const QString LocalizedFailureReasonKey;
    static const QString LocalizedRecoverySuggestionKey;
    static const QString LocalizedRecoveryOptionsKey;
    static const QString FilePathKey;
    static const QString UrlKey;
    static const QString UnderlyingErrorKey; // a nested error as QVariant

    Error() = default;
    Error(const QString &domain, qint64 code, const QVariantMap &userInfo = {});
    // Each text is kept when it is not empty.
    Error(const QString &domain, qint64 code, const QString &localizedDescription,
          const QString &localizedFailureReason = {});

    bool isNull() const { return m_domain.isEmpty(); }
    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }

    // The description under LocalizedDescriptionKey, else a generic sentence
    // naming the domain and code.
    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    QStringList localizedRecoveryOptions() const;

    bool operator==(const Error &other) const;

    // Fills `out` when the caller asked for the error.
    static void assign(Error *out, const Error &error)
    {
        if (out)
            *out = error;
    }

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Error)
