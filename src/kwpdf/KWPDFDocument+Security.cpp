// Security and permissions of KWPDFDocument.
#include "kwpdf/KWPDFDocument.h"

#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFPage.h"

#include <cstring>

using Lock = std::lock_guard<std::recursive_mutex>;
using kwpdf::wipe;
using kwpdf::writerMethod;

namespace {
constexpr quint32 allPermissions = 0xFFFFFFFCu;
} // namespace

void KWPDFDocument::Private::readSecurity()
{
    kw_crypt_info info;
    kw_status st;
    if (kw_doc_crypt_info(pdf, &info, &st) != 0 || !info.encrypted) {
        fileEncrypted = false;
        fileType = KWPDFEncryptionNone;
        filePermissions = userPermissions = allPermissions;
        return;
    }
    fileEncrypted = true;
    revision = info.revision;
    filePermissions = userPermissions = quint32(info.permissions);
    fileType = kwpdf::encryptionTypeOf(info);
}

bool KWPDFDocument::Private::canResealPermissions() const
{
    return !pending && fileEncrypted && ownerAuth && !knownOwner.isNull()
        && (fileType == KWPDFEncryptionAES256 || fileType == KWPDFEncryptionAES256R6);
}

bool KWPDFDocument::Private::currentUserPassword(QString *out) const
{
    if (pending) {
        *out = pendingUser;
        return true;
    }
    if (!fileEncrypted || emptyUserPassword) {
        *out = QStringLiteral("");
        return true;
    }
    if (!knownUser.isNull()) {
        *out = knownUser;
        return true;
    }
    if (knownOwner.isNull())
        return false;
    // Opened with the owner password only: the older handlers keep the user
    // password recoverable from it; AES-256 does not.
    kw_status st;
    QByteArray owner = knownOwner.toUtf8();
    char *recovered = kw_doc_recover_user_password(pdf, owner.constData(), &st);
    wipe(owner);
    if (!recovered)
        return false;
    const QString user = QString::fromUtf8(recovered);
    std::memset(recovered, 0, std::strlen(recovered));
    kw_free(recovered);
    // Check it, then give the keys back to the owner password.
    QByteArray u = user.toUtf8();
    const int auth = kw_doc_authenticate(pdf, u.constData(), &st);
    wipe(u);
    owner = knownOwner.toUtf8();
    kw_doc_authenticate(pdf, owner.constData(), &st);
    wipe(owner);
    if (!(auth & 2))
        return false;
    *out = user;
    return true;
}

bool KWPDFDocument::isLocked() const
{
    Lock lock(d->mutex);
    return d->locked;
}

bool KWPDFDocument::canUnlock() const
{
    Lock lock(d->mutex);
    return d->pdf && !d->unsupportedSecurity;
}

bool KWPDFDocument::unlockWithPassword(const QString &password)
{
    Lock lock(d->mutex);
    if (!d->pdf || d->unsupportedSecurity)
        return false;
    if (!d->fileEncrypted)
        return true;
    kw_status st;
    QByteArray utf8 = password.toUtf8();
    const int auth = kw_doc_authenticate(d->pdf, utf8.constData(), &st);
    wipe(utf8);
    if (!(auth & 6)) {
        // A refused try spoils the keys MuPDF holds: derive them again from
        // the password that worked before.
        const QString good = !d->knownOwner.isNull() ? d->knownOwner : d->knownUser;
        if (!good.isNull()) {
            QByteArray g = good.toUtf8();
            kw_doc_authenticate(d->pdf, g.constData(), &st);
            wipe(g);
        }
        return false;
    }
    if (auth & 2) {
        d->userAuth = true;
        d->knownUser = password;
    }
    if (auth & 4) {
        d->ownerAuth = true;
        d->knownOwner = password;
    }
    // Both bits: the owner password is the user password, so there is no
    // owner password of its own.
    d->ownerDistinct = (auth & 6) != 6;
    // Copies of the file are opened with the password the document now
    // holds its keys from.
    d->fileCopies.reset();
    if (d->locked) {
        d->locked = false;
        if (!d->loadPages(this, nullptr)) {
            d->locked = true;
            return false;
        }
    }
    return true;
}

bool KWPDFDocument::encryptKey() const
{
    Lock lock(d->mutex);
    return d->pending ? d->pendingType != KWPDFEncryptionNone : d->fileEncrypted;
}

bool KWPDFDocument::encryptedNoPassword() const
{
    Lock lock(d->mutex);
    if (d->pending)
        return d->pendingType != KWPDFEncryptionNone && d->pendingUser.isEmpty();
    return d->fileEncrypted && d->emptyUserPassword;
}

bool KWPDFDocument::hasOwner() const
{
    Lock lock(d->mutex);
    if (d->pending)
        return d->pendingType != KWPDFEncryptionNone && !d->pendingOwner.isEmpty()
               && d->pendingOwner != d->pendingUser;
    return d->fileEncrypted && d->ownerDistinct;
}

