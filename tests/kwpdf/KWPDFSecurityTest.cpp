#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprint.h"
#include "kwpdf/KWPDFPage.h"
#include "support/PageTreeBuilder.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <gtest/gtest.h>

using ledrintest::PageTreeBuilder;
using ledrintest::PdfFixtureBuilder;
using ledrintest::RawPdfBuilder;

namespace {
QByteArray plain()
{
    return PdfFixtureBuilder().addTextPage("secret one").addTextPage("secret two").data();
}

struct Cipher {
    const char *name;
    int bits;
    bool aes;
    QStringList extra;
    int type;
};

const std::vector<Cipher> &ciphers()
{
    static const std::vector<Cipher> all = {
        {"RC4-40", 40, false, {}, KWPDFEncryptionRC4_40},
        {"RC4-128", 128, false, {}, KWPDFEncryptionRC4_128},
        {"AES-128", 128, true, {}, KWPDFEncryptionAES128},
        {"AES-256 R5", 256, true, {QStringLiteral("--force-R5")}, KWPDFEncryptionAES256},
        {"AES-256 R6", 256, true, {}, KWPDFEncryptionAES256R6},
    };
    return all;
}

QByteArray encrypted(const Cipher &c, const QString &user, const QString &owner, QStringList restrictions = {})
{
    return PdfFixtureBuilder::encryptWithQpdf(plain(), user, owner, c.bits, c.aes, c.extra + restrictions);
}

#define REQUIRE_FIXTURE(data)                                    \
    if ((data).isEmpty())                                        \
        FAIL() << "qpdf is needed to build the fixture";

std::vector<bool> userAnswers(const KWPDFDocument &d)
{
    return {d.canUserPrint(), d.canUserPrintFullResolution(), d.canUserModify(), d.canUserModifyAnnotations(),
            d.canUserFillForm(), d.canUserAssembleDocument(), d.canUserCopy(), d.canUserExtract()};
}

std::vector<bool> effectiveAnswers(const KWPDFDocument &d)
{
    return {d.canPrint(), d.canPrintFullResolution(), d.canModify(), d.canModifyAnnotations(),
            d.canFillForm(), d.canAssembleDocument(), d.canCopy(), d.canExtract()};
}
} // namespace

TEST(KWPDFSecurity, UnlocksEveryCipherWithUserAndOwnerPasswords)
{
    for (const Cipher &c : ciphers()) {
        SCOPED_TRACE(c.name);
        const QByteArray data = encrypted(c, "user pw", "owner pw");
        REQUIRE_FIXTURE(data);
        auto doc = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->isLocked());
        EXPECT_TRUE(doc->canUnlock());
        EXPECT_TRUE(doc->encryptKey());
        EXPECT_EQ(doc->encryptionType(), c.type);
        EXPECT_EQ(doc->pageCount(), 0);
        EXPECT_FALSE(doc->unlockWithPassword("wrong"));
        EXPECT_TRUE(doc->isLocked());

        ASSERT_TRUE(doc->unlockWithPassword("user pw"));
        EXPECT_FALSE(doc->isLocked());
        EXPECT_FALSE(doc->isOwner());
        EXPECT_TRUE(doc->hasOwner());
        EXPECT_FALSE(doc->encryptedNoPassword());
        ASSERT_EQ(doc->pageCount(), 2);
        EXPECT_EQ(doc->pageAtIndex(0)->pageString(), "secret one");

        // A wrong owner password must not spoil the keys already derived.
        EXPECT_FALSE(doc->unlockWithPassword("not the owner"));
        EXPECT_EQ(doc->pageAtIndex(1)->pageString(), "secret two");

        // The owner password upgrades the open document.
        ASSERT_TRUE(doc->unlockWithPassword("owner pw"));
        EXPECT_TRUE(doc->isOwner());
        EXPECT_TRUE(doc->hasOwner());

        // Opening straight with the owner password.
        auto owned = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(owned->unlockWithPassword("owner pw"));
        EXPECT_TRUE(owned->isOwner());
        EXPECT_EQ(owned->pageAtIndex(0)->pageString(), "secret one");
    }
}

