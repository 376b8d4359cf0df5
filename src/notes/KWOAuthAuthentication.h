#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

// The OAuth 1 sign-in record of the note service: consumer and token
// credentials, HMAC-SHA1 signing of token requests, and the whole token
// response of the service (it names the user's note store). The record's
// persistent string restores all of it, the note-store URL included.
class KWOAuthAuthentication {
public:
    using Parameters = QList<QPair<QString, QString>>;

    KWOAuthAuthentication(const QString &consumerKey, const QString &consumerSecret);

    // The parameters a token request sends, in this order.
    static QStringList tokenRequestParameterNames();

    QString consumerKey() const { return m_consumerKey; }
    QString serviceProvider() const { return m_serviceProvider; }
    void setServiceProvider(const QString &name) { m_serviceProvider = name; }
    QUrl callback() const { return m_callback; }
    void setCallback(const QUrl &url) { m_callback = url; }

    QString token() const { return m_token; }
    QString tokenSecret() const { return m_tokenSecret; }
    // The access token once the sign-in completed.
    QString accessToken() const { return m_hasAccessToken ? m_token : QString(); }
    bool canAuthorize() const { return m_hasAccessToken && !m_token.isEmpty(); }

    // A token response of the service, form-encoded; a request token
    // (`accessToken` false) or the access token.
    void setKeysForResponseString(const QString &response, bool accessToken = true);
    QString valueForResponseKey(const QString &key) const { return m_response.value(key); }
    QMap<QString, QString> responseDict() const { return m_response; }

    // What the secret store keeps: token, secret, provider and the
    // note-store URL. Empty while there is no access token.
    QString persistenceResponseString() const;

    // The signed parameters of a token request to `url` with `method`:
    // the names of tokenRequestParameterNames() that apply, then `extra`
    // (oauth_token, oauth_verifier). Nonce and time are fresh each call.
    Parameters signedTokenRequestParameters(const QByteArray &method, const QUrl &url,
                                            const Parameters &extra) const;
    // HMAC-SHA1 over the signature base string, Base64.
    static QByteArray signature(const QByteArray &method, const QUrl &url, const Parameters &parameters,
                                const QString &consumerSecret, const QString &tokenSecret);
    // RFC 3986 percent-encoding (unreserved characters stay).
    static QByteArray percentEncoded(const QString &text);
    // Form pairs joined with '&' and '=', each side percent-encoded.
    static QByteArray formEncoded(const Parameters &parameters);
    static QMap<QString, QString> formDecoded(const QString &text);

private:
    QString m_consumerKey;
    QString m_consumerSecret;
    QString m_serviceProvider;
    QUrl m_callback;
    QString m_token;
    QString m_tokenSecret;
    bool m_hasAccessToken = false;
    QMap<QString, QString> m_response;
};
