#pragma once

#include "kwpdf/KWPDFCertificate.h"
#include "kwpdf/KWPDFSigningIdentity.h"

#include <QString>

#include <memory>

// A signing identity read from a PKCS#12 file: signs with CMS (SHA-256,
// detached). The private key stays inside this object and is freed with it.
class KWPDFIdentity : public KWPDFSigningIdentity
{
public:
    ~KWPDFIdentity() override;
    // None when the data is no PKCS#12, the passphrase is wrong, or it holds
    // no certificate with a private key that can sign.
    static std::shared_ptr<KWPDFIdentity> fromPKCS12(const QByteArray &pkcs12, const QByteArray &passphrase);

    QByteArray certificate() const override;
    QByteArray signData(const QByteArray &data) const override;
    KWPDFCertificate certificateInfo() const { return KWPDFCertificate::fromDer(certificate()); }

private:
    KWPDFIdentity() = default;
    struct Keys;
    std::unique_ptr<Keys> m_keys;
};

// A new identity for `name` and `email`: an EC P-256 key and a self-signed
// certificate (CN = name, emailAddress = email, digital signature and
// non-repudiation, valid five years), as PKCS#12 encrypted with
// `passphrase` (AES-256). Empty on failure or when a field is empty.
QByteArray CreateIdentityForNameAndEmail(const QString &name, const QString &email, const QByteArray &passphrase);