TEST(KWPDFSecurity, OwnerOnlyAndSamePasswords)
{
    for (const Cipher &c : ciphers()) {
        SCOPED_TRACE(c.name);
        const QByteArray ownerOnly = encrypted(c, "", "owner pw");
        REQUIRE_FIXTURE(ownerOnly);
        auto doc = KWPDFDocument::initWithData(ownerOnly);
        ASSERT_TRUE(doc);
        EXPECT_FALSE(doc->isLocked());
        EXPECT_TRUE(doc->encryptedNoPassword());
        EXPECT_TRUE(doc->hasOwner());
        EXPECT_FALSE(doc->isOwner());
        EXPECT_EQ(doc->pageCount(), 2);
        ASSERT_TRUE(doc->unlockWithPassword("owner pw"));
        EXPECT_TRUE(doc->isOwner());

        auto same = KWPDFDocument::initWithData(encrypted(c, "both", "both"));
        ASSERT_TRUE(same);
        ASSERT_TRUE(same->unlockWithPassword("both"));
        EXPECT_TRUE(same->isOwner());
        EXPECT_FALSE(same->hasOwner());
    }
}

TEST(KWPDFSecurity, PermissionAnswersWithOwnerOverride)
{
    struct Row {
        QStringList flags;
        std::vector<bool> user;   // print, hi-res, modify, annotate, fill, assemble, copy, extract
    };
    const std::vector<Row> rows = {
        {{}, {true, true, true, true, true, true, true, true}},
        {{"--print=none"}, {false, false, true, true, true, true, true, true}},
        {{"--print=low"}, {true, false, true, true, true, true, true, true}},
        {{"--modify=none"}, {true, true, false, false, false, false, true, true}},
        // qpdf's levels include the lower ones: form includes assembly.
        {{"--modify=form"}, {true, true, false, false, true, true, true, true}},
        {{"--modify=annotate"}, {true, true, false, true, true, true, true, true}},
        {{"--modify=assembly"}, {true, true, false, false, false, true, true, true}},
        {{"--annotate=n", "--form=n"}, {true, true, true, false, false, true, true, true}},
        {{"--extract=n"}, {true, true, true, true, true, true, false, true}},
    };
    const Cipher aes = ciphers()[2];
    for (const Row &row : rows) {
        SCOPED_TRACE(row.flags.join(' ').toStdString());
        const QByteArray data = encrypted(aes, "u", "o", row.flags);
        REQUIRE_FIXTURE(data);
        auto doc = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(doc && doc->unlockWithPassword("u"));
        EXPECT_EQ(userAnswers(*doc), row.user);
        // Filling forms is also allowed by the annotation bit.
        std::vector<bool> effective = row.user;
        effective[4] = row.user[4] || row.user[3];
        effective[1] = row.user[0] && row.user[1];
        EXPECT_EQ(effectiveAnswers(*doc), effective);
        // Owner rights grant everything; the written bits stay as they are.
        ASSERT_TRUE(doc->unlockWithPassword("o"));
        EXPECT_EQ(effectiveAnswers(*doc), std::vector<bool>(8, true));
        EXPECT_EQ(userAnswers(*doc), row.user);
        EXPECT_EQ(doc->accessPermissions(), 0xFFFFFFFCu);
    }
}

