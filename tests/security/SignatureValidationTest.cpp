// The engine validates the signatures of the file a document was read from:
// its own signatures and MuPDF's tool's, tampered copies, bytes and updates
// added after signing, signed ranges short of the file, and trust from the
// user's list.
#include <gtest/gtest.h>

#include "SignatureFixtures.h"

#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFIdentity.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QUrl>

using namespace ledrintest;

namespace {

struct Trust
{
    explicit Trust(const QList<QByteArray> &ders)
    {
        KWPDFDigitalSignature::setTrustedCertificates(ders);
        KWPDFDigitalSignature::setTrustsSystemAuthorities(false);
    }
    ~Trust()
    {
        KWPDFDigitalSignature::setTrustedCertificates({});
        KWPDFDigitalSignature::setTrustsSystemAuthorities(true);
    }
};

} // namespace

TEST(SignatureValidation, StatesOfSignedFiles)
{
    std::vector<int> widgets;
    const QByteArray blank = signatureFieldsPdf(2, &widgets);
    const QByteArray p12 = testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    const auto identity = KWPDFIdentity::fromPKCS12(p12, "pass");
    ASSERT_TRUE(identity);
    const auto stranger = testIdentity(QStringLiteral("Stranger"), QStringLiteral("x@example.org"));
    const QByteArray ours = signWithEngine(blank, widgets[0], identity);
    const QByteArray theirs = signWithMutool(blank, widgets[0], p12);
    ASSERT_FALSE(ours.isEmpty());
    ASSERT_FALSE(theirs.isEmpty());
    QByteArray appended = ours;
    appended += "\n% a comment appended after signing\n";
    // Signed again by the same signer: a sound signature of the whole file,
    // and of less than that. MuPDF refuses a gap before the signed bytes
    // that is not hexadecimal digits, so the one from the second byte fails
    // its digest as well; what counts is that the unsigned byte is reported.
    const QByteArray resignedWhole = resigned(ours, allBut(0, 0), identity);
    const QByteArray notFromTheStart = resigned(ours, allBut(1, 0), identity);
    const QByteArray shortOfTheEnd = resigned(ours, allBut(0, 7), identity);

    struct Case {
        const char *what;
        QByteArray pdf;
        QList<QByteArray> trusted;
        bool valid, trusted_, modified;
    };
    const Case cases[] = {
        {"ours, signer not trusted", ours, {}, true, false, false},
        {"ours, signer trusted", ours, {identity->certificate()}, true, true, false},
        {"ours, another signer trusted", ours, {stranger->certificate()}, true, false, false},
        {"mutool's, signer trusted", theirs, {identity->certificate()}, true, true, false},
        {"ours, tampered", tampered(ours), {identity->certificate()}, false, true, false},
        {"mutool's, tampered", tampered(theirs), {identity->certificate()}, false, true, false},
        {"ours, bytes appended after signing", appended, {identity->certificate()}, false, true, true},
        {"ours, a page replaced by an update after signing", withPageReplaced(ours), {identity->certificate()}, false,
         true, true},
        {"ours, signed again over the whole file", resignedWhole, {identity->certificate()}, true, true, false},
        {"ours, signed again from the file's second byte", notFromTheStart, {identity->certificate()}, false, true,
         true},
        {"ours, signed again short of the file's end", shortOfTheEnd, {identity->certificate()}, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.pdf.isEmpty());
        const Trust trust(c.trusted);
        const auto signatures = validatedSignatures(c.pdf);
        ASSERT_EQ(signatures.size(), 2u);
        const auto &first = signatures[0];
        EXPECT_FALSE(first->isEmpty());
        EXPECT_TRUE(first->validated);
        EXPECT_EQ(first->signatureValid, c.valid);
        EXPECT_EQ(first->trusted, c.trusted_);
        EXPECT_EQ(first->modifiedAfterSigning, c.modified);
        EXPECT_EQ(first->signerEmail(), QStringLiteral("ada@example.org"));
        ASSERT_FALSE(first->certificateChain.isEmpty());
        EXPECT_EQ(first->certificateChain.first().der(), identity->certificate());
        EXPECT_EQ(first->description().contains(QStringLiteral("modified after signing")), c.modified)
            << first->description().toStdString();
        EXPECT_EQ(first->description().contains(QStringLiteral("is valid")), c.valid);
    }
}

