// Signing identities: kept encrypted with their passphrases apart, listed
// in the signing sheet, made by the identity form; Sign uses the identity
// the pop-up shows.
#include <gtest/gtest.h>

#include "SignatureFixtures.h"

#include "kwpdf/KWPDFIdentity.h"
#include "security/RZDigitalSignatureViewController.h"
#include "security/RZIdentityStore.h"
#include "security/RZSecretStore.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace ledrintest;

namespace {

// The identities go in a subfolder while the secret store gets the root itself, so the passphrases
// lie beside the identity folder, not in it. A test that reads the raw files or opens a second
// store over them passes folder to learn the root.
std::shared_ptr<RZIdentityStore> newStore(QString *folder = nullptr)
{
    const QString root = makeTempDir(QStringLiteral("ids"));
    if (folder)
        *folder = root;
    return std::make_shared<RZIdentityStore>(root + QStringLiteral("/Identities"),
                                             std::make_shared<RZSecretStore>(root));
}

// A file that cannot be opened gives the same empty array as an empty file; callers cannot tell
// the two apart.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Row order is kept, so comparing the result with a list checks the order as well as the texts.
QStringList titles(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST(IdentityStore, KeysAreStoredEncryptedAndOnlyForTheUser)
{
    QString root;
    auto store = newStore(&root);
    const KWPDFCertificate made = store->createIdentityForNameAndEmail(QStringLiteral("Ada"), QStringLiteral("a@x.org"));
    ASSERT_FALSE(made.isNull());
    const QStringList files = QDir(store->folder()).entryList({QStringLiteral("*.p12")}, QDir::Files);
    // Stops the test here on any other count, since files[0] is used below.
    ASSERT_EQ(files.size(), 1);
    const QString p12 = store->folder() + QLatin1Char('/') + files[0];
    // In Qt's permission flags 0x0077 covers the group and other bits. A file of mode 0600 has
    // none of them and gives 0; one of mode 0644 keeps 0x0044 and fails.
    for (const QString &path : {p12, root + QStringLiteral("/secrets"), root + QStringLiteral("/secrets.key")})
        EXPECT_EQ(QFile::permissions(path) & 0x0077, QFileDevice::Permissions()) << path.toStdString();
    // The file does not open without the passphrase, and the passphrase is
    // not in the store's file in the clear.
    EXPECT_FALSE(KWPDFIdentity::fromPKCS12(readAll(p12), QByteArray()));
    // A second secret store over the same root reads the passphrase, so it must have reached the
    // disk. Its key is "identity:" plus the file name, which ties a passphrase to the name of its
    // .p12 file.
    const QByteArray passphrase = RZSecretStore(root).secret(QStringLiteral("identity:") + files[0]);
    // With an empty passphrase the next check would only repeat the attempt above that has to
    // fail.
    ASSERT_FALSE(passphrase.isEmpty());
    EXPECT_TRUE(KWPDFIdentity::fromPKCS12(readAll(p12), passphrase));
    EXPECT_FALSE(readAll(root + QStringLiteral("/secrets")).contains(passphrase));
    // Reopened, the store lists it.
    const auto listed = RZIdentityStore(store->folder(), std::make_shared<RZSecretStore>(root)).findIdentities();
    ASSERT_EQ(listed.size(), 1u);
    // Comparing the encoded certificate shows it is the very one created, not just another with
    // the same name.
    EXPECT_EQ(listed[0]->certificate(), made.der());
}

TEST(IdentityStore, SecretStoreRefusesADamagedFile)
{
    const QString root = makeTempDir(QStringLiteral("secrets"));
    RZSecretStore secrets(root);
    ASSERT_TRUE(secrets.setSecret(QStringLiteral("a"), "one"));
    EXPECT_EQ(secrets.secret(QStringLiteral("a")), QByteArray("one"));
    QByteArray sealed = readAll(secrets.storePath());
    // Flipping the lowest bit always changes the byte, 0x41 to 0x40 for instance, and leaves the
    // file's length as it was, so the damage shows only in the content.
    sealed[sealed.size() - 1] = char(sealed.at(sealed.size() - 1) ^ 1);
    ASSERT_TRUE(writeFile(secrets.storePath(), sealed));
    // The same object gave the right value a moment ago, so it has to read the file again and not
    // answer from memory.
    EXPECT_TRUE(secrets.secret(QStringLiteral("a")).isEmpty());
    // Nor is it overwritten, losing the secrets it holds.
    EXPECT_FALSE(secrets.setSecret(QStringLiteral("b"), "two"));
}

TEST(SigningSheet, ListsSigningIdentitiesByTitle)
{
    auto store = newStore();
    ASSERT_TRUE(store->addIdentity(opensslPKCS12(QStringLiteral("/CN=First Signer"), true), "pass"));
    // A PKCS#12 file without a private key cannot sign, so the store turns it down even though the
    // passphrase is right.
    ASSERT_FALSE(store->addIdentity(opensslPKCS12(QStringLiteral("/CN=No Key"), false), "pass"));
    ASSERT_TRUE(store->addIdentity(opensslPKCS12(QStringLiteral("/O=Nameless Org"), true), "pass"));
    RZDigitalSignatureViewController sheet(store);
    sheet.refreshIdentities();
    // The refused file leaves no row, and a certificate without a common name gets a substitute
    // title, not an empty one.
    EXPECT_EQ(titles(sheet.identitiesPopUpButton()),
              QStringList({QStringLiteral("First Signer"), QStringLiteral("Unnamed certificate")}));
    EXPECT_TRUE(sheet.signButton()->isEnabled());
}

TEST(SigningSheet, SignUsesTheIdentityThePopUpShows)
{
    auto store = newStore();
    RZDigitalSignatureViewController sheet(store);
    sheet.refreshIdentities();
    // Nothing to sign with: Sign is off and chooses nothing.
    EXPECT_FALSE(sheet.signButton()->isEnabled());
    EXPECT_FALSE(sheet.selectedIdentity());
    for (const char *name : {"One", "Two", "Three"})
        ASSERT_FALSE(store->createIdentityForNameAndEmail(QString::fromLatin1(name), QStringLiteral("x@y.z")).isNull());
    // The three identities were made behind the sheet's back; its list follows the store only when
    // refreshed.
    sheet.refreshIdentities();
    // QComboBox emits activated only for a choice made by the user, so after moving the index the
    // test reports the choice itself through identifierSelected.
    sheet.identitiesPopUpButton()->setCurrentIndex(2);
    sheet.identifierSelected(2);
    // Refilled: the pop-up still shows the remembered identity...
    sheet.refreshIdentities();
    EXPECT_EQ(sheet.identitiesPopUpButton()->currentText(), QStringLiteral("Three"));
    // The text comes from the pop-up and the identity from the sheet; both have to name the same
    // signer.
    EXPECT_EQ(DescriptionOfCertificate(sheet.selectedIdentity()->certificateInfo()), QStringLiteral("Three"));
    // ...and with fewer identities the nearest one, which Sign then uses.
    sheet.populateIdentitiesPopupWith({sheet.identities()[0], sheet.identities()[1]});
    // The remembered index 2 lies past the end of a two-row list, so it falls back to the last
    // row, 1.
    EXPECT_EQ(sheet.identitiesPopUpButton()->currentText(), QStringLiteral("Two"));
    EXPECT_EQ(sheet.selectedIndex(), 1);
}

TEST(SigningSheet, IdentityFormCreatesAndSelects)
{
    auto store = newStore();
    // With one identity already listed, the new one has to take the selection over from it, not
    // get it for being alone.
    ASSERT_FALSE(store->createIdentityForNameAndEmail(QStringLiteral("Old"), QStringLiteral("o@y.z")).isNull());
    RZDigitalSignatureViewController sheet(store);
    sheet.refreshIdentities();
    auto *form = new RZPDFDigitalSignatureIdentityCreatorViewController(&sheet);
    EXPECT_FALSE(form->createButton()->isEnabled());
    form->nameTextField()->setText(QStringLiteral("New Signer"));
    EXPECT_FALSE(form->createButton()->isEnabled());
    form->emailTextField()->setText(QStringLiteral("new@y.z"));
    EXPECT_TRUE(form->createButton()->isEnabled());
    // Emptying a field turns the button off again, so the check runs on each edit and not just
    // once when both are filled.
    form->nameTextField()->clear();
    EXPECT_FALSE(form->createButton()->isEnabled());
    form->nameTextField()->setText(QStringLiteral("New Signer"));
    form->createButton()->click();
    // The new identity may arrive after click() has returned, so the test waits for the pop-up to
    // show it.
    ASSERT_TRUE(waitUntil([&] { return sheet.identitiesPopUpButton()->currentText() == QStringLiteral("New Signer"); }));
    EXPECT_EQ(sheet.identities().size(), 2u);
    EXPECT_EQ(DescriptionOfCertificate(sheet.selectedIdentity()->certificateInfo()), QStringLiteral("New Signer"));
}
