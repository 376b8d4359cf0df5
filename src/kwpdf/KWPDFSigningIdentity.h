#pragma once

#include <QByteArray>

// A signing identity (certificate and private key) as the signing back end
// takes it. Implemented by the security subsystem's identity store.
class KWPDFSigningIdentity
{
public:
    virtual ~KWPDFSigningIdentity() = default;
    // The signer's certificate, DER encoded.
    virtual QByteArray certificate() const = 0;
    // A detached CMS signature of `data`, DER encoded; empty on failure.
    virtual QByteArray signData(const QByteArray &data) const = 0;
};
