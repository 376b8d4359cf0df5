/*
 * Stores named secrets in the desktop keyring, or else in one encrypted file that holds them all
 * as a serialized map. The public calls ask the keyring first and turn to the file depending on
 * its answer. The file calls read and decrypt the whole map, and a change encrypts and replaces
 * the whole file. The key lies in a second file beside it, made at the first write and needed for
 * every later read, so the two files belong together.
 */
#include "security/RZSecretStore.h"

#include "security/RZKeyringModule.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int keyLength = 32;
constexpr int nonceLength = 12;
constexpr int tagLength = 16;
const QByteArray magic = "RZS1";

// OPENSSL_cleanse is not optimized away, as a plain memset before a release may be. data()
// detaches first, so another QByteArray that shares the bytes keeps its content.
void wipe(QByteArray &bytes)
{
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Written whole, for the user alone, then put in place.
bool writePrivate(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the first byte is written, so the temporary file does not hold the data under
    // wider permissions. If the write falls short, commit is not reached and the old file stays.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(data) == data.size() && file.commit();
}

// Returns magic, nonce, tag and ciphertext in that order, or an empty array on failure. GCM adds
// no padding, so 10 plain bytes give 4 + 12 + 16 + 10 = 42. open reads the parts by these offsets,
// so a change of layout must be made in both.
QByteArray seal(const QByteArray &key, const QByteArray &plain)
{
    // A new random nonce for each call: the key stays the same from write to write, and GCM loses
    // its protection when a nonce repeats under one key.
    QByteArray nonce(nonceLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonceLength) != 1)
        return {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    QByteArray tag(tagLength, Qt::Uninitialized);
    int n = 0, tail = 0;
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                              reinterpret_cast<const unsigned char *>(key.constData()),
                                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
                    && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                         reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1
                    && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tagLength, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.resize(n + tail);
    return magic + nonce + tag + out;
}

// Fails on a short input, another magic, a wrong key or altered bytes. *plain is assigned only
// after EVP_DecryptFinal_ex has checked the tag, which must therefore be set before that call;
// what EVP_DecryptUpdate wrote until then is unverified and is wiped on failure.
bool open(const QByteArray &key, const QByteArray &sealed, QByteArray *plain)
{
    const int head = int(magic.size()) + nonceLength + tagLength;
    if (sealed.size() < head || !sealed.startsWith(magic))
        return false;
    const QByteArray nonce = sealed.mid(magic.size(), nonceLength);
    QByteArray tag = sealed.mid(magic.size() + nonceLength, tagLength);
    const QByteArray body = sealed.mid(head);
    QByteArray out(body.size() + 16, Qt::Uninitialized);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                              reinterpret_cast<const unsigned char *>(key.constData()),
                                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
                    && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n,
                                         reinterpret_cast<const unsigned char *>(body.constData()), int(body.size())) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tagLength, tag.data()) == 1
                    && EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        wipe(out);
        return false;
    }
    out.resize(n + tail);
    *plain = out;
    wipe(out);
    return true;
}

// Names the service the keyring entries are filed under, so a changed application name would look
// for them elsewhere.
QString keyringService()
{
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("ledrinpro") : app;
}

} // namespace

RZSecretStore::RZSecretStore()
    : m_folder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), m_tryKeyring(true)
{
}

// m_tryKeyring keeps its default of false here, so the keyring is not asked. An empty folder means
// the application's data folder.
RZSecretStore::RZSecretStore(QString folder) : m_folder(std::move(folder))
{
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString RZSecretStore::storePath() const
{
    return m_folder + QStringLiteral("/secrets");
}

QString RZSecretStore::keyPath() const
{
    return m_folder + QStringLiteral("/secrets.key");
}

QByteArray RZSecretStore::key(bool create) const
{
    QFile file(keyPath());
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than a key is requested so that an overlong file shows: it yields 33
        // bytes, not 32, and is refused. A key file of the wrong size is left as it is, not
        // replaced by a new key.
        QByteArray key = file.read(keyLength + 1);
        if (key.size() == keyLength)
            return key;
        wipe(key);
        return {};
    }
    if (!create || !QDir().mkpath(m_folder))
        return {};
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray key(keyLength, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), keyLength) != 1 || !writePrivate(keyPath(), key)) {
        wipe(key);
        return {};
    }
    return key;
}