TEST(KWPDFSecurity, SavesEveryEncryptionTypeAndReopens)
{
    for (int type : {1, 2, 3, 4, 6}) {
        SCOPED_TRACE(type);
        auto doc = KWPDFDocument::initWithData(plain());
        ASSERT_TRUE(doc);
        const quint32 perms
            = 0xFFFFFFFCu & ~quint32(KWPDFPermissionPrint | KWPDFPermissionCopy | KWPDFPermissionExtract);
        ASSERT_TRUE(doc->setUserPassword("üser", "owner", perms, false, type, true, QString()));
        EXPECT_EQ(doc->encryptionType(), type);
        EXPECT_TRUE(doc->hasOwner());
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument();
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_FALSE(saved.contains("secret"));
        bool qpdf = false;
        QString report;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, "owner", &qpdf, &report) || !qpdf)
            << report.toStdString();

        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->isLocked());
        // AES-256 is always written as revision 6.
        EXPECT_EQ(reread->encryptionType(), type == 3 ? 6 : type);
        ASSERT_TRUE(reread->unlockWithPassword("üser"));
        EXPECT_FALSE(reread->isOwner());
        EXPECT_FALSE(reread->canPrint());
        EXPECT_FALSE(reread->canCopy());
        EXPECT_FALSE(reread->canExtract());
        EXPECT_TRUE(reread->canModify());
        EXPECT_EQ(reread->pageAtIndex(1)->pageString(), "secret two");
        ASSERT_TRUE(reread->unlockWithPassword("owner"));
        EXPECT_TRUE(reread->isOwner());

        // Removing the encryption again.
        ASSERT_TRUE(reread->setUserPassword("", QString(), reread->accessPermissions(), false, 0, true, QString()));
        auto clear = KWPDFDocument::initWithData(reread->dataRepresentationForUpdatedDocument());
        ASSERT_TRUE(clear);
        EXPECT_FALSE(clear->isLocked());
        EXPECT_EQ(clear->encryptionType(), 0);
        EXPECT_EQ(clear->pageAtIndex(0)->pageString(), "secret one");
    }
}

// A file that holds no stream at all (pages without content) was written
// with a new AES encryption whose dictionary the trailer did not name: the
// read-back refused it, so its password could be set, changed or removed
// on no such file, short or long, its page tree mended on reading or not.
TEST(KWPDFSecurity, PasswordsComeAndGoOnAFileWithoutStreams)
{
    PageTreeBuilder one;
    const QByteArray onePage = one.data(one.node(0, [&](int root) { return one.pages(root, 1); }));
    struct File {
        const char *name;
        QByteArray data;
        int pages;
    };
    const File files[] = {{"one page", onePage, 1},
                          {"counts that take a node for a page", PageTreeBuilder::nodeCountedAsAPage(300, 200), 301}};
    const quint32 perms = 0xFFFFFFFCu & ~quint32(KWPDFPermissionCopy);
    // Saved, checked by qpdf, and read again: locked when a password is set.
    const auto saveAndReopen = [](KWPDFDocument &doc, const QString &opener) {
        const QByteArray saved = doc.dataRepresentationForUpdatedDocument();
        EXPECT_FALSE(saved.isEmpty());
        bool qpdf = false;
        QString report;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, opener, &qpdf, &report)) << report.toStdString();
        auto reread = KWPDFDocument::initWithData(saved);
        EXPECT_TRUE(reread);
        if (reread) {
            EXPECT_EQ(reread->isLocked(), !opener.isEmpty());
        }
        return reread;
    };
    for (const File &file : files)
        for (int type : {KWPDFEncryptionAES128, KWPDFEncryptionAES256R6, KWPDFEncryptionRC4_128}) {
            SCOPED_TRACE(std::string(file.name) + ", type " + std::to_string(type));
            auto doc = KWPDFDocument::initWithData(file.data);
            ASSERT_TRUE(doc);
            ASSERT_TRUE(doc->setUserPassword("u", "o", perms, false, type, true, QString()));
            auto set = saveAndReopen(*doc, "u");
            ASSERT_TRUE(set && set->unlockWithPassword("o"));
            EXPECT_EQ(set->pageCount(), file.pages);

            ASSERT_TRUE(set->setUserPassword("u2", "o2", perms, false, type, true, QString()));
            auto changed = saveAndReopen(*set, "u2");
            ASSERT_TRUE(changed);
            EXPECT_FALSE(changed->unlockWithPassword("u"));
            ASSERT_TRUE(changed->unlockWithPassword("u2"));
            EXPECT_FALSE(changed->canCopy());
            ASSERT_TRUE(changed->unlockWithPassword("o2"));
            EXPECT_EQ(changed->pageCount(), file.pages);

            ASSERT_TRUE(changed->setUserPassword("", QString(), perms, false, KWPDFEncryptionNone, true, QString()));
            auto removed = saveAndReopen(*changed, QString());
            ASSERT_TRUE(removed);
            EXPECT_EQ(removed->encryptionType(), 0);
            EXPECT_EQ(removed->pageCount(), file.pages);
        }
}

