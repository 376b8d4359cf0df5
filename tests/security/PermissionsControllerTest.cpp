// The permissions controller: the cascades between permissions, the
// presets, owner rights checked by every setter, and the owner password
// set, changed and removed as the saved file shows.
#include <gtest/gtest.h>

#include "SecurityTestSupport.h"

#include "foundation/RZLocalizedString.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "security/KWPermissionsController.h"
#include "security/RZOwnerPasswordController.h"
#include "support/PdfFixtureBuilder.h"

#include <functional>

using securitytest::Owner;

namespace {


using Setter = bool (KWPermissionsController::*)(bool);
using Getter = bool (KWPermissionsController::*)() const;

// The eight permissions in the order print, high resolution, modify,
// pages, copy, forms, annotate, accessibility.
const Getter getters[8] = {&KWPermissionsController::printPermission,
                           &KWPermissionsController::hiResPrintPermission,
                           &KWPermissionsController::modifyContentPermission,
                           &KWPermissionsController::modifyPagesPermission,
                           &KWPermissionsController::copyTextAndObjectsPermission,
                           &KWPermissionsController::fillFormsPermission,
                           &KWPermissionsController::annotatePermission,
                           &KWPermissionsController::accessibilityPermission};
const Setter setters[8] = {&KWPermissionsController::setPrintPermission,
                           &KWPermissionsController::setHiResPrintPermission,
                           &KWPermissionsController::setModifyContentPermission,
                           &KWPermissionsController::setModifyPagesPermission,
                           &KWPermissionsController::setCopyTextAndObjectsPermission,
                           &KWPermissionsController::setFillFormsPermission,
                           &KWPermissionsController::setAnnotatePermission,
                           &KWPermissionsController::setAccessibilityPermission};
enum { P, H, M, A, C, F, N, X };

QString bits(const KWPermissionsController &c)
{
    QString s;
    for (Getter g : getters)
        s += (c.*g)() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void setAll(KWPermissionsController &c, const char *pattern)
{
    RZPDFDocument *d = c.pdfDocument();
    const bool v[8] = {pattern[0] == '1', pattern[1] == '1', pattern[2] == '1', pattern[3] == '1',
                       pattern[4] == '1', pattern[5] == '1', pattern[6] == '1', pattern[7] == '1'};
    d->setCanPrint(v[P]);
    d->setCanPrintFullResolution(v[H]);
    d->setCanModify(v[M]);
    d->setCanAssembleDocument(v[A]);
    d->setCanCopy(v[C]);
    d->setCanFillForm(v[F]);
    d->setCanModifyAnnotations(v[N]);
    d->setCanExtract(v[X]);
}

// An unencrypted document given an owner password: owner rights, editable.
std::unique_ptr<RZPDFDocument> ownedDocument(KWPermissionsController &c)
{
    auto document = securitytest::open(securitytest::plainPdf());
    c.setDocument(document.get());
    EXPECT_TRUE(c.applyOwnerPasswordChange(1, Owner));
    EXPECT_TRUE(c.permissionsEnabled());
    return document;
}

} // namespace

TEST(PermissionsController, EveryCascadeSetsWhatItPullsAlong)
{
    KWPermissionsController c;
    auto document = ownedDocument(c);
    // From the state before, a write, and the state after (P H M A C F N X).
    struct Case {
        const char *before;
        int which;
        bool on;
        const char *after;
    } cases[] = {
        {"10000000", M, true, "10110110"}, // modify pulls pages, annotations, forms
        {"11111111", A, false, "11001111"}, // pages off: modify off
        {"00000000", C, true, "00001001"}, // copy pulls accessibility
        {"11111111", F, false, "11111001"}, // forms off: annotations off
        {"00000000", N, true, "00000110"}, // annotate pulls forms
        {"11111111", N, false, "11011001"}, // annotate off: modify and forms off
        {"11111111", P, false, "01111111"}, // the rest stand alone
        {"00000000", H, true, "01000000"},
        {"00000000", X, true, "00000001"},
        {"11111111", X, false, "11111110"},
        {"11111111", C, false, "11110111"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.before) + " write " + std::to_string(k.which) + (k.on ? " on" : " off"));
        setAll(c, k.before);
        document->updateChangeCount(platform::Document::ChangeCleared);
        EXPECT_TRUE((c.*setters[k.which])(k.on));
        EXPECT_EQ(bits(c), QString::fromLatin1(k.after));
        EXPECT_TRUE(document->isDocumentEdited());
    }
}