// A later signature signs the file with the earlier one in it: the earlier
// one stays valid as long as the revisions after it only sign fields, and
// everything after it is signed.
TEST(SignatureValidation, ALaterSignatureLeavesAnEarlierOneValidOnlyIfNothingElseChanged)
{
    std::vector<int> widgets;
    const QByteArray p12 = testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    const auto identity = KWPDFIdentity::fromPKCS12(p12, "pass");
    ASSERT_TRUE(identity);
    const QByteArray blank = signatureFieldsPdf(2, &widgets);
    const QByteArray first = signWithEngine(blank, widgets[0], identity);
    const QByteArray forged = withPageReplaced(first);
    // The first field written again as it was: the revision that holds it is
    // then no longer the one its signature ends.
    const QByteArray forgedAndHidden = withUpdate(forged, {{widgets[0], objectBody(forged, widgets[0])}});
    const QByteArray both = signWithMutool(first, widgets[1], p12);
    // An update that adds an object nothing refers to, and whose table
    // lists the second field where the signed bytes hold it: both changes
    // the first signature allows, but the update reaches back into what it
    // signs (there it could bring back a definition the signed revision
    // replaced), so it is no clean later revision, though the second
    // signature signs it.
    int spare = 1;
    while (objectOffset(first, spare) >= 0)
        ++spare;
    ASSERT_GT(objectOffset(first, widgets[1]), 0);
    const QByteArray reachingBack =
        withUpdate(first, {{spare, "<< >>"}}, {{widgets[1], objectOffset(first, widgets[1])}});
    struct Case {
        const char *what;
        QByteArray pdf;
        bool firstValid, secondValid;
    };
    const Case cases[] = {
        {"the second field signed later", both, true, true},
        {"a page replaced, then the second field signed", signWithMutool(forged, widgets[1], p12), false, true},
        {"a page replaced and the first field written again, then the second signed",
         signWithMutool(forgedAndHidden, widgets[1], p12), false, true},
        {"an update reaching back into the first's signed bytes, then the second signed",
         signWithMutool(reachingBack, widgets[1], p12), false, true},
        {"both signed, then bytes appended", both + "\n% a comment appended after signing\n", false, false},
        {"the first signed short of its revision's end, then the second signed",
         signWithMutool(resigned(first, allBut(0, 7), identity), widgets[1], p12),
         false, true},
    };
    const Trust trust({identity->certificate()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.pdf.isEmpty());
        const auto signatures = validatedSignatures(c.pdf);
        ASSERT_EQ(signatures.size(), 2u);
        EXPECT_EQ(signatures[0]->signatureValid, c.firstValid);
        EXPECT_EQ(signatures[0]->modifiedAfterSigning, !c.firstValid);
        EXPECT_EQ(signatures[1]->signatureValid, c.secondValid);
        EXPECT_EQ(signatures[1]->modifiedAfterSigning, !c.secondValid);
    }
}

TEST(SignatureValidation, EmptyFieldsStayEmptyAndUnverified)
{
    const auto signatures = validatedSignatures(signatureFieldsPdf(1));
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_TRUE(signatures[0]->isEmpty());
    EXPECT_FALSE(signatures[0]->signatureValid);
    EXPECT_FALSE(signatures[0]->trusted);
    EXPECT_TRUE(signatures[0]->description().contains(QStringLiteral("Sig1")));
}

