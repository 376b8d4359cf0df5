/*
 * Reads X.509 certificates from DER through OpenSSL and copies what is shown into Qt values, so no
 * OpenSSL object outlives fromDer. The helpers turn names and times into text and dates, and
 * answer empty values when a part is missing or unreadable. The list functions pack DER blobs with
 * length prefixes and read them back by way of fromDer.
 */
#include "kwpdf/KWPDFCertificate.h"

#include <QCryptographicHash>
#include <QTimeZone>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

namespace {

QString nameEntry(X509_NAME *name, int nid)
{
    // The search starts before the first entry, so of several entries of one kind the first wins.
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0)
        return {};
    unsigned char *utf8 = nullptr;
    // OpenSSL allocates the UTF-8 buffer, which must be freed once copied; a negative length means
    // the conversion failed.
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (n < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), n);
    OPENSSL_free(utf8);
    return text;
}

QString oneLine(X509_NAME *name)
{
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    // Escaping of high bytes is switched off, so that letters outside ASCII come out as UTF-8 and
    // not as backslash codes.
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    const QString text = QString::fromUtf8(data, int(n));
    BIO_free(bio);
    return text;
}

QDateTime dateOf(const ASN1_TIME *time)
{
    struct tm parts = {};
    // The null test matters: OpenSSL would take a null time as the current time.
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return {};
    // The fields of tm count years from 1900 and months from 0, so 130 and 0 give January 2030.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), QTimeZone::utc());
}

} // namespace

KWPDFCertificate KWPDFCertificate::fromDer(const QByteArray &der)
{
    KWPDFCertificate out;
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(der.size()));
    if (!cert)
        return out;
    // Parsing moved p past the certificate, so bytes after it are cut off. Equality and the
    // fingerprint use m_der and would otherwise differ for the same certificate.
    out.m_der = der.left(qsizetype(p - reinterpret_cast<const unsigned char *>(der.constData())));
    X509_NAME *subject = X509_get_subject_name(cert);
    out.m_commonName = nameEntry(subject, NID_commonName);
    out.m_email = nameEntry(subject, NID_pkcs9_emailAddress);
    out.m_subject = oneLine(subject);
    out.m_issuer = oneLine(X509_get_issuer_name(cert));
    out.m_notBefore = dateOf(X509_get0_notBefore(cert));
    out.m_notAfter = dateOf(X509_get0_notAfter(cert));
    X509_free(cert);
    return out;
}

QList<KWPDFCertificate> KWPDFCertificate::listFromLengthPrefixed(const QByteArray &data)
{
    QList<KWPDFCertificate> out;
    qsizetype at = 0;
    while (at + 4 <= data.size()) {
        const auto *b = reinterpret_cast<const unsigned char *>(data.constData() + at);
        // The bytes 00 00 01 02 give a length of 258.
        const quint32 n = (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | b[3];
        at += 4;
        // A length beyond the remaining data ends the reading; the certificates found so far are
        // kept.
        if (n > quint32(data.size() - at))
            break;
        // An unreadable entry is left out, but its length still leads to the next one.
        const KWPDFCertificate cert = fromDer(data.mid(at, n));
        if (!cert.isNull())
            out.append(cert);
        at += n;
    }
    return out;
}

QByteArray KWPDFCertificate::lengthPrefixed(const QList<QByteArray> &ders)
{
    QByteArray out;
    for (const QByteArray &der : ders) {
        const quint32 n = quint32(der.size());
        out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        out.append(der);
    }
    return out;
}

QString KWPDFCertificate::sha256Fingerprint() const
{
    const QByteArray hash = QCryptographicHash::hash(m_der, QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex(':').toUpper());
}

QString DescriptionOfCertificate(const KWPDFCertificate &certificate)
{
    if (!certificate.commonName().isEmpty())
        return certificate.commonName();
    return certificate.email();
}