TEST(PermissionsController, PresetsSetAllEightAndTheShownPresetFollowsTheRules)
{
    KWPermissionsController c;
    EXPECT_EQ(c.presetTag(), KWPermissionsController::PresetCustom); // no document
    auto document = ownedDocument(c);
    struct Case {
        const char *bits;
        int tag;
    } shown[] = {
        {"10000110", 2}, {"10000111", 2}, // accessibility plays no part
        {"11111101", 1},                 // annotate off still shows everything allowed
        {"10000100", 3}, {"00000001", 4}, {"00000000", 4},
        {"00000100", 5},                 // no printing
        {"10000000", 5},                 // no forms
        {"11000110", 5},                 // high resolution alone
        {"11111111", 1},
    };
    for (const Case &k : shown) {
        SCOPED_TRACE(k.bits);
        setAll(c, k.bits);
        EXPECT_EQ(c.presetTag(), k.tag);
    }
    const char *presets[] = {"11111111", "10000111", "10000101", "00000001"};
    for (int tag = 1; tag <= 4; ++tag) {
        SCOPED_TRACE(tag);
        setAll(c, tag == 4 ? "11111111" : "00000000");
        document->updateChangeCount(platform::Document::ChangeCleared);
        EXPECT_TRUE(c.applyPreset(tag));
        EXPECT_EQ(bits(c), QString::fromLatin1(presets[tag - 1]));
        EXPECT_EQ(c.presetTag(), tag);
        EXPECT_FALSE(document->isDocumentEdited());
    }
    // Custom changes nothing.
    setAll(c, "01010101");
    EXPECT_TRUE(c.applyPreset(KWPermissionsController::PresetCustom));
    EXPECT_EQ(bits(c), QStringLiteral("01010101"));
}

TEST(PermissionsController, WithoutOwnerRightsNoPathChangesTheProtection)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    // Owner-only protection, and with an open password the user typed.
    for (const securitytest::Cipher &cipher : securitytest::ciphers())
    for (const QString &user : {QString(), QStringLiteral("us3r")}) {
        SCOPED_TRACE(cipher.name);
        SCOPED_TRACE(user.toStdString());
        const QByteArray pdf = securitytest::encrypted(cipher, user, Owner,
                                                       {QStringLiteral("--modify=none"), QStringLiteral("--print=none")});
        auto document = securitytest::open(pdf, user);
        KWPermissionsController c;
        c.setDocument(document.get());
        EXPECT_FALSE(c.permissionsEnabled());
        EXPECT_FALSE(c.addChangeButtonEnabled());
        EXPECT_TRUE(c.ownerPasswordFieldEnabled());
        const QString before = bits(c);
        const quint32 userBits = document->pdfDocument()->userAccessPermissions();
        for (int k = 0; k < 8; ++k) {
            EXPECT_FALSE((c.*setters[k])(true));
            EXPECT_FALSE((c.*setters[k])(false));
        }
        for (int tag = 1; tag <= 5; ++tag)
            EXPECT_FALSE(c.applyPreset(tag));
        EXPECT_FALSE(c.applyOwnerPasswordChange(1, QStringLiteral("mine")));
        EXPECT_FALSE(c.applyOwnerPasswordChange(RZChangeOwnerPasswordDialog::RemoveCode, QString()));
        // Nor the document's own setters, nor the engine's.
        document->setCanModify(true);
        document->pdfDocument()->setCanPrint(true);
        EXPECT_FALSE(document->pdfDocument()->setUserPassword(QString(), QStringLiteral(""), 0xFFFFFFFCu, false, 0,
                                                              true, QString()));
        EXPECT_EQ(bits(c), before);
        EXPECT_EQ(document->pdfDocument()->userAccessPermissions(), userBits);
        EXPECT_FALSE(document->isDocumentEdited());
        // A wrong owner password in the pane changes nothing; the right one
        // makes the pane editable.
        EXPECT_FALSE(c.ownerPasswordEntered(QStringLiteral("nope")));
        EXPECT_FALSE(c.permissionsEnabled());
        // The open password opens the file, it does not make its owner.
        if (!user.isEmpty()) {
            EXPECT_FALSE(c.ownerPasswordEntered(user));
            EXPECT_FALSE(c.permissionsEnabled());
        }
        EXPECT_TRUE(c.ownerPasswordEntered(Owner));
        EXPECT_TRUE(c.permissionsEnabled());
        EXPECT_EQ(document->documentPassword(), Owner);
        EXPECT_TRUE(c.setPrintPermission(true));
    }
}

TEST(PermissionsController, LabelsAndTheAddButton)
{
    KWPermissionsController c;
    EXPECT_FALSE(c.addChangeButtonEnabled());
    auto document = securitytest::open(securitytest::plainPdf());
    c.setDocument(document.get());
    EXPECT_TRUE(c.addChangeButtonEnabled());
    EXPECT_EQ(c.addChangeButtonName(), RZLocalizedString(QStringLiteral("LedrinInfoAddOwnerPassword")));
    EXPECT_FALSE(c.permissionsEnabled());
    EXPECT_FALSE(c.setPrintPermission(false));
    // There is no owner password to enter in a file without passwords.
    EXPECT_EQ(c.permissionsLabelText(), QStringLiteral("Permissions (add an owner password to edit permissions)"));
    EXPECT_EQ(c.encryptionLabelText(), QStringLiteral("Encryption: None"));
    EXPECT_EQ(KWPermissionsController::encryptionName(5), QString());
    EXPECT_EQ(KWPermissionsController::encryptionName(6), QStringLiteral("AES-256r6"));
    EXPECT_EQ(KWPermissionsController::encryptionName(9999), QStringLiteral("Other"));
    EXPECT_EQ(KWPermissionsController::encryptionName(7), QString());
    ASSERT_TRUE(c.applyOwnerPasswordChange(1, Owner));
    EXPECT_EQ(c.addChangeButtonName(), RZLocalizedString(QStringLiteral("LedrinInfoChangeOwnerPassword")));
    EXPECT_EQ(c.permissionsLabelText(), QStringLiteral("Permissions "));
    EXPECT_EQ(c.encryptionLabelText(), QStringLiteral("Encryption: AES-128"));
}