TEST(KWPDFSecurity, KeepsPasswordsAcrossAnEditedSave)
{
    for (const Cipher &c : ciphers()) {
        SCOPED_TRACE(c.name);
        const QByteArray data = encrypted(c, "user pw", "owner pw");
        REQUIRE_FIXTURE(data);
        auto doc = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(doc->unlockWithPassword("user pw"));
        ASSERT_TRUE(doc->pageAtIndex(0)->setRotationAngle(90));
        auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
        ASSERT_TRUE(reread);
        EXPECT_TRUE(reread->isLocked());
        ASSERT_TRUE(reread->unlockWithPassword("user pw"));
        EXPECT_EQ(reread->pageAtIndex(0)->rotationAngle(), 90);
        ASSERT_TRUE(reread->unlockWithPassword("owner pw"));
        EXPECT_TRUE(reread->isOwner());
    }
}

TEST(KWPDFSecurity, OwnerChangesPermissionsAndPasswords)
{
    for (const Cipher &c : ciphers()) {
        SCOPED_TRACE(c.name);
        const QByteArray data = encrypted(c, "user pw", "owner pw");
        REQUIRE_FIXTURE(data);

        // Without owner rights nothing about security changes.
        auto reader = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(reader->unlockWithPassword("user pw"));
        reader->setCanPrint(false);
        EXPECT_TRUE(reader->canUserPrint());
        EXPECT_FALSE(reader->accessPermissionsChanged());
        KWPDFError error;
        EXPECT_FALSE(reader->setUserPassword("x", "y", 0, false, 2, true, QString(), &error));
        EXPECT_EQ(error.code(), KWPDFError::Password);
        // ...unless the old owner password comes with the call.
        EXPECT_TRUE(reader->setUserPassword("x", "y", 0xFFFFFFFCu, false, 2, true, "owner pw"));

        // The owner edits a permission; the save keeps both passwords.
        auto owner = KWPDFDocument::initWithData(data);
        ASSERT_TRUE(owner->unlockWithPassword("owner pw"));
        owner->setCanPrint(false);
        EXPECT_TRUE(owner->accessPermissionsChanged());
        EXPECT_FALSE(owner->canUserPrint());
        EXPECT_TRUE(owner->canPrint());
        const QByteArray saved = owner->dataRepresentationForUpdatedDocument(&error);
        const bool aes256 = c.type == KWPDFEncryptionAES256 || c.type == KWPDFEncryptionAES256R6;
        if (aes256) {
            // The user password cannot be derived from the owner's for
            // AES-256: the file key both open is kept, with the new
            // permissions sealed under it, and both passwords still open the
            // file. Saving again (the permission edit still stands) works too.
            ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();
            QString output;
            bool available = false;
            const bool clean = PdfFixtureBuilder::qpdfCheck(saved, "user pw", &available, &output);
            EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
            EXPECT_TRUE(clean) << output.toStdString();
            EXPECT_FALSE(output.contains("WARNING")) << output.toStdString();
            for (const QByteArray &written : {saved, owner->dataRepresentationForUpdatedDocument()}) {
                auto reread = KWPDFDocument::initWithData(written);
                ASSERT_TRUE(reread);
                ASSERT_TRUE(reread->unlockWithPassword("user pw"));
                EXPECT_FALSE(reread->canPrint());
                ASSERT_TRUE(reread->unlockWithPassword("owner pw"));
                EXPECT_TRUE(reread->isOwner());
            }
            // A new owner password is sealed over the same key, the user's
            // entry kept: the user password still opens the file, the new
            // owner password gives the owner's rights, the old one nothing.
            ASSERT_TRUE(owner->setUserPassword(QString(), "new owner", owner->userAccessPermissions(), false, c.type,
                                               true, QString(), &error))
                << error.message().toStdString();
            const QByteArray rewrapped = owner->dataRepresentationForUpdatedDocument(&error);
            ASSERT_FALSE(rewrapped.isEmpty()) << error.message().toStdString();
            EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(rewrapped, "new owner", &available, &output)) << output.toStdString();
            auto changed = KWPDFDocument::initWithData(rewrapped);
            ASSERT_TRUE(changed);
            EXPECT_FALSE(changed->unlockWithPassword("owner pw"));
            ASSERT_TRUE(changed->unlockWithPassword("user pw"));
            EXPECT_FALSE(changed->isOwner());
            EXPECT_FALSE(changed->canPrint());
            ASSERT_TRUE(changed->unlockWithPassword("new owner"));
            EXPECT_TRUE(changed->isOwner());
            // Without an owner password the file would open for anyone: that
            // needs the user's.
            EXPECT_FALSE(owner->setUserPassword(QString(), "", 0, false, c.type, true, QString(), &error));
            EXPECT_EQ(error.code(), KWPDFError::Password);
            continue;
        }
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread);
        ASSERT_TRUE(reread->unlockWithPassword("user pw"));
        EXPECT_FALSE(reread->canPrint());
        ASSERT_TRUE(reread->unlockWithPassword("owner pw"));

        // A new owner password; the user password stays (null = keep).
        ASSERT_TRUE(owner->setUserPassword(QString(), "new owner", owner->userAccessPermissions(), false,
                                           owner->encryptionType(), true, "owner pw"));
        auto changed = KWPDFDocument::initWithData(owner->dataRepresentationForUpdatedDocument());
        ASSERT_TRUE(changed);
        EXPECT_FALSE(changed->unlockWithPassword("owner pw"));
        ASSERT_TRUE(changed->unlockWithPassword("user pw"));
        ASSERT_TRUE(changed->unlockWithPassword("new owner"));
        EXPECT_TRUE(changed->isOwner());

        // An empty owner password removes it.
        ASSERT_TRUE(owner->setUserPassword("user pw", "", owner->userAccessPermissions(), false, 2, true, QString()));
        EXPECT_FALSE(owner->hasOwner());
        auto noOwner = KWPDFDocument::initWithData(owner->dataRepresentationForUpdatedDocument());
        ASSERT_TRUE(noOwner->unlockWithPassword("user pw"));
        EXPECT_TRUE(noOwner->isOwner());
        EXPECT_FALSE(noOwner->hasOwner());
    }
}

