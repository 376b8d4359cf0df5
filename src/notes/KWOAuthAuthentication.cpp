/*
 * Signs the OAuth 1 token requests and holds what the service answers. Signing uses the consumer
 * secret and whichever token secret is held, so the order matters: sign a request, pass the
 * response to setKeysForResponseString with accessToken false, sign again with the token and
 * verifier in the extra parameters, then pass the second response with accessToken true. After
 * that persistenceResponseString yields a string that setKeysForResponseString can read back.
 */
#include "notes/KWOAuthAuthentication.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>

namespace {
// Written by persistenceResponseString under the name the service's response uses, so a restored
// record answers valueForResponseKey like a fresh one.
const QString NoteStoreUrlKey = QStringLiteral("edam_noteStoreUrl");
const QString ProviderKey = QStringLiteral("serviceProvider");
} // namespace

KWOAuthAuthentication::KWOAuthAuthentication(const QString &consumerKey, const QString &consumerSecret)
    : m_consumerKey(consumerKey), m_consumerSecret(consumerSecret)
{
}

QStringList KWOAuthAuthentication::tokenRequestParameterNames()
{
    // The first six follow the list built in signedTokenRequestParameters, which does not read
    // this one, so the two must be changed together. The callback and scope are signed when the
    // caller passes them as extra parameters.
    return {QStringLiteral("oauth_consumer_key"), QStringLiteral("oauth_signature_method"),
            QStringLiteral("oauth_signature"),    QStringLiteral("oauth_timestamp"),
            QStringLiteral("oauth_nonce"),        QStringLiteral("oauth_version"),
            QStringLiteral("oauth_callback"),     QStringLiteral("scope")};
}

QByteArray KWOAuthAuthentication::percentEncoded(const QString &text)
{
    // The text is encoded as UTF-8 first, and a space becomes %20 rather than '+', the form an
    // OAuth signature is computed over.
    return QUrl::toPercentEncoding(text, QByteArray(), QByteArray());
}

QByteArray KWOAuthAuthentication::formEncoded(const Parameters &parameters)
{
    QByteArray out;
    for (const auto &[name, value] : parameters) {
        // A pair adds at least its '=', so the output is empty just before the first pair, even if
        // that pair's name and value are empty.
        if (!out.isEmpty())
            out += '&';
        out += percentEncoded(name) + '=' + percentEncoded(value);
    }
    return out;
}

QMap<QString, QString> KWOAuthAuthentication::formDecoded(const QString &text)
{
    QMap<QString, QString> out;
    for (const QString &pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Splitting at the first '=' leaves later ones in the value: "a=b=c" gives the name a and
        // the value "b=c". A pair without '=' becomes a name with an empty value.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? pair : pair.left(equals);
        const QString value = equals < 0 ? QString() : pair.mid(equals + 1);
        // '+' must turn into a space before percent-decoding, or an escaped plus would be lost
        // too: "a+b%2Bc" gives "a b+c".
        auto decode = [](QString s) {
            return QUrl::fromPercentEncoding(s.replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        };
        // A repeated name keeps its last value.
        out.insert(decode(name), decode(value));
    }
    return out;
}

void KWOAuthAuthentication::setKeysForResponseString(const QString &response, bool accessToken)
{
    const QMap<QString, QString> pairs = formDecoded(response);
    // A response without these names clears the held token and secret, while the provider below
    // survives when it is not mentioned.
    m_token = pairs.value(QStringLiteral("oauth_token"));
    m_tokenSecret = pairs.value(QStringLiteral("oauth_token_secret"));
    if (pairs.contains(ProviderKey))
        m_serviceProvider = pairs.value(ProviderKey);
    // An access-token response with no token in it does not count, so canAuthorize stays false.
    m_hasAccessToken = accessToken && !m_token.isEmpty();
    m_response = pairs;
}

QString KWOAuthAuthentication::persistenceResponseString() const
{
    if (!canAuthorize())
        return {};
    Parameters pairs{{QStringLiteral("oauth_token"), m_token},
                     {QStringLiteral("oauth_token_secret"), m_tokenSecret},
                     {ProviderKey, m_serviceProvider}};
    // Every character that could end a pair is escaped, so any URL comes
    // back whole.
    if (m_response.contains(NoteStoreUrlKey))
        pairs.append({NoteStoreUrlKey, m_response.value(NoteStoreUrlKey)});
    return QString::fromLatin1(formEncoded(pairs));
}

QByteArray KWOAuthAuthentication::signature(const QByteArray &method, const QUrl &url, const Parameters &parameters,
                                            const QString &consumerSecret, const QString &tokenSecret)
{
    // Names and values are encoded before sorting because OAuth orders the encoded bytes, by name
    // and then by value.
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &[name, value] : parameters) {
        // The signature cannot cover itself; signedTokenRequestParameters passes an empty
        // placeholder under this name.
        if (name != QLatin1String("oauth_signature"))
            encoded.append({percentEncoded(name), percentEncoded(value)});
    }
    for (const auto &[name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        encoded.append({percentEncoded(name), percentEncoded(value)});
    std::sort(encoded.begin(), encoded.end());
    QByteArray normalized;
    for (const auto &[name, value] : encoded) {
        if (!normalized.isEmpty())
            normalized += '&';
        normalized += name + '=' + value;
    }
    QUrl base = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    base.setScheme(base.scheme().toLower());
    base.setHost(base.host().toLower());
    // The normalized parameters are encoded a second time here: a value "x y" is x%20y in the list
    // and x%2520y in the base string.
    const QByteArray baseString = method.toUpper() + '&' + percentEncoded(base.toString(QUrl::FullyEncoded)) + '&'
        + percentEncoded(QString::fromLatin1(normalized));
    // The '&' stays even when the token secret is empty, as it is for the first request.
    const QByteArray key = percentEncoded(consumerSecret) + '&' + percentEncoded(tokenSecret);
    return QMessageAuthenticationCode::hash(baseString, key, QCryptographicHash::Sha1).toBase64();
}

KWOAuthAuthentication::Parameters KWOAuthAuthentication::signedTokenRequestParameters(const QByteArray &method,
                                                                                      const QUrl &url,
                                                                                      const Parameters &extra) const
{
    const QString nonce = QString::number(QRandomGenerator::system()->generate64(), 16);
    Parameters parameters{{QStringLiteral("oauth_consumer_key"), m_consumerKey},
                          {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                          {QStringLiteral("oauth_signature"), QString()},
                          {QStringLiteral("oauth_timestamp"), QString::number(QDateTime::currentSecsSinceEpoch())},
                          {QStringLiteral("oauth_nonce"), nonce},
                          {QStringLiteral("oauth_version"), QStringLiteral("1.0")}};
    // The extra parameters must be in the list before signing, since the signature covers them.
    // The index 2 used below is the place of oauth_signature in the list above.
    for (const auto &pair : extra)
        parameters.append(pair);
    // Empty before a request token is held.
    parameters[2].second = QString::fromLatin1(signature(method, url, parameters, m_consumerSecret, m_tokenSecret));
    return parameters;
}
