// Validating the document's digital signatures and signing a field at save.
#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFAnnotationWidgetSignature.h"
#include "kwpdf/KWPDFCatalog.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFSigningIdentity.h"
#include "kwpdf/shim/kwshim_sign.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <functional>
#include <mutex>
#include <unordered_set>

namespace {

// Fields waiting to be signed by their document's next save. Kept here, not
// in the document, and found through the document's own weak reference, so
// a gone document never leaves its entry to a new one.
struct PendingSignature
{
    std::weak_ptr<const KWPDFDocument> document;
    // Shared, so the identity lives on until the save even if the caller lets go of it.
    std::shared_ptr<KWPDFSigningIdentity> identity;
    // Object number of the field's widget. 0 stands in the blank entry that takePending returns
    // when it finds nothing.
    int widget = 0;
};
// Guards pendingSignatures, which documents saved on different threads share.
std::mutex pendingMutex;
std::vector<PendingSignature> pendingSignatures;

// Guards the two trust settings below. They hold for the whole process, not for one document.
std::mutex trustMutex;
QList<QByteArray> trustedDers;
bool systemAuthorities = true;

// Gives the free functions here the translation context of the KWPDFDigitalSignature class.
QString tr(const char *text)
{
    return QCoreApplication::translate("KWPDFDigitalSignature", text);
}

// Any code not listed falls to CertificateMissing, so an unknown result is never shown as trusted.
KWPDFDigitalSignature::CertificateStatus statusOf(int code)
{
    switch (code) {
    case KW_CERT_TRUSTED:
        return KWPDFDigitalSignature::CertificateTrusted;
    case KW_CERT_SELF_SIGNED:
        return KWPDFDigitalSignature::CertificateSelfSigned;
    case KW_CERT_UNTRUSTED_ROOT:
        return KWPDFDigitalSignature::CertificateUntrustedRoot;
    case KW_CERT_NOT_TRUSTED:
        return KWPDFDigitalSignature::CertificateNotTrusted;
    default:
        return KWPDFDigitalSignature::CertificateMissing;
    }
}

// The password that opens the document's file: the one it holds its keys
// from (none when the file opens without).
QByteArray filePassword(const KWPDFDocument &document)
{
    const KWPDFDocument::Private &d = *document.d_func();
    std::lock_guard lock(d.mutex);
    // keysPassword wants somewhere to put its answer; the value is not needed here.
    int answer = 0;
    return d.keysPassword(&answer);
}

// The password that opens what the document's save writes: the new user
// password when new security goes with it, else the file's.
QByteArray writtenPassword(const KWPDFDocument &document)
{
    const KWPDFDocument::Private &d = *document.d_func();
    std::lock_guard lock(d.mutex);
    // filePassword takes the same mutex again, which works because it is recursive.
    return d.pending ? d.pendingUser.toUtf8() : filePassword(document);
}

// Borrows the identity. The caller's shared pointer must outlive the signing call that uses this
// context.
struct SignContext
{
    const KWPDFSigningIdentity *identity;
};

// Called back during signing with the bytes to sign. It returns the signature's length, or 0 for
// failure. Exceptions are caught and turned into 0, since one leaving a noexcept function would
// end the program.
size_t signThrough(void *opaque, const unsigned char *data, size_t len, unsigned char *out, size_t cap) noexcept
{
    try {
        const auto *context = static_cast<SignContext *>(opaque);
        // fromRawData wraps the bytes without copying them, so the array may be used during this
        // call but not kept.
        const QByteArray signature = context->identity->signData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(len)));
        // A signature too long for the buffer is refused, not cut: with room for 3000 bytes, one
        // of 3001 gives 0.
        if (signature.isEmpty() || size_t(signature.size()) > cap)
            return 0;
        memcpy(out, signature.constData(), size_t(signature.size()));
        return size_t(signature.size());
    } catch (...) {
        return 0;
    }
}

} // namespace

// --- KWPDFDigitalSignature -------------------------------------------------------------------

void KWPDFDigitalSignature::setTrustedCertificates(const QList<QByteArray> &ders)
{
    std::lock_guard lock(trustMutex);
    // Takes effect at the next check; signatures already validated keep their result.
    trustedDers = ders;
}

QList<QByteArray> KWPDFDigitalSignature::trustedCertificates()
{
    std::lock_guard lock(trustMutex);
    return trustedDers;
}

void KWPDFDigitalSignature::setTrustsSystemAuthorities(bool on)
{
    std::lock_guard lock(trustMutex);
    systemAuthorities = on;
}

bool KWPDFDigitalSignature::trustsSystemAuthorities()
{
    std::lock_guard lock(trustMutex);
    return systemAuthorities;
}

