// The default secret store keeps secrets in the desktop keyring, not in a
// file of ours. Run against a keyring of its own (tests/support/with-keyring);
// elsewhere these tests are skipped.
#include <gtest/gtest.h>

#include "security/RZSecretStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool keyringHere()
{
    return qEnvironmentVariableIsSet("LEDRIN_TEST_KEYRING");
}

} // namespace

TEST(SecretStoreKeyring, SecretsLiveInTheKeyringAndNowhereInTheDataFolder)
{
    if (!keyringHere())
        GTEST_SKIP() << "needs the private keyring of tests/support/with-keyring";
    const QByteArray secret("pass\0phrase-\xff", 13);
    const QString name = QStringLiteral("identity:Jo.p12");
    {
        RZSecretStore store;
        ASSERT_TRUE(store.setSecret(name, secret));
        EXPECT_TRUE(store.usesKeyring());
        EXPECT_FALSE(QFile::exists(store.storePath()));
        EXPECT_FALSE(QFile::exists(store.keyPath()));
    }
    // Another store (a later run) reads it back from the keyring.
    EXPECT_EQ(RZSecretStore().secret(name), secret);
    EXPECT_TRUE(RZSecretStore().secret(QStringLiteral("identity:none")).isEmpty());

    ASSERT_TRUE(RZSecretStore().removeSecret(name));
    EXPECT_TRUE(RZSecretStore().secret(name).isEmpty());
}

TEST(SecretStoreKeyring, ASecretLeftInTheFileByAnEarlierRunIsStillFoundAndRemoved)
{
    if (!keyringHere())
        GTEST_SKIP() << "needs the private keyring of tests/support/with-keyring";
    // Written while no keyring answered: the file of the data folder.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString name = QStringLiteral("identity:Old.p12");
    ASSERT_TRUE(RZSecretStore(folder).setSecret(name, "old"));

    RZSecretStore store;
    EXPECT_EQ(store.secret(name), QByteArray("old"));
    ASSERT_TRUE(store.removeSecret(name));
    EXPECT_TRUE(store.secret(name).isEmpty());
    EXPECT_TRUE(RZSecretStore(folder).secret(name).isEmpty());
}