TEST(KWPDFSecurity, PasswordsOfUpTo127BytesAreKeptLongerOnesRefused)
{
    // The writer holds 127 bytes of a password: a longer one would be cut
    // and the file would not open with the password the user gave.
    const QString e = QStringLiteral("\u00e9"); // two bytes in UTF-8
    struct Case {
        const char *name;
        QString user;
        QString owner;
        bool accepted;
    };
    const Case cases[] = {
        {"user of 127", QString(127, 'u'), QStringLiteral("owner"), true},
        {"owner of 127", QStringLiteral("user"), QString(127, 'o'), true},
        {"user of 128", QString(128, 'u'), QStringLiteral("owner"), false},
        {"owner of 128", QStringLiteral("user"), QString(128, 'o'), false},
        {"127 bytes in 64 letters", e.repeated(63) + 'u', QStringLiteral("owner"), true},
        {"128 bytes in 64 letters", e.repeated(64), QStringLiteral("owner"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int type : {KWPDFEncryptionRC4_128, KWPDFEncryptionAES256R6}) {
            SCOPED_TRACE(type);
            auto doc = KWPDFDocument::initWithData(plain());
            ASSERT_TRUE(doc);
            KWPDFError error;
            EXPECT_EQ(doc->setUserPassword(c.user, c.owner, 0xFFFFFFFCu, false, type, true, QString(), &error),
                      c.accepted);
            if (!c.accepted) {
                EXPECT_EQ(error.code(), KWPDFError::Argument);
                // Nothing changed: the document still saves as it was.
                EXPECT_EQ(doc->encryptionType(), KWPDFEncryptionNone);
                auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
                ASSERT_TRUE(reread);
                EXPECT_FALSE(reread->isLocked());
                continue;
            }
            auto reread = KWPDFDocument::initWithData(doc->dataRepresentationForUpdatedDocument());
            ASSERT_TRUE(reread);
            EXPECT_TRUE(reread->isLocked());
            ASSERT_TRUE(reread->unlockWithPassword(c.user));
            EXPECT_FALSE(reread->isOwner());
            ASSERT_TRUE(reread->unlockWithPassword(c.owner));
            EXPECT_TRUE(reread->isOwner());
        }
    }
}

TEST(KWPDFSecurity, UnknownSecurityHandlerOpensLockedForGood)
{
    const QByteArray data = PdfFixtureBuilder().addTextPage("x").setEncryptFilter("FooSecurity").data();
    KWPDFError error;
    auto doc = KWPDFDocument::initWithData(data, {}, &error);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isLocked());
    EXPECT_FALSE(doc->canUnlock());
    EXPECT_TRUE(doc->encryptKey());
    EXPECT_EQ(doc->encryptionType(), KWPDFEncryptionOther);
    EXPECT_FALSE(doc->unlockWithPassword(""));
    EXPECT_EQ(doc->pageCount(), 0);
    EXPECT_EQ(doc->dataRepresentation(), data);
    EXPECT_TRUE(doc->dataRepresentationForUpdatedDocument().isEmpty());
}

