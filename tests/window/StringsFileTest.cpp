#include "foundation/RZStringsFile.h"

#include <gtest/gtest.h>

#include "WindowTestSupport.h"

#include <QStringEncoder>

namespace {

std::optional<QHash<QString, QString>> parsed(const char *text)
{
    return RZStringsFile::parse(QByteArray(text));
}

} // namespace

TEST(StringsFile, ReadsWellFormedEntries)
{
    struct Case {
        const char *text;
        const char *key;
        const char *value;
    } cases[] = {
        {"\"CFBundleDisplayName\" = \"Quarterly\";", "CFBundleDisplayName", "Quarterly"},
        {"/* a comment */\n\"a\" = \"b\";\n// another\n", "a", "b"},
        {"CFBundleName = \"Plain key\";", "CFBundleName", "Plain key"},
        {"\"q\" = \"say \\\"hi\\\" \\\\ \\u00e9\";", "q", "say \"hi\" \\ \u00e9"},
        {"\"a\"=\"1\";\"a\" = \"2\";", "a", "2"},
        {"\xEF\xBB\xBF\"bom\" = \"yes\";", "bom", "yes"},
        {"\"empty\" = \"\";", "empty", ""},
    };
    for (const Case &c : cases) {
        const auto entries = parsed(c.text);
        ASSERT_TRUE(entries.has_value()) << c.text;
        EXPECT_EQ(entries->value(QString::fromUtf8(c.key)), QString::fromUtf8(c.value)) << c.text;
    }
    const auto none = parsed("  \n/* only a comment */\n");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());

    // UTF-16 with its byte-order mark, as such files are often written.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray utf16 = encoder(QStringLiteral("\"CFBundleDisplayName\" = \"Wide\";"));
    const auto wide = RZStringsFile::parse(utf16);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->value(QStringLiteral("CFBundleDisplayName")), QStringLiteral("Wide"));
}

TEST(StringsFile, RefusesAnythingMalformedWhole)
{
    const char *bad[] = {
        "\"a\" = \"b\"",                 // no semicolon
        "\"a\" \"b\";",                  // no equals sign
        "\"a\" = \"unterminated;",       // no closing quote
        "\"a\" = \"b\"; garbage",        // stray text after an entry
        "/* never closed",               // comment without end
        "\"a\" = \"\\q\";",              // unknown escape
        "\"a\" = \"\\u12\";",            // short escape
        "\"a\" = (\"list\");",           // property-list structures are not entries
        "\"a\" = <0102>;",               // nor data
        "\"a\" = b c;",                  // two words
        "\"ok\" = \"1\";\n\"a\" = ;",    // one bad entry spoils the file
    };
    for (const char *text : bad)
        EXPECT_FALSE(parsed(text).has_value()) << text;
    // Not text: invalid UTF-8, embedded NUL, odd-length UTF-16.
    EXPECT_FALSE(RZStringsFile::parse(QByteArray("\"a\" = \"\xC3\x28\";")).has_value());
    EXPECT_FALSE(RZStringsFile::parse(QByteArray("\"a\" = \"b\0\";", 10)).has_value());
    EXPECT_FALSE(RZStringsFile::parse(QByteArray("\xFF\xFE\x22", 3)).has_value());
}

TEST(StringsFile, ReadsOnlySmallFiles)
{
    const QByteArray entry = "\"CFBundleDisplayName\" = \"Small\";\n";
    const QString small = windowtest::writeFile(entry, QStringLiteral("InfoPlist.strings"));
    const auto entries = RZStringsFile::read(small);
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->value(QStringLiteral("CFBundleDisplayName")), QStringLiteral("Small"));

    // Past the limit the file is not even parsed, however well-formed.
    QByteArray big = entry;
    big += QByteArray(int(RZStringsFile::maximumFileSize), ' ');
    const QString large = windowtest::writeFile(big, QStringLiteral("InfoPlist.strings"));
    EXPECT_FALSE(RZStringsFile::read(large).has_value());
    EXPECT_TRUE(RZStringsFile::read(large, big.size()).has_value());
    EXPECT_FALSE(RZStringsFile::read(small + QStringLiteral(".missing")).has_value());
}