bool KWPDFDocument::isOwner() const
{
    Lock lock(d->mutex);
    return !d->fileEncrypted || d->ownerAuth;
}

bool KWPDFDocument::pastDecryption() const
{
    Lock lock(d->mutex);
    return d->pdf && !d->locked;
}

bool KWPDFDocument::decryptDocDataIfNeeded()
{
    // Decryption happens as objects are read; an unlocked document is ready.
    return pastDecryption();
}

int KWPDFDocument::encryptionType() const
{
    Lock lock(d->mutex);
    return d->pending ? d->pendingType : d->fileType;
}

quint32 KWPDFDocument::userAccessPermissions() const
{
    Lock lock(d->mutex);
    return d->userPermissions;
}

quint32 KWPDFDocument::accessPermissions() const
{
    Lock lock(d->mutex);
    return isOwner() ? allPermissions : d->filePermissions;
}

bool KWPDFDocument::accessPermissionsChanged() const
{
    Lock lock(d->mutex);
    return d->permissionsChanged;
}

bool KWPDFDocument::hasPendingSecurity() const
{
    Lock lock(d->mutex);
    return d->pending;
}

bool KWPDFDocument::setUserPassword(const QString &userPassword, const QString &ownerPassword,
                                    quint32 permissions, bool encryptMetadata, int encryptionType,
                                    bool changed, const QString &oldOwnerPassword, KWPDFError *error)
{
    Q_UNUSED(encryptMetadata);
    Q_UNUSED(changed);
    Lock lock(d->mutex);
    if (!d->pdf || d->locked) {
        KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("document is locked"));
        return false;
    }
    if (writerMethod(encryptionType) < 0) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("unknown encryption type"));
        return false;
    }
    // Only the owner may change what the owner password protects.
    if (hasOwner() && !isOwner()) {
        if (oldOwnerPassword.isEmpty() || !unlockWithPassword(oldOwnerPassword) || !isOwner()) {
            KWPDFError::set(error, KWPDFError::Password, QStringLiteral("owner password required"));
            return false;
        }
    }
    QString user;
    if (!userPassword.isNull())
        user = userPassword;
    else if (!d->currentUserPassword(&user)) {
        // AES-256 keeps no way back from the owner password to the user's,
        // but the file key both open stays: with the same type, the user's
        // entry stays as it is, and the permissions and a new owner password
        // are sealed under that key at save. Without an owner password the
        // file would open for anyone: that needs the open password.
        const QString newOwner = ownerPassword.isNull() ? QStringLiteral("") : ownerPassword;
        if (d->canResealPermissions() && writerMethod(encryptionType) == writerMethod(d->fileType)
            && !newOwner.isEmpty()) {
            if (newOwner.toUtf8().size() > 127) {
                KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("password too long"));
                return false;
            }
            const QString sealed = d->resealOwner.isNull() ? d->knownOwner : d->resealOwner;
            if (permissions != d->userPermissions || newOwner != sealed) {
                d->userPermissions = permissions;
                wipe(d->resealOwner);
                d->resealOwner = newOwner == d->knownOwner ? QString() : newOwner;
                d->permissionsChanged = true;
                d->touch();
            }
            return true;
        }
        KWPDFError::set(error, KWPDFError::Password,
                        newOwner.isEmpty() && d->canResealPermissions()
                            ? QStringLiteral("removing the owner password needs the open password: open the "
                                             "document with it first")
                            : QStringLiteral("the open password is not known; give it again"));
        return false;
    }
    const QString owner = ownerPassword.isNull() ? QStringLiteral("") : ownerPassword;
    if (encryptionType != KWPDFEncryptionNone && (user.toUtf8().size() > 127 || owner.toUtf8().size() > 127)) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("password too long"));
        return false;
    }
    wipe(d->pendingUser);
    wipe(d->pendingOwner);
    // Written anew with these passwords: nothing is sealed over the old key.
    wipe(d->resealOwner);
    d->resealOwner = QString();
    d->pending = true;
    d->pendingUser = encryptionType == KWPDFEncryptionNone ? QStringLiteral("") : user;
    d->pendingOwner = encryptionType == KWPDFEncryptionNone ? QStringLiteral("") : owner;
    d->pendingType = encryptionType;
    d->userPermissions = permissions;
    d->touch();
    return true;
}

// ---- permissions ----

bool KWPDFDocument::userBit(quint32 bit) const
{
    Lock lock(d->mutex);
    return (d->userPermissions & bit) != 0;
}

void KWPDFDocument::setUserBit(quint32 bit, bool on)
{
    Lock lock(d->mutex);
    // Permissions belong to the owner: without owner rights they stay, and
    // without an owner password (unencrypted, or a user password alone)
    // nothing would protect them, so they are not taken either rather than
    // dropped unseen at save.
    if (!isOwner() || !hasOwner())
        return;
    const quint32 before = d->userPermissions;
    d->userPermissions = on ? (before | bit) : (before & ~bit);
    if (d->userPermissions != before) {
        d->permissionsChanged = true;
        d->touch();
    }
}

