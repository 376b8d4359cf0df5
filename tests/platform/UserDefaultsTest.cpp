/*
 * Exercises a key-value store kept in a CBOR file. A lookup takes the stored value first and the
 * registered default second, and a change can be read back at once, while the file is written
 * later by a worker. Checks on the file therefore come after synchronize() or after the store that
 * made the changes has ended. Most tests name a suite of their own, so that they do not see each
 * other's keys.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

using platform::UserDefaults;

namespace {
// Each test gets a store of its own.
QString suite(const char *name)
{
    return QStringLiteral("test.") + QString::fromLatin1(name);
}

// Decodes the file itself, past the store's memory, so it shows only what was really written. A
// file that cannot be opened or decoded gives an empty map, so a check that a key is absent means
// something only after a successful synchronize().
QCborMap onDisk(const UserDefaults &d)
{
    QFile f(d.fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCborValue::fromCbor(f.readAll()).toMap();
}
} // namespace

TEST(UserDefaults, StoresLiveInThePrivateConfigFolder)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With an empty value the prefix below would be just "/", which any absolute path starts with.
    ASSERT_FALSE(config.isEmpty());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().fileName().startsWith(config + QLatin1Char('/')));
    UserDefaults doc(UserDefaults::docSpecificSuiteName());
    EXPECT_EQ(UserDefaults::docSpecificSuiteName(), QStringLiteral("ledrinpro.docSpecific"));
    EXPECT_TRUE(doc.fileName().startsWith(config + QLatin1Char('/')));
    EXPECT_NE(doc.fileName(), UserDefaults::standardUserDefaults().fileName());

    // The two stores are separate.
    doc.setObject(QStringLiteral("Paths"), QVariantMap{{QStringLiteral("/a.pdf"), 1}});
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("Paths")).isValid());

    // A suite name cannot climb out of the folder.
    UserDefaults odd(QStringLiteral("../../escape"));
    EXPECT_TRUE(odd.fileName().startsWith(config + QLatin1Char('/')));
    // The prefix check alone is not enough: a path made by plain joining, config +
    // "/../../escape", would pass it and still lead out of the folder.
    EXPECT_FALSE(odd.fileName().contains(QLatin1String("/../")));
}

TEST(UserDefaults, RegisteredValuesAreTheFallbackAndNeverWritten)
{
    UserDefaults d(suite("registration"));
    d.registerDefaults({{QStringLiteral("rememberdocs"), true},
                        {QStringLiteral("viewingScaleFactor"), 1},
                        {QStringLiteral("name"), QStringLiteral("Account Name")}});
    EXPECT_TRUE(d.boolForKey(QStringLiteral("rememberdocs")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("viewingScaleFactor")), 1);

    // The stored value is false on purpose: it must win over the registered true, which a store
    // that took false for "not set" would get wrong.
    d.setBool(QStringLiteral("rememberdocs"), false);
    d.setObject(QStringLiteral("name"), QStringLiteral("Stored"));
    EXPECT_FALSE(d.boolForKey(QStringLiteral("rememberdocs")));
    EXPECT_EQ(d.stringForKey(QStringLiteral("name")), QStringLiteral("Stored"));

    // Removing takes away only the stored value, so the registered one shows through again.
    d.removeObject(QStringLiteral("name"));
    EXPECT_EQ(d.stringForKey(QStringLiteral("name")), QStringLiteral("Account Name"));

    ASSERT_TRUE(d.synchronize());
    // Of the three keys only rememberdocs is still stored. viewingScaleFactor was only registered,
    // and the stored name was removed again.
    const QCborMap disk = onDisk(d);
    EXPECT_TRUE(disk.contains(QStringLiteral("rememberdocs")));
    EXPECT_FALSE(disk.contains(QStringLiteral("viewingScaleFactor")));
    EXPECT_FALSE(disk.contains(QStringLiteral("name")));
}

TEST(UserDefaults, TypedGetters)
{
    UserDefaults d(suite("typed"));
    // A value to store, then what the bool, integer, double and string getters must answer for it.
    struct Case { QVariant value; bool b; qint64 i; double f; QString s; };
    // Text counts as true when it spells yes or true, in capitals or not, without spaces around
    // it; "1" is false as a bool though it is 1 as an integer. Numbers are true unless zero, so
    // 0.5 is true while its integer is 0, and integers are cut towards zero: -3.7 gives -3. Bools
    // have no string form, and bytes are not read as text.
    const Case cases[] = {
        {true, true, 1, 1.0, QString()},
        {false, false, 0, 0.0, QString()},
        {QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES")},
        {QStringLiteral("Yes"), true, 0, 0.0, QStringLiteral("Yes")},
        {QStringLiteral("TRUE"), true, 0, 0.0, QStringLiteral("TRUE")},
        {QStringLiteral("1"), false, 1, 1.0, QStringLiteral("1")},
        {QStringLiteral("y"), false, 0, 0.0, QStringLiteral("y")},
        {QStringLiteral(" yes"), false, 0, 0.0, QStringLiteral(" yes")},
        {QStringLiteral("on"), false, 0, 0.0, QStringLiteral("on")},
        {QStringLiteral("2.75"), false, 2, 2.75, QStringLiteral("2.75")},
        {0, false, 0, 0.0, QStringLiteral("0")},
        {2, true, 2, 2.0, QStringLiteral("2")},
        {-3.7, true, -3, -3.7, QStringLiteral("-3.7")},
        {0.5, true, 0, 0.5, QStringLiteral("0.5")},
        {QByteArray("yes"), false, 0, 0.0, QString()},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString key = QStringLiteral("k%1").arg(n++);
        d.setObject(key, c.value);
        EXPECT_EQ(d.boolForKey(key), c.b) << c.value.toString().toStdString();
        EXPECT_EQ(d.integerForKey(key), c.i) << c.value.toString().toStdString();
        EXPECT_DOUBLE_EQ(d.doubleForKey(key), c.f) << c.value.toString().toStdString();
        EXPECT_EQ(d.stringForKey(key), c.s) << c.value.toString().toStdString();
    }
    EXPECT_FALSE(d.boolForKey(QStringLiteral("missing")));
    EXPECT_EQ(d.integerForKey(QStringLiteral("missing")), 0);
    // Stricter than the table above, where comparing with QString() accepts a null and an empty
    // string alike.
    EXPECT_TRUE(d.stringForKey(QStringLiteral("missing")).isNull());

    // Kinds that do not match answer empty.
    d.setObject(QStringLiteral("str"), QStringLiteral("x"));
    EXPECT_TRUE(d.arrayForKey(QStringLiteral("str")).isEmpty());
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("str")).isEmpty());
    EXPECT_TRUE(d.dataForKey(QStringLiteral("str")).isEmpty());
}

TEST(UserDefaults, ValuesKeepTheirTypesOnDisk)
{
    UserDefaults d(suite("types"));
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    const QVariantMap entry{{QStringLiteral("viewState"), 1},
                            {QStringLiteral("zoom"), 1.5},
                            {QStringLiteral("lastAccess"), when},
                            {QStringLiteral("highlightLinks"), true}};
    d.setInteger(QStringLiteral("int"), 7);
    // A list of one must stay a list on disk and not shrink to its only element.
    d.setObject(QStringLiteral("oneElement"), QStringList{QStringLiteral("/only.pdf")});
    d.setObject(QStringLiteral("colour"), QVariantList{1, 0.7647, 0.004, 0.784});
    d.setObject(QStringLiteral("Paths"), QVariantMap{{QStringLiteral("/a/b.pdf"), entry}});
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    d.setObject(QStringLiteral("data"), QByteArray("\x00\x01\xff", 3));
    ASSERT_TRUE(d.synchronize());

    const QCborMap disk = onDisk(d);
    EXPECT_TRUE(disk.value(QStringLiteral("int")).isInteger());
    EXPECT_TRUE(disk.value(QStringLiteral("oneElement")).isArray());
    EXPECT_TRUE(disk.value(QStringLiteral("data")).isByteArray());
    // Goes down two levels, from Paths to the entry for one file, to show that types also survive
    // inside nested maps.
    const QVariantMap back = disk.value(QStringLiteral("Paths")).toVariant().toMap()
                                 .value(QStringLiteral("/a/b.pdf")).toMap();
    EXPECT_EQ(back.value(QStringLiteral("lastAccess")).toDateTime(), when);
    // Checks the type and not just the value, since toBool() would also accept an integer 1.
    EXPECT_EQ(back.value(QStringLiteral("highlightLinks")).typeId(), QMetaType::Bool);

    EXPECT_EQ(d.arrayForKey(QStringLiteral("oneElement")).size(), 1);
    EXPECT_EQ(d.arrayForKey(QStringLiteral("colour")).value(1).toDouble(), 0.7647);
    EXPECT_EQ(d.dictionaryForKey(QStringLiteral("Paths")).size(), 1);
    EXPECT_EQ(d.dataForKey(QStringLiteral("data")), QByteArray("\x00\x01\xff", 3));
}

TEST(UserDefaults, ChangeSignal)
{
    UserDefaults d(suite("signal"));
    QSignalSpy spy(&d, &UserDefaults::didChange);
    d.setInteger(QStringLiteral("a"), 1);
    d.setInteger(QStringLiteral("a"), 1); // same value: no news
    d.setInteger(QStringLiteral("a"), 2);
    d.removeObject(QStringLiteral("a"));
    d.removeObject(QStringLiteral("a"));
    d.setObject(QStringLiteral("b"), QVariant()); // removing what is not there
    // The three are a set to 1, a change to 2 and the first removal. Setting an invalid QVariant
    // acts as a removal, and here there is nothing to remove.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
}

// Changes are written by a worker; a store's end and synchronize() wait for
// it, and the last of many quick changes is what the file keeps.
TEST(UserDefaults, ChangesReachTheFileByTheStoresEnd)
{
    QString file;
    {
        UserDefaults d(suite("written"));
        file = d.fileName();
        // Each value is read back straight after it is set, so the answer cannot depend on the
        // worker having caught up.
        for (int i = 0; i <= 200; ++i) {
            d.setInteger(QStringLiteral("count"), i);
            EXPECT_EQ(d.integerForKey(QStringLiteral("count")), i);
        }
        d.setObject(QStringLiteral("gone"), 1);
        d.removeObject(QStringLiteral("gone"));
        d.setObject(QStringLiteral("last"), QStringLiteral("set just before the end"));
    }
    // Opened after the first store has ended, so it has to find the final state: 200 for count,
    // and no trace of the key that was set and removed.
    UserDefaults again(suite("written"));
    EXPECT_EQ(again.integerForKey(QStringLiteral("count")), 200);
    EXPECT_FALSE(again.objectForKey(QStringLiteral("gone")).isValid());
    EXPECT_EQ(again.stringForKey(QStringLiteral("last")), QStringLiteral("set just before the end"));
    EXPECT_EQ(onDisk(again).value(QStringLiteral("count")).toInteger(), 200);

    // Another store of the same file sees its changes at once, before any
    // write; both reach the file.
    UserDefaults other(suite("written"));
    other.setInteger(QStringLiteral("fromOther"), 5);
    again.setInteger(QStringLiteral("fromAgain"), 6);
    EXPECT_EQ(again.integerForKey(QStringLiteral("fromOther")), 5);
    EXPECT_EQ(other.integerForKey(QStringLiteral("fromAgain")), 6);
    // One call is enough for both stores: the change made through the other one is written as
    // well.
    ASSERT_TRUE(again.synchronize());
    const QCborMap disk = onDisk(again);
    EXPECT_EQ(disk.value(QStringLiteral("fromOther")).toInteger(), 5);
    EXPECT_EQ(disk.value(QStringLiteral("fromAgain")).toInteger(), 6);
}

TEST(UserDefaults, AFileThatCannotBeWrittenIsReported)
{
    UserDefaults d(suite("unwritable"));
    // A file left at this path would make mkpath() fail. mkpath() also creates the folders above
    // it.
    QFile::remove(d.fileName());
    // A folder where the file should be: no one can write it, not even root.
    ASSERT_TRUE(QDir().mkpath(d.fileName()));
    d.setInteger(QStringLiteral("k"), 1);
    EXPECT_FALSE(d.synchronize());
    // A failed write does not take the value out of memory.
    EXPECT_EQ(d.integerForKey(QStringLiteral("k")), 1);
    // rmdir() removes only an empty folder, so this also shows that the failed write left nothing
    // inside.
    ASSERT_TRUE(QDir().rmdir(d.fileName()));
    // Kept, and written once the file can be written.
    EXPECT_TRUE(d.synchronize());
    // The key was not set again after the failure, so this is the change kept from before it.
    EXPECT_EQ(onDisk(d).value(QStringLiteral("k")).toInteger(), 1);
}
