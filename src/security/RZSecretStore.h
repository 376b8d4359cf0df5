#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Secrets of the application (passphrases of signing identities, sign-in
// tokens), kept out of the files they protect. By default they live in the
// desktop's keyring (the freedesktop Secret Service); where no keyring
// answers, in an AES-256-GCM encrypted file in the application's data folder,
// readable only by the user (mode 0600), under a key of its own kept
// likewise. Secrets are never logged or shown.
class RZSecretStore
{
public:
    // The desktop keyring, with the encrypted file in the application's data
    // folder where there is none.
    RZSecretStore();
    // The encrypted file in `folder` alone (tests, or a store the user keeps
    // beside portable data).
    explicit RZSecretStore(QString folder);

    // Empty when there is none (or the store cannot be read).
    QByteArray secret(const QString &name) const;
    bool setSecret(const QString &name, const QByteArray &secret);
    bool removeSecret(const QString &name);

    QString storePath() const;
    QString keyPath() const;
    // Whether secrets went to the keyring (false until one was written or
    // read there).
    bool usesKeyring() const { return m_keyringAnswered; }

private:
    bool fileSecret(const QString &name, QByteArray *out) const;
    bool setFileSecret(const QString &name, const QByteArray &secret);
    bool removeFileSecret(const QString &name);
    bool read(QMap<QString, QByteArray> *out) const;
    bool write(const QMap<QString, QByteArray> &entries);
    QByteArray key(bool create) const;

    QString m_folder;
    bool m_tryKeyring = false;
    mutable bool m_keyringAnswered = false;
};
