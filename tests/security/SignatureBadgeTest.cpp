// A document view validates the signatures of its file a moment after it is
// made and after each save, records whether one is valid (which locks the
// document) and shows the badge in the scroll view's corner.
#include <gtest/gtest.h>

#include "SignatureFixtures.h"
#include "view/ViewTestSupport.h"

#include "kwpdf/KWPDFDigitalSignature.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFIdentity.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "platform/NotificationCenter.h"
#include "security/RZDigitalSignatureIndicator.h"
#include "security/RZPDFDocDisplaySignatures.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocScrollingView.h"

#include <QFile>
#include <QMenu>
#include <QUrl>

using namespace ledrintest;

namespace {

// The trust settings belong to the class, so they hold for the whole process while an instance
// lives. The destructor sets the defaults, not the values found before, so two instances must not
// overlap: the end of the inner one would also end the outer one's trust.
struct TrustOnly
{
    explicit TrustOnly(const QList<QByteArray> &ders)
    {
        KWPDFDigitalSignature::setTrustedCertificates(ders);
        KWPDFDigitalSignature::setTrustsSystemAuthorities(false);
    }
    ~TrustOnly()
    {
        KWPDFDigitalSignature::setTrustedCertificates({});
        KWPDFDigitalSignature::setTrustsSystemAuthorities(true);
    }
};

// The document read from `pdf` written to a file of its own.
std::unique_ptr<RZPDFDocument> openFile(const QByteArray &pdf)
{
    // The document gets a real file with the same bytes it reads, which the Save As test later
    // compares with the copy.
    const QString path = makeTempDir(QStringLiteral("badge")) + QStringLiteral("/doc.pdf");
    EXPECT_TRUE(writeFile(path, pdf));
    auto document = std::make_unique<RZPDFDocument>();
    document->setFileUrl(QUrl::fromLocalFile(path));
    if (!document->readFromData(pdf, QStringLiteral("application/pdf"), nullptr))
        return nullptr;
    return document;
}

// The members are initialised in the order they are declared, and each builds on earlier ones: the
// widget numbers must exist before the blank file fills them in, and the identity before anything
// is signed. Moving a member up can make it read one that is not built yet.
struct Fixtures
{
    std::vector<int> widgets;
    QByteArray blank = signatureFieldsPdf(2, &widgets);
    QByteArray p12 = testIdentityPKCS12(QStringLiteral("Ada Signer"), QStringLiteral("ada@example.org"));
    std::shared_ptr<KWPDFIdentity> identity = KWPDFIdentity::fromPKCS12(p12, "pass");
    QByteArray oneSigned = signWithEngine(blank, widgets[0], identity);
    // The second signature is added by another program on top of the engine's, so the
    // two-signature file also shows that the engine can judge a signature it did not write.
    QByteArray twoSigned = signWithMutool(oneSigned, widgets[1], p12);
    // Long enough for its pages to be listed after the opening, all of one
    // size: its signature is known only once they are.
    std::vector<int> longWidgets;
    QByteArray longBlank = signatureFieldsPdf(1, &longWidgets, 300);
    QByteArray longSigned = signWithEngine(longBlank, longWidgets[0], identity);
    // Changed after both were signed.
    QByteArray appended = twoSigned + "\n% a comment appended after signing\n";
};

const Fixtures &fixtures()
{
    // Built at the first call and shared by the tests, because making a key and signing a 300-page
    // file for each test would be slow. The tests get it const and must copy what they want to
    // change.
    static const Fixtures f;
    return f;
}

struct Shown
{
    RZDigitalSignatureIndicator *badge = nullptr;
    bool flag = false;
};

// What the view shows once its first validation ran.
Shown validatedView(viewtest::ViewWindow &w)
{
    RZPDFDocDisplaySignatures &signatures = RZPDFDocDisplaySignatures::of(*w.view());
    // The wait ends after a validation or as soon as none is pending, so a view with nothing to
    // validate does not use up the whole time allowed.
    EXPECT_TRUE(waitUntil([&] { return signatures.validationCount() > 0 || !signatures.validationPending(); }));
    return {signatures.indicator(), w.document()->hasValidDigitalSignatures()};
}

// The preferences are reset and the signature support is installed before a test makes its first
// view, since the validation starts from the making of a view.
struct SignatureBadge : ::testing::Test {
    SignatureBadge()
    {
        viewtest::resetViewPreferences();
        RZPDFDocDisplaySignatures::install();
    }
};

TEST_F(SignatureBadge, ColourAndFlagFollowTheSignatures)
{
    const Fixtures &f = fixtures();
    // An empty file here means that signing failed while the fixtures were built; stopping now
    // keeps that from looking like a wrong badge.
    ASSERT_FALSE(f.oneSigned.isEmpty());
    ASSERT_FALSE(f.twoSigned.isEmpty());
    const QByteArray cert = f.identity->certificate();
    // The badge's colour and the flag are separate answers. The flag is what locks the document,
    // and it can be true under a badge in the invalid colour.
    struct Case {
        const char *what;
        QByteArray pdf;
        QList<QByteArray> trusted;
        bool badge;
        QColor colour;
        bool flag;
    };
    // In the first case the signed field is valid and sets the flag, yet the empty field beside it
    // turns the badge to the invalid colour. The two valid signatures differ in colour by trust
    // alone and lock the document either way. In the case short of the file's end the second
    // signature matches the bytes it covers but leaves out the last 7, which is enough to lose the
    // flag.
    const Case cases[] = {
        {"valid and trusted, one empty field", f.oneSigned, {cert}, true, RZDigitalSignatureIndicator::invalidColor(), true},
        {"two valid and trusted", f.twoSigned, {cert}, true, RZDigitalSignatureIndicator::trustedColor(), true},
        {"two valid, not trusted", f.twoSigned, {}, true, RZDigitalSignatureIndicator::validColor(), true},
        {"valid and trusted, on the first of 300 pages", f.longSigned, {cert}, true,
         RZDigitalSignatureIndicator::trustedColor(), true},
        {"tampered", tampered(f.twoSigned), {cert}, true, RZDigitalSignatureIndicator::invalidColor(), false},
        // However intact the signed bytes, what was added after signing is
        // not what was signed.
        {"bytes appended after signing", f.appended, {cert}, true, RZDigitalSignatureIndicator::invalidColor(), false},
        {"a page replaced after signing", withPageReplaced(f.twoSigned), {cert}, true,
         RZDigitalSignatureIndicator::invalidColor(), false},
        {"the last signature short of the file's end",
         resigned(signWithEngine(f.oneSigned, f.widgets[1], f.identity), allBut(0, 7), f.identity), {cert}, true,
         RZDigitalSignatureIndicator::invalidColor(), false},
        {"only empty fields", f.blank, {cert}, false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the window so that it is destroyed after it: a validation runs some time
        // after the view is made and must still find this trust.
        const TrustOnly trust(c.trusted);
        viewtest::ViewWindow w(openFile(c.pdf));
        ASSERT_TRUE(w.document());
        const Shown shown = validatedView(w);
        ASSERT_EQ(shown.badge != nullptr, c.badge);
        EXPECT_EQ(shown.flag, c.flag);
        // A valid signature makes the document read-only, and an invalid one leaves it open to
        // changes.
        EXPECT_EQ(w.document()->canModify(), !c.flag);
        if (!shown.badge)
            continue;
        EXPECT_EQ(shown.badge->badgeColor(), c.colour);
        // In the scroll view's top-right corner.
        EXPECT_EQ(shown.badge->geometry().topRight(), w.scrollView()->viewport()->geometry().topRight());
    }
}

TEST_F(SignatureBadge, TooltipAndMenuListEverySignature)
{
    const Fixtures &f = fixtures();
    const TrustOnly trust({f.identity->certificate()});
    {
        viewtest::ViewWindow w(openFile(f.oneSigned));
        const Shown shown = validatedView(w);
        ASSERT_TRUE(shown.badge);
        const QString tip = shown.badge->toolTip();
        // Both fields, the signed one and the empty one, with the count.
        EXPECT_TRUE(tip.startsWith(QStringLiteral("This document contains 2 signatures"))) << tip.toStdString();
        // The signed field is listed by the signer's common name and the empty one, which has no
        // signer, by its field name Sig2.
        EXPECT_TRUE(tip.contains(QStringLiteral("Ada Signer"))) << tip.toStdString();
        EXPECT_TRUE(tip.contains(QStringLiteral("Sig2"))) << tip.toStdString();
    }
    viewtest::ViewWindow w(openFile(f.twoSigned));
    const Shown shown = validatedView(w);
    ASSERT_TRUE(shown.badge);
    // The caller owns the menu, so it is held in a unique_ptr.
    std::unique_ptr<QMenu> menu(shown.badge->signaturesMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    // The items show the certificate's e-mail address where the tip shows the common name. Both
    // are the same because one identity signed both fields.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("ada@example.org"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("ada@example.org"));
    // The second signature, added after the first, changed nothing the first
    // signed.
    EXPECT_FALSE(shown.badge->toolTip().contains(QStringLiteral("modified after signing")));
    // An item's data holds whether the signer is shown as trusted, the state behind its check
    // mark.
    EXPECT_TRUE(menu->actions()[0]->data().toBool());

    // Changed after signing: the tip and every item say so, and a trusted
    // signer's item loses its check mark.
    viewtest::ViewWindow changed(openFile(f.appended));
    const Shown changedShown = validatedView(changed);
    ASSERT_TRUE(changedShown.badge);
    EXPECT_TRUE(changedShown.badge->toolTip().contains(QStringLiteral("modified after signing")));
    std::unique_ptr<QMenu> changedMenu(changedShown.badge->signaturesMenu());
    ASSERT_EQ(changedMenu->actions().size(), 2);
    for (QAction *item : changedMenu->actions()) {
        EXPECT_TRUE(item->toolTip().contains(QStringLiteral("modified after signing"))) << item->toolTip().toStdString();
        EXPECT_FALSE(item->data().toBool());
    }
}

TEST_F(SignatureBadge, RequestsWithinTheDelayValidateOnce)
{
    const Fixtures &f = fixtures();
    viewtest::ViewWindow w(openFile(f.oneSigned));
    RZPDFDocDisplaySignatures &signatures = RZPDFDocDisplaySignatures::of(*w.view());
    // The validation that follows the opening must be over first, or the requests below could join
    // it and the count would stay at 1.
    ASSERT_TRUE(waitUntil([&] { return signatures.validationCount() == 1; }));
    // Two saves in a row.
    platform::NotificationCenter::defaultCenter().post(RZPDFPostSaveNotification, w.document());
    // Both notes are posted without a return to the event loop, so the second finds the first
    // one's validation still waiting. The count therefore goes from 1 to 2, not to 3.
    platform::NotificationCenter::defaultCenter().post(RZPDFPostSaveNotification, w.document());
    EXPECT_TRUE(signatures.validationPending());
    ASSERT_TRUE(waitUntil([&] { return !signatures.validationPending(); }));
    EXPECT_EQ(signatures.validationCount(), 2);
}

TEST_F(SignatureBadge, OnlyEmptyFieldsLeaveTheFlagAsItWas)
{
    viewtest::ViewWindow w(openFile(fixtures().blank));
    // Set by hand before the validation runs. Empty fields say nothing about validity, so the run
    // must neither clear the flag nor show a badge.
    w.document()->setHasValidDigitalSignatures(true);
    RZPDFDocDisplaySignatures &signatures = RZPDFDocDisplaySignatures::of(*w.view());
    ASSERT_TRUE(waitUntil([&] { return signatures.validationCount() == 1; }));
    EXPECT_TRUE(w.document()->hasValidDigitalSignatures());
    EXPECT_FALSE(signatures.indicator());
}

// Save As of a validly signed document writes its file's bytes, so the copy
// is signed as validly as the file; whatever would write other bytes is
// refused and said so, and stays in the open document.
TEST_F(SignatureBadge, SaveAsCopiesTheSignedFileOrRefusesChanges)
{
    const Fixtures &f = fixtures();
    const TrustOnly trust({f.identity->certificate()});
    // Queues a signature for each empty field, which in the file used here is Sig2 alone. Nothing
    // is signed until a save, so the open document now differs from its file. A failed ASSERT
    // leaves just the lambda, not the test.
    const auto pendingSignature = [&](RZPDFDocument &d) {
        for (const auto &signature : d.pdfDocument()->digitalSignatures())
            if (signature->isEmpty()) {
                ASSERT_TRUE(d.pdfDocument()->signDigitallyOnNextSaveWithIdentity(f.identity, signature->widget.lock()));
            }
    };
    struct Case {
        const char *what;
        std::function<void(RZPDFDocument &)> change;
        bool written;
    };
    // The edit changes nothing but the change count, and that is enough for a refusal. The
    // password and the queued signature are refused although they leave the count alone, as both
    // would make the save write other bytes.
    const Case cases[] = {
        {"no change", [](RZPDFDocument &) {}, true},
        {"an edit", [](RZPDFDocument &d) { d.updateChangeCount(platform::Document::ChangeDone); }, false},
        {"a new password",
         [](RZPDFDocument &d) {
             ASSERT_TRUE(d.pdfDocument()->setUserPassword(QStringLiteral("u"), QStringLiteral("o"), 0xFFFFFFFCu, false,
                                                          KWPDFEncryptionAES256, true, QString()));
         },
         false},
        // Refused before the engine takes it, so the copy is still whole.
        {"a scripted save's password",
         [](RZPDFDocument &d) {
             EXPECT_FALSE(RZPDFDocumentScripting(d).prepareSaveScriptCommand(QStringLiteral("u"), 0, nullptr));
         },
         true},
        {"a field to sign", pendingSignature, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        viewtest::ViewWindow w(openFile(f.oneSigned));
        ASSERT_TRUE(w.document());
        // The first validation has to be over before the save, because the flag it sets is what
        // the save goes by.
        ASSERT_TRUE(validatedView(w).flag);
        const QString original = w.document()->filePath();
        c.change(*w.document());
        const QString copy = makeTempDir(QStringLiteral("copy")) + QStringLiteral("/copy.pdf");
        platform::Error error;
        const bool saved = w.document()->saveToUrl(QUrl::fromLocalFile(copy), QStringLiteral("application/pdf"),
                                                   platform::Document::SaveAsOperation, &error);
        ASSERT_EQ(saved, c.written) << error.localizedDescription().toStdString();
        // Either way the file the document now names must hold the signed bytes: the copy after a
        // save, the untouched original after a refusal.
        QFile file(saved ? copy : original);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), f.oneSigned);
        EXPECT_EQ(w.document()->filePath(), saved ? copy : original);
        if (!saved) {
            // A refusal must not leave a partly written copy behind.
            EXPECT_FALSE(QFile::exists(copy));
            EXPECT_TRUE(error.localizedDescription().contains(
                QStringLiteral("A signed document cannot be saved with changes")))
                << error.localizedDescription().toStdString();
        }
    }
}

} // namespace
