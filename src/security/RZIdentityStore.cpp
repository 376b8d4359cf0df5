/*
 * Keeps each signing identity as a PKCS#12 file, whose name also leads to its passphrase in the
 * secret store. Both halves are needed: listing skips a file without a passphrase, and adding
 * takes the passphrase back if the file cannot be written. Creating an identity makes a passphrase
 * and the file's bytes, then stores them the same way as an identity made elsewhere.
 */
#include "security/RZIdentityStore.h"

#include "kwpdf/KWPDFIdentity.h"
#include "security/RZSecretStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The file name counts, not the folder, so renaming a file cuts it off from its passphrase.
QString secretName(const QString &file)
{
    return QStringLiteral("identity:") + QFileInfo(file).fileName();
}

QByteArray newPassphrase()
{
    QByteArray raw(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit numbers, so the length has to stay a multiple of 4; in
    // Base64 they become 44 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    return raw.toBase64();
}

} // namespace

RZIdentityStore::RZIdentityStore(QString folder, std::shared_ptr<RZSecretStore> secrets)
    : m_folder(std::move(folder)), m_secrets(std::move(secrets))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Identities");
    if (!m_secrets)
        m_secrets = std::make_shared<RZSecretStore>();
}

RZIdentityStore::~RZIdentityStore() = default;

std::vector<QString> RZIdentityStore::files() const
{
    std::vector<QString> out;
    const QDir dir(m_folder);
    // Names begin with their number.
    for (const QString &name : dir.entryList({QStringLiteral("*.p12")}, QDir::Files, QDir::Name))
        out.push_back(dir.filePath(name));
    return out;
}

std::vector<std::shared_ptr<KWPDFIdentity>> RZIdentityStore::findIdentities() const
{
    std::vector<std::shared_ptr<KWPDFIdentity>> out;
    for (const QString &path : files()) {
        QFile file(path);
        // The limit is 1 MiB; a larger file is skipped before any of it is read.
        if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray passphrase = m_secrets->secret(secretName(path));
        if (passphrase.isEmpty())
            continue;
        if (auto identity = KWPDFIdentity::fromPKCS12(file.readAll(), passphrase))
            out.push_back(std::move(identity));
    }
    return out;
}

bool RZIdentityStore::addIdentity(const QByteArray &pkcs12, const QByteArray &passphrase)
{
    // Opened first, so bytes that do not open with this passphrase are not stored.
    const auto identity = KWPDFIdentity::fromPKCS12(pkcs12, passphrase);
    if (!identity || !QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(identity->certificate(), QCryptographicHash::Sha256).toHex().left(16));
    // Numbered after the last one, so the list keeps the order they were made in.
    int last = 0;
    // A name without a leading number counts as 0, which is what toInt() gives on failure. After
    // 000007 comes 8, padded to 000008 so that sorting by name keeps the number order.
    for (const QString &file : files())
        last = std::max(last, QFileInfo(file).fileName().section(QLatin1Char('-'), 0, 0).toInt());
    const QString path = m_folder + QLatin1Char('/') + QStringLiteral("%1").arg(last + 1, 6, 10, QLatin1Char('0'))
                         + QLatin1Char('-') + hash + QStringLiteral(".p12");
    // The passphrase first: a file nobody can open is left out of the list.
    if (!m_secrets->setSecret(secretName(path), passphrase))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_secrets->removeSecret(secretName(path));
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile puts the file in place only on commit(), so a failure leaves no partial file, and
    // the passphrase stored for it is taken back.
    if (file.write(pkcs12) != pkcs12.size() || !file.commit()) {
        m_secrets->removeSecret(secretName(path));
        return false;
    }
    return true;
}

KWPDFCertificate RZIdentityStore::createIdentityForNameAndEmail(const QString &name, const QString &email)
{
    QByteArray passphrase = newPassphrase();
    const QByteArray pkcs12 = CreateIdentityForNameAndEmail(name, email, passphrase);
    KWPDFCertificate out;
    // The stored bytes are opened again to get the certificate; a failure at any step leaves the
    // null one.
    if (!pkcs12.isEmpty() && addIdentity(pkcs12, passphrase))
        if (const auto identity = KWPDFIdentity::fromPKCS12(pkcs12, passphrase))
            out = identity->certificateInfo();
    passphrase.fill('\0');
    return out;
}