// A store that does not exist yet reads as an empty map and succeeds. One that exists without a
// usable key fails, because key(false) does not make a new key, which could not decrypt it anyway.
bool RZSecretStore::read(QMap<QString, QByteArray> *out) const
{
    out->clear();
    QFile file(storePath());
    if (!file.exists())
        return true;
    QByteArray k = key(false);
    if (k.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray plain;
    const bool opened = open(k, file.readAll(), &plain);
    wipe(k);
    if (!opened)
        return false;
    QDataStream stream(plain);
    stream >> *out;
    wipe(plain);
    return stream.status() == QDataStream::Ok;
}

bool RZSecretStore::write(const QMap<QString, QByteArray> &entries)
{
    QByteArray k = key(true);
    if (k.isEmpty())
        return false;
    QByteArray plain;
    {
        QDataStream stream(&plain, QIODevice::WriteOnly);
        stream << entries;
    }
    const QByteArray sealed = seal(k, plain);
    wipe(plain);
    wipe(k);
    return !sealed.isEmpty() && writePrivate(storePath(), sealed);
}

// True with an empty value when the name is unknown; false only when the store could not be read.
bool RZSecretStore::fileSecret(const QString &name, QByteArray *out) const
{
    QMap<QString, QByteArray> entries;
    if (!read(&entries))
        return false;
    *out = entries.value(name);
    for (QByteArray &v : entries)
        wipe(v);
    return true;
}

bool RZSecretStore::setFileSecret(const QString &name, const QByteArray &secret)
{
    QMap<QString, QByteArray> entries;
    // An unreadable store is not overwritten: its secrets would be lost.
    if (!read(&entries))
        return false;
    entries.insert(name, secret);
    const bool ok = write(entries);
    for (QByteArray &v : entries)
        wipe(v);
    return ok;
}

bool RZSecretStore::removeFileSecret(const QString &name)
{
    QMap<QString, QByteArray> entries;
    if (!read(&entries))
        return false;
    // Nothing to remove counts as success and leaves the disk alone, so a removal does not create
    // a store or a key.
    if (!entries.contains(name))
        return true;
    entries.remove(name);
    const bool ok = write(entries);
    for (QByteArray &v : entries)
        wipe(v);
    return ok;
}

QByteArray RZSecretStore::secret(const QString &name) const
{
    if (const RZKeyringModule *ring = m_tryKeyring ? RZKeyringModule::load() : nullptr) {
        QByteArray value;
        const RZKeyringModule::Answer answer = ring->read(keyringService(), name, &value);
        if (answer == RZKeyringModule::Done) {
            m_keyringAnswered = true;
            return value;
        }
        // A keyring that failed may still hold the secret, so the file is not consulted in its
        // place. With NotFound or Missing the search goes on in the file, where an earlier run
        // without a keyring may have put it.
        if (answer == RZKeyringModule::Failed)
            return {};
        m_keyringAnswered = m_keyringAnswered || answer == RZKeyringModule::NotFound;
    }
    QByteArray value;
    return fileSecret(name, &value) ? value : QByteArray();
}

bool RZSecretStore::setSecret(const QString &name, const QByteArray &secret)
{
    if (const RZKeyringModule *ring = m_tryKeyring ? RZKeyringModule::load() : nullptr) {
        const RZKeyringModule::Answer answer = ring->write(keyringService(), name, secret);
        if (answer == RZKeyringModule::Done) {
            m_keyringAnswered = true;
            // An older copy in the file would outlive a later removal.
            removeFileSecret(name);
            return true;
        }
        // Only a missing keyring leads to the file; after any other failure the caller gets false
        // and nothing is stored there.
        if (answer != RZKeyringModule::Missing)
            return false;
    }
    return setFileSecret(name, secret);
}

bool RZSecretStore::removeSecret(const QString &name)
{
    bool removed = true;
    if (const RZKeyringModule *ring = m_tryKeyring ? RZKeyringModule::load() : nullptr)
        removed = ring->remove(keyringService(), name) != RZKeyringModule::Failed;
    // The file is cleared first in this expression, so its copy goes even when the keyring
    // reported a failure; the result is true only if both succeeded.
    return removeFileSecret(name) && removed;
}
