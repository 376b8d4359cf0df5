#pragma once

#include "kwpdf/KWPDFCertificate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class KWPDFAnnotationWidgetSignature;
class KWPDFDocument;

// A signature field of a document and what its signature value says. An
// unsigned field gives an empty signature.
class KWPDFDigitalSignature
{
public:
    using Ptr = std::shared_ptr<KWPDFDigitalSignature>;

    // What the signer's certificate chain says.
    enum CertificateStatus {
        CertificateTrusted,
        CertificateSelfSigned,     // self-signed and not in the trust list
        CertificateUntrustedRoot,  // the chain ends in a root nobody trusts
        CertificateNotTrusted,     // incomplete, expired or otherwise refused
        CertificateMissing,
    };

    QString fieldName;
    bool isSigned = false;
    QString signerName;       // /Name
    QDateTime signingTime;    // /M
    QString reason;
    QString location;
    QString contactInfo;
    QString filter;           // /Filter and /SubFilter
    QString subFilter;
    std::weak_ptr<KWPDFAnnotationWidgetSignature> widget;
    int widgetNumber = 0;     // the widget's object number

    bool isEmpty() const { return !isSigned; }

    // --- validation (of the file the document was last read from or saved to)
    void setPdfDocument(const std::shared_ptr<KWPDFDocument> &document) { m_document = document; }
    // Validates against the document's file and calls back before returning.
    void validateWithCallback(const std::function<void(KWPDFDigitalSignature &)> &callback);
    bool validated = false;
    // The signed bytes are intact, the signature verifies, and the file was
    // not changed after signing (see modifiedAfterSigning).
    bool signatureValid = false;
    // The signer's chain ends in a certificate the system or the user trusts.
    bool trusted = false;
    // The file holds bytes the signature does not sign: before the signed
    // ones, or after them unless they are later revisions that only fill or
    // sign fields this signature leaves open, themselves signed to the
    // file's end by a later signature.
    bool modifiedAfterSigning = false;
    CertificateStatus certificateStatus = CertificateMissing;
    // The signer's certificate first, then the rest of its chain.
    QList<KWPDFCertificate> certificateChain;

    QString signerEmail() const;
    // A readable description: who signed when, whether the signature is
    // valid and trusted, and whether the document changed after signing.
    QString description() const;

    // Certificates the user trusts besides the system's authorities (DER),
    // for every validation of this process.
    static void setTrustedCertificates(const QList<QByteArray> &ders);
    static QList<QByteArray> trustedCertificates();
    // Whether the system's certificate authorities count (on by default).
    static void setTrustsSystemAuthorities(bool on);
    static bool trustsSystemAuthorities();

private:
    std::weak_ptr<KWPDFDocument> m_document;
};

class KWPDFError;

namespace kwpdf {

// Validates the signatures against the file at the document's fileURL()
// (each found by its widget) and marks them validated; what the file holds
// wins over the document in memory. False when the file cannot be read.
bool validateDigitalSignatures(KWPDFDocument &document,
                               const std::vector<std::shared_ptr<KWPDFDigitalSignature>> &signatures,
                               KWPDFError *error = nullptr);
// Whether the document's file holds a signature that validates (intact
// signed bytes, a verifying signature, nothing added after signing but what
// a later signature covers). Cheap for a file whose form lists no signed
// field; otherwise the file is read and checked as a whole. False when the
// file cannot be read.
bool holdsValidSignature(KWPDFDocument &document);
// A field waits to be signed by the next save
// (KWPDFDocument::signDigitallyOnNextSaveWithIdentity).
bool hasPendingSignature(const KWPDFDocument &document);
// The bytes a save wrote with the document's pending signature appended as
// an update (the signature then no longer pending); `written` itself when
// none waits; empty with the error when signing failed.
QByteArray appendPendingSignature(const KWPDFDocument &document, const QByteArray &written, KWPDFError *error);

} // namespace kwpdf
