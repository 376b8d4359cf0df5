#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Secrets of the application (passphrases of signing identities), kept out
// of the files they protect: an AES-256-GCM encrypted file in the
// application's data folder, readable only by the user (mode 0600), under a
// key of its own kept likewise. Secrets are never logged or shown.
class RZSecretStore
{
public:
    // The store in `folder` (the application's data folder by default).
    explicit RZSecretStore(QString folder = QString());

    // Empty when there is none (or the store cannot be read).
    QByteArray secret(const QString &name) const;
    bool setSecret(const QString &name, const QByteArray &secret);
    bool removeSecret(const QString &name);

    QString storePath() const;
    QString keyPath() const;

private:
    bool read(QMap<QString, QByteArray> *out) const;
    bool write(const QMap<QString, QByteArray> &entries);
    QByteArray key(bool create) const;

    QString m_folder;
};