TEST(SignatureValidation, UnreadableFileIsAnErrorNotAValidSignature)
{
    auto doc = KWPDFDocument::initWithData(signatureFieldsPdf(1));
    ASSERT_TRUE(doc);
    doc->setFileURL(makeTempDir() + QStringLiteral("/gone.pdf"));
    auto signatures = doc->digitalSignatures();
    EXPECT_FALSE(kwpdf::validateDigitalSignatures(*doc, signatures));
    EXPECT_FALSE(signatures[0]->signatureValid);
}

// A document learnt it was signed only from its window's look at the
// signatures, most of a second after opening: a scripted save before that
// appended to the signed file, and batch recognition (which asks at once)
// rewrote it. The document knows from its reading, with no window, and an
// encrypted one once its password opened it; a field whose type its parent
// holds is as signed as one holding its own.
TEST(SignatureValidation, ADocumentKnowsFromItsReadingWhetherItIsSigned)
{
    std::vector<int> widgets;
    const QByteArray blank = signatureFieldsPdf(1, &widgets, 2);
    const QByteArray p12 = testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    const QByteArray signedPdf = signWithMutool(blank, widgets[0], p12);
    ASSERT_FALSE(signedPdf.isEmpty());
    int inheritingWidget = 0;
    const QByteArray inheriting = inheritedSignatureFieldPdf(&inheritingWidget);
    const QByteArray inheritedSigned = signWithMutool(inheriting, inheritingWidget, p12);
    ASSERT_FALSE(inheritedSigned.isEmpty());
    const QByteArray encrypted = PdfFixtureBuilder::encryptWithQpdf(blank, QStringLiteral("u"), QStringLiteral("o"),
                                                                    128, true);
    // The encryption numbers the objects anew.
    const auto encryptedDocument = KWPDFDocument::initWithData(encrypted);
    ASSERT_TRUE(encryptedDocument && encryptedDocument->unlockWithPassword(QStringLiteral("u")));
    const int encryptedWidget = encryptedDocument->digitalSignatures().at(0)->widgetNumber;
    const QString folder = makeTempDir(QStringLiteral("read signed"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/id.p12"), p12));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/encrypted.pdf"), encrypted));
    toolOutput(QStringLiteral("mutool"), {QStringLiteral("sign"), QStringLiteral("-p"), QStringLiteral("u"),
                                          QStringLiteral("-s"), folder + QStringLiteral("/id.p12"),
                                          QStringLiteral("-P"), QStringLiteral("pass"), QStringLiteral("-o"),
                                          folder + QStringLiteral("/encrypted signed.pdf"),
                                          folder + QStringLiteral("/encrypted.pdf"), QString::number(encryptedWidget)});
    QFile encryptedSigned(folder + QStringLiteral("/encrypted signed.pdf"));
    ASSERT_TRUE(encryptedSigned.open(QIODevice::ReadOnly));
    RZPDFDocumentReading::setHandedOverFolders({});
    const struct {
        const char *what;
        QByteArray pdf;
        QString password;
        bool valid;
    } cases[] = {
        {"signed", signedPdf, {}, true},
        {"signed, the field's type on its parent", inheritedSigned, {}, true},
        {"encrypted and signed", encryptedSigned.readAll(), QStringLiteral("u"), true},
        {"tampered", tampered(signedPdf), {}, false},
        {"a page replaced after signing", withPageReplaced(signedPdf), {}, false},
        {"an empty signature field", blank, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/file.pdf");
        ASSERT_TRUE(writeFile(path, c.pdf));
        RZPDFDocumentReading::setScriptedPasswordSource([&c] { return std::optional<QString>(c.password); });
        RZPDFDocument document;
        platform::Error error;
        ASSERT_TRUE(document.loadFromUrl(QUrl::fromLocalFile(path), QStringLiteral("application/pdf"), &error))
            << error.localizedDescription().toStdString();
        RZPDFDocumentReading::setScriptedPasswordSource({});
        EXPECT_EQ(document.hasValidDigitalSignatures(), c.valid);
        EXPECT_EQ(document.canModify(), !c.valid);
        // Saved in place at once, as a script may: refused where signed.
        EXPECT_EQ(document.saveToUrl(document.fileUrl(), document.fileType(), platform::Document::SaveOperation,
                                     &error),
                  !c.valid);
        if (c.valid) {
            QFile after(path);
            ASSERT_TRUE(after.open(QIODevice::ReadOnly));
            EXPECT_EQ(after.readAll(), c.pdf);
        }
    }
}