// Runs the check before returning and then calls back on the same thread. The callback also runs
// when the document is gone or its file cannot be read, so it has to look at validated before
// trusting the other fields.
void KWPDFDigitalSignature::validateWithCallback(const std::function<void(KWPDFDigitalSignature &)> &callback)
{
    if (const auto document = m_document.lock()) {
        // The document validates the signature in place (it is shared).
        std::shared_ptr<KWPDFDigitalSignature> self(std::shared_ptr<KWPDFDigitalSignature>(), this);
        // self is built on an empty shared pointer, so it owns nothing and will not delete this
        // object. It must not be kept beyond the call.
        kwpdf::validateDigitalSignatures(*document, {self});
    }
    if (callback)
        callback(*this);
}

// The first certificate of the chain is taken as the signer's.
QString KWPDFDigitalSignature::signerEmail() const
{
    return certificateChain.isEmpty() ? QString() : certificateChain.first().email();
}

// Builds the text line by line from the stored fields and does not start a check itself. An
// unsigned field gets a single sentence, as nothing else applies to it.
QString KWPDFDigitalSignature::description() const
{
    if (!isSigned)
        return tr("Unsigned signature field “%1”.").arg(fieldName);
    // The certificate's description is preferred to signerName, which serves when the chain is
    // empty; a general phrase covers the case where both give nothing.
    QString who = certificateChain.isEmpty() ? signerName : DescriptionOfCertificate(certificateChain.first());
    if (who.isEmpty())
        who = tr("an unknown signer");
    QStringList lines;
    lines << (signingTime.isValid()
                  ? tr("Signed by %1 on %2.").arg(who, QLocale().toString(signingTime.toLocalTime(), QLocale::LongFormat))
                  : tr("Signed by %1.").arg(who));
    if (!validated)
        lines << tr("The signature has not been checked.");
    else if (!signatureValid)
        lines << tr("The signature is not valid: the signed document was changed or the signature is damaged.");
    else
        lines << tr("The signature is valid.");
    // Before a check, certificateStatus says nothing about this signature, so the certificate and
    // modification lines wait for validated.
    if (validated) {
        switch (certificateStatus) {
        case CertificateTrusted:
            lines << tr("The signer’s certificate is trusted.");
            break;
        case CertificateSelfSigned:
            lines << tr("The signer’s certificate is self-signed and not trusted.");
            break;
        case CertificateUntrustedRoot:
            lines << tr("The signer’s certificate comes from an authority that is not trusted.");
            break;
        case CertificateNotTrusted:
            lines << tr("The signer’s certificate is not trusted.");
            break;
        case CertificateMissing:
            lines << tr("The signature carries no certificate.");
            break;
        }
        if (modifiedAfterSigning)
            lines << tr("The document was modified after signing.");
    }
    return lines.join(QLatin1Char('\n'));
}

// --- KWPDFDocument ---------------------------------------------------------------------------

namespace {

// The checks of every signature field of the document's file, as the file
// on disk holds it (what was signed, not the document in memory); false
// with the error when the file cannot be read or checked.
bool checkFile(const KWPDFDocument &document, const std::function<void(const kw_sig_check *, int)> &use,
               KWPDFError *error)
{
    const QString path = document.fileURL();
    QFile file(path);
    // isFile also turns away directories, which exist but cannot be checked.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        KWPDFError::set(error, KWPDFError::IO, tr("The document’s file cannot be read."));
        return false;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray trust = KWPDFCertificate::lengthPrefixed(KWPDFDigitalSignature::trustedCertificates());
    QByteArray password = filePassword(document);
    kw_status st;
    int count = 0;
    kw_sig_check *checks = kw_sig_check_all(reinterpret_cast<const unsigned char *>(bytes.constData()),
                                            size_t(bytes.size()), password.constData(),
                                            reinterpret_cast<const unsigned char *>(trust.constData()),
                                            size_t(trust.size()),
                                            KWPDFDigitalSignature::trustsSystemAuthorities() ? 1 : 0, &count, &st);
    // Wiped as soon as the check has used it, before any of the returns below.
    kwpdf::wipe(password);
    // A null list alone is not an error: with KW_OK it goes on to the callback together with its
    // count. It takes null and an error code to fail.
    if (!checks && st.code != KW_OK) {
        KWPDFError::set(error, KWPDFError::Format, QString::fromUtf8(st.message));
        return false;
    }
    // The checks are freed right after this call, so the callback must copy whatever it wants to
    // keep.
    use(checks, count);
    kw_sig_checks_free(checks, count);
    return true;
}

// Whether a field of the form's tree (its /FT inherited) is a signature
// field with a signature value.
bool holdsSignedField(const KWPDFObject &field, const QByteArray &inheritedType, std::unordered_set<int> &seen,
                      int depth)
{
    const KWPDFObject dict = field.resolved();
    // Stops broken or endlessly nested trees. Fields at depth 0 to 32 are looked at.
    if (depth > 32 || dict.objectType() != KWPDFObject::Dictionary)
        return false;
    const KWPDFObject type = dict.objectForKey("FT").resolved();
    // A field's own type wins; otherwise the parent's is used and passed on to the kids. A kid
    // without FT under a Sig parent therefore counts as Sig.
    const QByteArray fieldType = type.objectType() == KWPDFObject::Name ? type.nameValue() : inheritedType;
    if (fieldType == "Sig") {
        const KWPDFObject value = dict.objectForKey("V").resolved();
        // Contents must be present, so a signature field still waiting to be signed does not
        // count.
        if (value.objectType() == KWPDFObject::Dictionary && value.objectForKey("Contents").isValid())
            return true;
    }
    for (const KWPDFObject &kid : dict.objectForKey("Kids").resolved().arrayValue()) {
        // insert reports false for a number already seen, so shared or circular kids are visited
        // once. Kids written directly have no number and are bounded by the depth alone.
        if (kid.objectType() == KWPDFObject::Reference && !seen.insert(kid.objectNumber()).second)
            continue;
        if (holdsSignedField(kid, fieldType, seen, depth + 1))
            return true;
    }
    return false;
}

} // namespace

