#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// An X.509 certificate as the signature panels show it. Built from DER;
// an unreadable one answers isNull.
class KWPDFCertificate
{
public:
    KWPDFCertificate() = default;
    static KWPDFCertificate fromDer(const QByteArray &der);
    // Certificates stored one after another, each as a 4-byte big-endian
    // length and its DER bytes, and back.
    static QList<KWPDFCertificate> listFromLengthPrefixed(const QByteArray &data);
    static QByteArray lengthPrefixed(const QList<QByteArray> &ders);

    bool isNull() const { return m_der.isEmpty(); }
    QByteArray der() const { return m_der; }
    QString commonName() const { return m_commonName; }
    QString email() const { return m_email; }
    // One-line distinguished names ("CN=…, O=…").
    QString subject() const { return m_subject; }
    QString issuer() const { return m_issuer; }
    QDateTime notBefore() const { return m_notBefore; }
    QDateTime notAfter() const { return m_notAfter; }
    // SHA-256 of the DER bytes, as colon-separated hex pairs.
    QString sha256Fingerprint() const;
    bool operator==(const KWPDFCertificate &other) const { return m_der == other.m_der; }

private:
    QByteArray m_der;
    QString m_commonName;
    QString m_email;
    QString m_subject;
    QString m_issuer;
    QDateTime m_notBefore;
    QDateTime m_notAfter;
};

// A display title for a certificate: its common name, else its e-mail
// address; empty when it has neither.
QString DescriptionOfCertificate(const KWPDFCertificate &certificate);
