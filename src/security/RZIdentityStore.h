#pragma once

#include "kwpdf/KWPDFCertificate.h"

#include <QString>

#include <memory>
#include <vector>

class KWPDFIdentity;
class RZSecretStore;

// The user's signing identities: PKCS#12 files in the application's data
// folder (mode 0600, the key encrypted), each under a random passphrase kept
// in the secret store. Listed in the order they were made.
class RZIdentityStore
{
public:
    // The store in `folder` (the application's data folder by default),
    // with its passphrases in `secrets` (the default store when null).
    explicit RZIdentityStore(QString folder = QString(), std::shared_ptr<RZSecretStore> secrets = nullptr);
    ~RZIdentityStore();

    QString folder() const { return m_folder; }
    // The identities that can sign; files that do not open with their
    // passphrase, or hold no key, are left out.
    std::vector<std::shared_ptr<KWPDFIdentity>> findIdentities() const;
    // Makes and stores a new identity; answers its certificate, null when
    // it could not be made or stored.
    KWPDFCertificate createIdentityForNameAndEmail(const QString &name, const QString &email);
    // Stores an identity made elsewhere under its passphrase (imported).
    bool addIdentity(const QByteArray &pkcs12, const QByteArray &passphrase);

private:
    std::vector<QString> files() const;

    QString m_folder;
    std::shared_ptr<RZSecretStore> m_secrets;
};