namespace {
// Two pages and, with `unused`, objects nothing refers to, which qpdf keeps
// below the encryption dictionary it puts last: a save drops them, and the
// dictionary's number then lies above every number the saved file has.
QByteArray encryptedWithUnused(const Cipher &c, bool unused)
{
    std::vector<int> pages;
    RawPdfBuilder b = RawPdfBuilder::withPages(2, &pages, nullptr,
                                               {PdfFixtureBuilder::textOp("secret one", 72, 700),
                                                PdfFixtureBuilder::textOp("secret two", 72, 700)});
    for (int i = 0; unused && i < 6; ++i)
        b.add("<< /Unused " + QByteArray::number(i) + " >>");
    return PdfFixtureBuilder::encryptWithQpdf(b.data(), "user pw", "owner pw", c.bits, c.aes,
                                              c.extra + QStringList{"--extract=n"},
                                              {"--preserve-unreferenced"});
}
} // namespace

// A save that numbers the objects anew named the encryption dictionary by
// its old number, which then was another object or none: no reader could
// open the file, and the save answered success. Every cipher, opened with
// either password, saved without an edit, after an edit that drops objects,
// and from a file whose dictionary lies above the saved file's numbers, also
// when page objects go into the content of a copy read back and written.
TEST(KWPDFSecurity, RenumberedSavesKeepTheEncryption)
{
    struct Case {
        const char *name;
        bool unused;
        bool removePage;
        bool addObject; // written into the page's content from a copy read back
    };
    const Case cases[] = {
        {"no edit", false, false, false},
        {"page removed", false, true, false},
        {"unused objects below the dictionary", true, false, false},
        {"the same, an object put on a page", true, false, true},
    };
    const QByteArray object = PdfFixtureBuilder().addTextPage("object", 10, 10, QSizeF(100, 40)).data();
    for (const Cipher &c : ciphers()) {
        SCOPED_TRACE(c.name);
        for (const Case &k : cases) {
            SCOPED_TRACE(k.name);
            const QByteArray data = encryptedWithUnused(c, k.unused);
            REQUIRE_FIXTURE(data);
            for (const QString &password : {QStringLiteral("user pw"), QStringLiteral("owner pw")}) {
                SCOPED_TRACE(password.toStdString());
                auto doc = KWPDFDocument::initWithData(data);
                ASSERT_TRUE(doc && doc->unlockWithPassword(password));
                const std::vector<bool> permissions = userAnswers(*doc);
                if (k.removePage) {
                    ASSERT_TRUE(doc->removePageAtIndex(0));
                }
                if (k.addObject) {
                    ASSERT_TRUE(doc->pageAtIndex(0)->addImprint(KWPDFImprint::imprintWithData(object, {72, 72})));
                }
                KWPDFError error;
                const QByteArray saved = doc->dataRepresentationForUpdatedDocument(&error);
                ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();

                bool available = false;
                QString report;
                EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, password, &available, &report))
                    << report.toStdString();
                EXPECT_TRUE(available) << "qpdf is needed (tools/packages.txt)";
                EXPECT_FALSE(report.contains("WARNING") || report.contains("not encrypted")) << report.toStdString();
                const QByteArray text = PdfFixtureBuilder::toolOutput(
                    "mutool", {"draw", "-p", password, "-F", "txt", "-o", "-", "{}"}, saved, &available);
                EXPECT_TRUE(available) << "mutool is needed (tools/packages.txt)";
                EXPECT_TRUE(text.contains("secret two")) << text.toStdString();

                auto reread = KWPDFDocument::initWithData(saved);
                ASSERT_TRUE(reread);
                EXPECT_TRUE(reread->isLocked());
                ASSERT_TRUE(reread->unlockWithPassword(password));
                EXPECT_EQ(reread->encryptionType(), c.type);
                EXPECT_EQ(userAnswers(*reread), permissions);
                EXPECT_EQ(reread->pageCount(), k.removePage ? 1 : 2);
                EXPECT_EQ(reread->pageAtIndex(reread->pageCount() - 1)->pageString(), "secret two");
            }
        }
    }
}