TEST(Signing, OtherReadersAcceptOurSignature)
{
    std::vector<int> widgets;
    const auto identity = testIdentity(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    ASSERT_TRUE(identity);
    const QByteArray blank = signatureFieldsPdf(1, &widgets);
    const QByteArray signedPdf = signWithEngine(blank, widgets[0], identity);
    ASSERT_FALSE(signedPdf.isEmpty());
    // An update appended to what was written: the written bytes stay as they were.
    EXPECT_TRUE(signedPdf.size() > blank.size());
    const QString path = makeTempDir(QStringLiteral("readers")) + QStringLiteral("/signed.pdf");
    ASSERT_TRUE(writeFile(path, signedPdf));
    const QString mutool = toolOutput(QStringLiteral("mutool"), {QStringLiteral("sign"), QStringLiteral("-v"), path});
    EXPECT_TRUE(mutool.contains(QStringLiteral("The document is unchanged since signing"))) << mutool.toStdString();
    EXPECT_FALSE(mutool.contains(QStringLiteral("Digest error"))) << mutool.toStdString();
    const QString pdfsig = toolOutput(QStringLiteral("pdfsig"), {path});
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << pdfsig.toStdString();
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("Total document signed"))) << pdfsig.toStdString();
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("SHA-256"))) << pdfsig.toStdString();
    const QString qpdf = toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    EXPECT_TRUE(qpdf.contains(QStringLiteral("No syntax or stream encoding errors"))) << qpdf.toStdString();
}

// An encrypted file is signed in an update under its own encryption, and
// its signatures are checked with the password that opened it, its own or
// MuPDF's tool's, whichever password that was.
TEST(Signing, EncryptedFilesAreSignedAndCheckedWithTheirPassword)
{
    const QByteArray p12 = testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    const auto identity = KWPDFIdentity::fromPKCS12(p12, "pass");
    ASSERT_TRUE(identity);
    const QByteArray blank = PdfFixtureBuilder::encryptWithQpdf(signatureFieldsPdf(1), QStringLiteral("u"),
                                                                QStringLiteral("o"), 128, true);
    ASSERT_FALSE(blank.isEmpty());
    auto doc = KWPDFDocument::initWithData(blank);
    ASSERT_TRUE(doc && doc->unlockWithPassword(QStringLiteral("u")));
    const auto widget = doc->digitalSignatures().at(0)->widget.lock();
    KWPDFError error;
    ASSERT_TRUE(doc->signDigitallyOnNextSaveWithIdentity(identity, widget, &error));
    const QByteArray ours = doc->dataRepresentationForUpdatedDocument(&error);
    ASSERT_FALSE(ours.isEmpty()) << error.message().toStdString();
    const QString folder = makeTempDir(QStringLiteral("encrypted"));
    const QString path = folder + QStringLiteral("/ours.pdf");
    ASSERT_TRUE(writeFile(path, ours));
    const QString pdfsig = toolOutput(QStringLiteral("pdfsig"), {QStringLiteral("-upw"), QStringLiteral("u"), path});
    EXPECT_TRUE(pdfsig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << pdfsig.toStdString();
    const QString qpdf =
        toolOutput(QStringLiteral("qpdf"), {QStringLiteral("--check"), QStringLiteral("--password=o"), path});
    EXPECT_TRUE(qpdf.contains(QStringLiteral("R = 4"))) << qpdf.toStdString();
    EXPECT_TRUE(qpdf.contains(QStringLiteral("No syntax or stream encoding errors"))) << qpdf.toStdString();

    const QString theirs = folder + QStringLiteral("/theirs.pdf");
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/blank.pdf"), blank));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/id.p12"), p12));
    toolOutput(QStringLiteral("mutool"), {QStringLiteral("sign"), QStringLiteral("-p"), QStringLiteral("u"),
                                          QStringLiteral("-s"), folder + QStringLiteral("/id.p12"),
                                          QStringLiteral("-P"), QStringLiteral("pass"), QStringLiteral("-o"), theirs,
                                          folder + QStringLiteral("/blank.pdf"),
                                          QString::number(widget->objectNumber())});
    for (const QString &file : {path, theirs}) {
        for (const QString &password : {QStringLiteral("u"), QStringLiteral("o")}) {
            SCOPED_TRACE((file + QLatin1Char(' ') + password).toStdString());
            auto reread = KWPDFDocument::initWithURL(file);
            ASSERT_TRUE(reread && reread->unlockWithPassword(password));
            reread->setFileURL(file);
            const auto signatures = reread->digitalSignatures();
            ASSERT_EQ(signatures.size(), 1u);
            EXPECT_TRUE(kwpdf::validateDigitalSignatures(*reread, signatures, &error)) << error.message().toStdString();
            EXPECT_TRUE(signatures[0]->signatureValid);
            EXPECT_FALSE(signatures[0]->modifiedAfterSigning);
        }
    }
}