TEST(PermissionsController, OwnerPasswordAddedChangedAndRemovedAsTheSavedFileShows)
{
    if (!securitytest::qpdfAvailable())
        FAIL() << "qpdf is needed";
    // Added to an unencrypted file: AES-128 with the permissions chosen.
    {
        KWPermissionsController c;
        auto document = ownedDocument(c);
        EXPECT_TRUE(document->isDocumentEdited());
        ASSERT_TRUE(c.applyPreset(KWPermissionsController::PresetPrintForms));
        QString why;
        const QString path = securitytest::save(*document, &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        bool ok = false;
        QString output;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(securitytest::readFile(path), {}, &ok, &output))
            << output.toStdString();
        const QString shown = securitytest::showEncryption(path, Owner);
        EXPECT_TRUE(shown.contains(QStringLiteral("R = 4"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("AESv2"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("print low resolution: allowed"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("modify forms: allowed"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("modify annotations: not allowed"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("extract for accessibility: allowed"))) << shown.toStdString();
        // Opens without a password, with the owner's rights only by his.
        auto reopened = securitytest::open(securitytest::readFile(path));
        ASSERT_NE(reopened, nullptr);
        EXPECT_FALSE(reopened->pdfDocument()->isLocked());
        EXPECT_FALSE(reopened->canModify());
    }
    // Changed on a file with an open password: the open password stays.
    for (const securitytest::Cipher &cipher : securitytest::ciphers()) {
        SCOPED_TRACE(cipher.name);
        const QByteArray pdf = securitytest::encrypted(cipher, QStringLiteral("us3r"), Owner,
                                                       {QStringLiteral("--modify=none")});
        auto document = securitytest::open(pdf, Owner);
        ASSERT_NE(document, nullptr);
        KWPermissionsController c;
        c.setDocument(document.get());
        QString why;
        // AES-256 keeps no way back from the owner password to the open one,
        // which stays unknown: the owner password changes all the same.
        ASSERT_TRUE(c.applyOwnerPasswordChange(1, QStringLiteral("n3w"), &why)) << why.toStdString();
        QString path = securitytest::save(*document, &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        QString shown = securitytest::showEncryption(path, QStringLiteral("us3r"));
        EXPECT_TRUE(securitytest::opensWith(path, QStringLiteral("us3r"))) << "the open password no longer opens it";
        EXPECT_TRUE(securitytest::opensWith(path, QStringLiteral("n3w")));
        EXPECT_FALSE(securitytest::opensWith(path, Owner));
        EXPECT_TRUE(shown.contains(QStringLiteral("modify other: not allowed"))) << shown.toStdString();
        auto changed = securitytest::open(securitytest::readFile(path), QStringLiteral("n3w"));
        ASSERT_NE(changed, nullptr);
        EXPECT_TRUE(changed->pdfDocument()->isOwner());
        EXPECT_EQ(changed->pdfDocument()->encryptionType(), document->pdfDocument()->encryptionType());

        if (cipher.type == KWPDFEncryptionAES256R6) {
            // Removed from a file opened by its owner alone, it would leave the
            // file open to anyone: that needs the open password.
            c.setDocument(changed.get());
            EXPECT_FALSE(c.applyOwnerPasswordChange(RZChangeOwnerPasswordDialog::RemoveCode, QString(), &why));
            EXPECT_TRUE(why.contains(QStringLiteral("open password"))) << why.toStdString();
            continue;
        }
        // Removed: the type stays, the open password still opens it.
        c.setDocument(changed.get());
        ASSERT_TRUE(c.applyOwnerPasswordChange(RZChangeOwnerPasswordDialog::RemoveCode, QString()));
        EXPECT_EQ(changed->pdfDocument()->encryptionType(), cipher.type);
        path = securitytest::save(*changed, &why);
        ASSERT_FALSE(path.isEmpty()) << why.toStdString();
        auto removed = securitytest::open(securitytest::readFile(path), QStringLiteral("us3r"));
        ASSERT_NE(removed, nullptr);
        EXPECT_FALSE(removed->pdfDocument()->isLocked());
        EXPECT_FALSE(removed->pdfDocument()->hasOwner());
        EXPECT_EQ(removed->pdfDocument()->encryptionType(), cipher.type);
    }
}