// The bytes a save answers are read back first: bytes that do not open with
// the password meant for them, or lost their encryption or pages, are an
// error, never a saved file.
TEST(KWPDFSecurity, WrittenBytesAreCheckedBeforeTheyAreAnswered)
{
    const Cipher &aes = ciphers()[2];
    const QByteArray good = encrypted(aes, "user pw", "owner pw");
    REQUIRE_FIXTURE(good);
    // The trailer names the page tree instead of the encryption dictionary,
    // as a save that renumbered the objects did.
    QByteArray misnamed = good;
    const qsizetype at = misnamed.lastIndexOf("/Encrypt ");
    ASSERT_GT(at, 0);
    misnamed.replace(at, misnamed.indexOf(" R", at) + 2 - at, "/Encrypt 2 0 R");

    struct Case {
        const char *name;
        QByteArray bytes;
        QString opener;
        int method;
        int pages;
        bool good;
    };
    const Case cases[] = {
        {"as written", good, "user pw", 3, 2, true},
        {"the owner password opens too", good, "owner pw", 3, 2, true},
        {"another password", good, "other", 3, 2, false},
        {"another encryption", good, "user pw", 4, 2, false},
        {"a page short", good, "user pw", 3, 3, false},
        {"encryption misnamed", misnamed, "user pw", 3, 2, false},
        {"not a PDF", "%PDF-1.7\n", "", 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kwpdf::WrittenForm form;
        form.opener = c.opener;
        form.method = c.method;
        form.pages = c.pages;
        KWPDFError error;
        EXPECT_EQ(kwpdf::checkWritten(c.bytes, form, &error), c.good);
        EXPECT_EQ(error.message().isEmpty(), c.good);
    }
}

namespace {

// A page with an XMP packet naming its title, and the same in /Info.
QByteArray withMetadata()
{
    const QByteArray packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Plain title</rdf:li></rdf:Alt></dc:title>\n"
        "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    RawPdfBuilder b;
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int metadata = b.addStream(packet, "<< /Type /Metadata /Subtype /XML >>");
    const int info = b.add("<< /Title (Plain title) >>");
    const auto ref = [](int n) { return QByteArray::number(n) + " 0 R "; };
    b.set(page, "<< /Type /Page /Parent " + ref(pages) + "/MediaBox [0 0 200 200] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + "/Metadata " + ref(metadata) + ">>");
    b.setRoot(catalog);
    b.addTrailerEntries("/Info " + ref(info));
    return b.data();
}

// The XMP poppler reads with the password.
QString xmpRead(const QByteArray &pdf, const QString &password)
{
    bool available = false;
    const QByteArray out = PdfFixtureBuilder::toolOutput(
        QStringLiteral("pdfinfo"), {QStringLiteral("-upw"), password, QStringLiteral("-meta"), QStringLiteral("{}")},
        pdf, &available);
    EXPECT_TRUE(available) << "pdfinfo is needed";
    return QString::fromUtf8(out);
}

} // namespace

// Passwords set anew leave the metadata in the clear (/EncryptMetadata
// false) with AES, as the document asks of the engine: other readers find
// the XMP without a password, and it stays so save after save. RC4, whose
// metadata the standard always encrypts, keeps it encrypted. An encryption
// kept from the file keeps the file's own choice.
TEST(KWPDFSecurity, NewAESEncryptionLeavesTheMetadataInTheClear)
{
    for (const Cipher &c : ciphers()) {
        if (c.type == KWPDFEncryptionAES256)
            continue; // written as R6 too
        SCOPED_TRACE(c.name);
        auto doc = KWPDFDocument::initWithData(withMetadata());
        ASSERT_TRUE(doc);
        doc->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("Clear title")}});
        KWPDFError error;
        ASSERT_TRUE(doc->setUserPassword("us3r", "0wner", 0xFFFFFFFCu, false, c.type, true, QString(), &error))
            << error.message().toStdString();
        const QByteArray saved = doc->dataRepresentationForUpdatedDocument(&error);
        ASSERT_FALSE(saved.isEmpty()) << error.message().toStdString();
        QString output;
        bool available = false;
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(saved, "us3r", &available, &output)) << output.toStdString();
        EXPECT_FALSE(output.contains("WARNING")) << output.toStdString();
        EXPECT_TRUE(xmpRead(saved, "us3r").contains(">Clear title</rdf:li>"));
        EXPECT_EQ(saved.contains(">Clear title</rdf:li>"), c.aes) << "the XMP as the file holds it";
        EXPECT_EQ(saved.contains("/EncryptMetadata false"), c.aes);
        if (!c.aes)
            continue;

        // Opened and saved again with a new title: the encryption is kept,
        // the metadata in the clear with it.
        auto reread = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(reread && reread->unlockWithPassword("us3r"));
        EXPECT_EQ(reread->encryptionType(), c.type == KWPDFEncryptionAES128 ? c.type : int(KWPDFEncryptionAES256R6));
        reread->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("Second title")}});
        const QByteArray again = reread->dataRepresentationForUpdatedDocument(&error);
        ASSERT_FALSE(again.isEmpty()) << error.message().toStdString();
        EXPECT_TRUE(PdfFixtureBuilder::qpdfCheck(again, "us3r", &available, &output)) << output.toStdString();
        EXPECT_TRUE(xmpRead(again, "us3r").contains(">Second title</rdf:li>"));
        EXPECT_TRUE(again.contains(">Second title</rdf:li>"));
        EXPECT_TRUE(again.contains("/EncryptMetadata false"));
        auto third = KWPDFDocument::initWithData(again);
        ASSERT_TRUE(third && third->unlockWithPassword("0wner"));
        EXPECT_TRUE(third->isOwner());
    }

    // Encrypted by another program with its metadata: kept so.
    const QByteArray other = PdfFixtureBuilder::encryptWithQpdf(withMetadata(), "us3r", "0wner", 256, true);
    REQUIRE_FIXTURE(other);
    auto kept = KWPDFDocument::initWithData(other);
    ASSERT_TRUE(kept && kept->unlockWithPassword("us3r"));
    kept->setDocumentAttributes({{KWPDFDocumentTitleAttribute, QStringLiteral("Kept title")}});
    const QByteArray saved = kept->dataRepresentationForUpdatedDocument();
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(xmpRead(saved, "us3r").contains(">Kept title</rdf:li>"));
    EXPECT_FALSE(saved.contains(">Kept title</rdf:li>"));
    EXPECT_FALSE(saved.contains("/EncryptMetadata false"));
}