TEST(Signing, RefusesWhatCannotBeSigned)
{
    std::vector<int> widgets;
    const auto identity = testIdentity(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    const QByteArray blank = signatureFieldsPdf(1, &widgets);
    const QByteArray signedOnce = signWithEngine(blank, widgets[0], identity);
    auto doc = KWPDFDocument::initWithData(signedOnce);
    ASSERT_TRUE(doc);
    auto signatures = doc->digitalSignatures();
    ASSERT_EQ(signatures.size(), 1u);
    auto widget = signatures[0]->widget.lock();
    ASSERT_TRUE(widget);
    KWPDFError error;
    EXPECT_FALSE(doc->signDigitallyOnNextSaveWithIdentity(identity, widget, &error));
    EXPECT_FALSE(doc->signDigitallyOnNextSaveWithIdentity(nullptr, widget, &error));
    EXPECT_FALSE(kwpdf::hasPendingSignature(*doc));
}

TEST(Identity, CreatedIdentityOpensOnlyWithItsPassphraseAndSigns)
{
    const QByteArray p12 = CreateIdentityForNameAndEmail(QStringLiteral("Zoë Signer"), QStringLiteral("zoe@example.org"), "right");
    ASSERT_FALSE(p12.isEmpty());
    EXPECT_FALSE(KWPDFIdentity::fromPKCS12(p12, "wrong"));
    EXPECT_FALSE(KWPDFIdentity::fromPKCS12("not a pkcs12", "right"));
    const auto identity = KWPDFIdentity::fromPKCS12(p12, "right");
    ASSERT_TRUE(identity);
    const KWPDFCertificate cert = identity->certificateInfo();
    EXPECT_EQ(cert.commonName(), QStringLiteral("Zoë Signer"));
    EXPECT_EQ(cert.email(), QStringLiteral("zoe@example.org"));
    EXPECT_EQ(DescriptionOfCertificate(cert), QStringLiteral("Zoë Signer"));
    EXPECT_EQ(cert.sha256Fingerprint().size(), 32 * 3 - 1);
    EXPECT_GT(cert.notAfter(), cert.notBefore());
    EXPECT_FALSE(identity->signData("data").isEmpty());
    // Nothing is made without a name or an address.
    EXPECT_TRUE(CreateIdentityForNameAndEmail(QString(), QStringLiteral("a@b"), "p").isEmpty());
    EXPECT_TRUE(CreateIdentityForNameAndEmail(QStringLiteral("A"), QStringLiteral(" "), "p").isEmpty());
}