// True when at least one signature is intact and nothing was changed after it. Whether the
// certificate is trusted plays no part.
bool kwpdf::holdsValidSignature(KWPDFDocument &document)
{
    // The form's fields first: a file without a signed one (nearly every
    // file) is not read again, nor are its pages walked.
    const KWPDFObject form = kwpdf::catalog(document.shared_from_this()).objectForKey("AcroForm").resolved();
    std::unordered_set<int> seen;
    bool signedField = false;
    for (const KWPDFObject &field : form.objectForKey("Fields").resolved().arrayValue()) {
        if (field.objectType() == KWPDFObject::Reference && !seen.insert(field.objectNumber()).second)
            continue;
        // An assignment, not a comparison: the result is needed after the loop.
        if ((signedField = holdsSignedField(field, QByteArray(), seen, 0)))
            break;
    }
    if (!signedField)
        return false;
    bool valid = false;
    // The return value is not needed: if the file cannot be checked, the callback does not run and
    // valid stays false.
    checkFile(
        document,
        [&valid](const kw_sig_check *checks, int count) {
            for (int i = 0; i < count; ++i)
                valid = valid || (checks[i].is_signed && checks[i].digest_ok && !checks[i].modified);
        },
        nullptr);
    return valid;
}

// Fills the given signatures in place, matching them to the file's checks by widget number. On
// failure it returns false and leaves them reset and not validated.
bool kwpdf::validateDigitalSignatures(KWPDFDocument &document,
                                      const std::vector<std::shared_ptr<KWPDFDigitalSignature>> &signatures,
                                      KWPDFError *error)
{
    // Old results are cleared first, so a failed check cannot leave an earlier verdict standing.
    for (const auto &sig : signatures) {
        sig->validated = false;
        sig->signatureValid = sig->trusted = sig->modifiedAfterSigning = false;
        sig->certificateStatus = KWPDFDigitalSignature::CertificateMissing;
        sig->certificateChain.clear();
    }
    return checkFile(
        document,
        [&signatures](const kw_sig_check *checks, int count) {
            for (const auto &sig : signatures) {
                // Set even when no check matches below. A field absent from the file then counts
                // as checked, with signatureValid still false from the reset.
                sig->validated = true;
                for (int i = 0; i < count; ++i) {
                    const kw_sig_check &c = checks[i];
                    if (c.widget != sig->widgetNumber)
                        continue;
                    // What the file holds wins over what the document in memory says.
                    sig->isSigned = c.is_signed != 0;
                    // Bytes added after signing are not what the signer signed,
                    // however intact the signed ones are.
                    sig->signatureValid = c.is_signed && c.digest_ok && !c.modified;
                    // The certificate's status is kept apart from signatureValid: an intact
                    // signature may come from an untrusted signer, and a trusted signer's document
                    // may have been changed.
                    sig->certificateStatus = statusOf(c.certificate);
                    sig->trusted = c.is_signed && c.certificate == KW_CERT_TRUSTED;
                    sig->modifiedAfterSigning = c.is_signed && c.modified;
                    // The certificate bytes are copied out, since checkFile frees the checks once
                    // this callback returns.
                    sig->certificateChain = KWPDFCertificate::listFromLengthPrefixed(
                        QByteArray(reinterpret_cast<const char *>(c.certs), qsizetype(c.certs_len)));
                    break;
                }
            }
        },
        error);
}