bool KWPDFDocument::effectiveBit(quint32 bit) const
{
    Lock lock(d->mutex);
    if (isOwner())
        return true;
    return (d->filePermissions & bit) != 0;
}

bool KWPDFDocument::canPrint() const { return effectiveBit(KWPDFPermissionPrint); }
bool KWPDFDocument::canPrintFullResolution() const
{
    // Revision 2 knows only one print permission.
    if (d->revision == 2 && !isOwner())
        return effectiveBit(KWPDFPermissionPrint);
    return effectiveBit(KWPDFPermissionPrint) && effectiveBit(KWPDFPermissionPrintHighRes);
}
bool KWPDFDocument::canModify() const { return effectiveBit(KWPDFPermissionModify); }
bool KWPDFDocument::canModifyAnnotations() const { return effectiveBit(KWPDFPermissionAnnotate); }
bool KWPDFDocument::canFillForm() const
{
    return effectiveBit(KWPDFPermissionFillForm) || effectiveBit(KWPDFPermissionAnnotate);
}
bool KWPDFDocument::canAssembleDocument() const { return effectiveBit(KWPDFPermissionAssemble); }
bool KWPDFDocument::canCopy() const { return effectiveBit(KWPDFPermissionCopy); }
bool KWPDFDocument::canExtract() const { return effectiveBit(KWPDFPermissionExtract); }

bool KWPDFDocument::canUserPrint() const { return userBit(KWPDFPermissionPrint); }
bool KWPDFDocument::canUserPrintFullResolution() const { return userBit(KWPDFPermissionPrintHighRes); }
bool KWPDFDocument::canUserModify() const { return userBit(KWPDFPermissionModify); }
bool KWPDFDocument::canUserModifyAnnotations() const { return userBit(KWPDFPermissionAnnotate); }
bool KWPDFDocument::canUserFillForm() const { return userBit(KWPDFPermissionFillForm); }
bool KWPDFDocument::canUserAssembleDocument() const { return userBit(KWPDFPermissionAssemble); }
bool KWPDFDocument::canUserCopy() const { return userBit(KWPDFPermissionCopy); }
bool KWPDFDocument::canUserExtract() const { return userBit(KWPDFPermissionExtract); }

void KWPDFDocument::setCanPrint(bool on) { setUserBit(KWPDFPermissionPrint, on); }
void KWPDFDocument::setCanPrintFullResolution(bool on) { setUserBit(KWPDFPermissionPrintHighRes, on); }
void KWPDFDocument::setCanModify(bool on) { setUserBit(KWPDFPermissionModify, on); }
void KWPDFDocument::setCanModifyAnnotations(bool on) { setUserBit(KWPDFPermissionAnnotate, on); }
void KWPDFDocument::setCanFillForm(bool on) { setUserBit(KWPDFPermissionFillForm, on); }
void KWPDFDocument::setCanAssembleDocument(bool on) { setUserBit(KWPDFPermissionAssemble, on); }
void KWPDFDocument::setCanCopy(bool on) { setUserBit(KWPDFPermissionCopy, on); }
void KWPDFDocument::setCanExtract(bool on) { setUserBit(KWPDFPermissionExtract, on); }

// ---- helpers shared with the writer ----

namespace kwpdf {
// Encryption type number -> the writer's method (see kw_write_opts).
int writerMethod(int type)
{
    switch (type) {
    case KWPDFEncryptionNone: return 0;
    case KWPDFEncryptionRC4_40: return 1;
    case KWPDFEncryptionRC4_128: return 2;
    case KWPDFEncryptionAES128: return 3;
    case KWPDFEncryptionAES256:
    case KWPDFEncryptionAES256R6: return 4;
    default: return -2;
    }
}

int encryptionTypeOf(const kw_crypt_info &info)
{
    if (!info.encrypted)
        return KWPDFEncryptionNone;
    const QByteArray method(info.method);
    if (method == "RC4")
        return info.length <= 40 ? KWPDFEncryptionRC4_40 : KWPDFEncryptionRC4_128;
    if (method == "AES" && info.revision == 5)
        return KWPDFEncryptionAES256;
    if (method == "AES" && info.revision >= 6)
        return KWPDFEncryptionAES256R6;
    if (method == "AES")
        return info.length > 128 ? KWPDFEncryptionAES256R6 : KWPDFEncryptionAES128;
    return KWPDFEncryptionOther;
}

// Clears a QString's characters before it is released.
void wipe(QString &s)
{
    if (!s.isEmpty())
        s.fill(QChar(0));
    s = QString();
}

void wipe(QByteArray &b)
{
    if (!b.isEmpty())
        b.fill(0);
    b = QByteArray();
}
} // namespace kwpdf
