#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <utility>

// What one HTTP request asks for: the address, its header lines, how
// redirects are treated and how long it may go without moving. A value.
class KWNetworkRequest {
public:
    enum class RedirectPolicy {
        // Followed unless it leads from https to http.
        NoLessSafe,
        // Every redirect is announced by KWNetworkReply::redirected and
        // followed only on KWNetworkReply::followRedirect().
        UserVerified,
    };

    explicit KWNetworkRequest(const QUrl &url = {}) : m_url(url) {}

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }

    // A header line, replacing one of the same name (names compare without
    // case).
    void setRawHeader(const QByteArray &name, const QByteArray &value)
    {
        for (auto &header : m_headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return;
            }
        }
        m_headers.append({name, value});
    }
    QByteArray rawHeader(const QByteArray &name) const
    {
        for (const auto &header : m_headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                return header.second;
        }
        return {};
    }
    const QList<std::pair<QByteArray, QByteArray>> &rawHeaders() const { return m_headers; }
    void setContentType(const QByteArray &type) { setRawHeader("Content-Type", type); }
    void setContentLength(qint64 length) { setRawHeader("Content-Length", QByteArray::number(length)); }
    void setUserAgent(const QByteArray &agent) { setRawHeader("User-Agent", agent); }

    RedirectPolicy redirectPolicy() const { return m_redirectPolicy; }
    void setRedirectPolicy(RedirectPolicy policy) { m_redirectPolicy = policy; }
    // Redirects followed at most before the request fails; negative for the
    // network library's own limit.
    int maximumRedirects() const { return m_maximumRedirects; }
    void setMaximumRedirects(int count) { m_maximumRedirects = count; }
    // A request that moves no byte this long fails with Timeout; 0 waits
    // for ever.
    int transferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }

private:
    QUrl m_url;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    RedirectPolicy m_redirectPolicy = RedirectPolicy::NoLessSafe;
    int m_maximumRedirects = -1;
    int m_transferTimeoutMs = 0;
};