// Only records the request; appendPendingSignature does the signing once the file's bytes have
// been written.
bool KWPDFDocument::signDigitallyOnNextSaveWithIdentity(const std::shared_ptr<KWPDFSigningIdentity> &identity,
                                                        const std::shared_ptr<KWPDFAnnotationWidgetSignature> &widget,
                                                        KWPDFError *error)
{
    // The field needs a real object number, as that is how it is found again in the written file.
    if (!identity || identity->certificate().isEmpty() || !widget || widget->objectNumber() <= 0) {
        KWPDFError::set(error, KWPDFError::Argument, tr("There is no identity or no field to sign."));
        return false;
    }
    if (widget->isSigned()) {
        KWPDFError::set(error, KWPDFError::Argument, tr("The field is signed already."));
        return false;
    }
    std::lock_guard lock(pendingMutex);
    // Drops this document's earlier request, so a second call replaces the first, and clears
    // entries whose document is gone.
    std::erase_if(pendingSignatures, [this](const PendingSignature &p) {
        const auto document = p.document.lock();
        return !document || document.get() == this;
    });
    pendingSignatures.push_back({weak_from_this(), identity, widget->objectNumber()});
    return true;
}

namespace {

// Takes the document's pending signature out of the list.
PendingSignature takePending(const KWPDFDocument &document)
{
    std::lock_guard lock(pendingMutex);
    PendingSignature out;
    // The entry is moved out just before it is erased. The return below tests d, not p, because p
    // may have been emptied by then. Entries of gone documents are erased on the way.
    std::erase_if(pendingSignatures, [&](PendingSignature &p) {
        const auto d = p.document.lock();
        if (d.get() == &document)
            out = std::move(p);
        return !d || d.get() == &document;
    });
    return out;
}

} // namespace

// Looks without taking. A gone document locks to null, which cannot equal the address of a living
// one.
bool kwpdf::hasPendingSignature(const KWPDFDocument &document)
{
    std::lock_guard lock(pendingMutex);
    return std::any_of(pendingSignatures.begin(), pendingSignatures.end(),
                       [&](const PendingSignature &p) { return p.document.lock().get() == &document; });
}

// Returns the written bytes unchanged when no signature is waiting, the signed file on success,
// and an empty array with the error set on failure.
QByteArray kwpdf::appendPendingSignature(const KWPDFDocument &document, const QByteArray &written, KWPDFError *error)
{
    if (written.isEmpty() || !hasPendingSignature(document))
        return written;
    // Signed once, whether it works or not: a failure is reported and the
    // user signs again.
    const PendingSignature pending = takePending(document);
    const std::shared_ptr<KWPDFSigningIdentity> identity = pending.identity;
    const int widget = pending.widget;
    // The list is unlocked between the test above and takePending, so another thread may have
    // taken the entry first.
    if (!identity)
        return written;
    // MuPDF completes the signature by reading the finished file back, so
    // the update is appended to a scratch file holding the written bytes.
    QTemporaryFile scratch;
    // The bytes must all be on disk before the signer opens the file by its name, hence the length
    // test and the flush.
    if (!scratch.open() || scratch.write(written) != written.size() || !scratch.flush()) {
        KWPDFError::set(error, KWPDFError::IO, scratch.errorString());
        return {};
    }
    // Closing keeps the file and its name; QTemporaryFile removes it when scratch goes out of
    // scope.
    scratch.close();
    const QByteArray cert = identity->certificate();
    // A detached signature does not grow with the data it signs.
    const qsizetype size = identity->signData(QByteArray("size")).size();
    // The trial signature also finds an identity that cannot sign before the real signing starts.
    // signData is thus called once here and again through signThrough.
    if (size <= 0) {
        KWPDFError::set(error, KWPDFError::Security, tr("The identity cannot sign."));
        return {};
    }
    SignContext context{identity.get()};
    kw_status st;
    const QByteArray path = QFile::encodeName(scratch.fileName());
    QByteArray password = writtenPassword(document);
    // Room is asked for on the basis of the trial, with 1024 bytes to spare: a trial of 2000 bytes
    // asks for 3024.
    const int signedNow = kw_sig_sign_appending(
        reinterpret_cast<const unsigned char *>(written.constData()), size_t(written.size()), password.constData(),
        path.constData(), widget, reinterpret_cast<const unsigned char *>(cert.constData()), size_t(cert.size()),
        size_t(size) + 1024, signThrough, &context, &st);
    kwpdf::wipe(password);
    // The unsigned bytes are not handed back here, so the caller cannot take them for a signed
    // file.
    if (signedNow != 0) {
        KWPDFError::set(error, KWPDFError::Security,
                        tr("The document could not be signed: %1").arg(QString::fromUtf8(st.message)));
        return {};
    }
    // Opened again to read the result from the start, with the signature now in it.
    if (!scratch.open()) {
        KWPDFError::set(error, KWPDFError::IO, scratch.errorString());
        return {};
    }
    return scratch.readAll();
}
