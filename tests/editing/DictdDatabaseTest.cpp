// dictd's databases read without the server: the index matched as dictd
// matches it, the text read from dictzip's chunks (or plain gzip, or
// uncompressed), and damaged files giving nothing rather than wrong text.
#include <gtest/gtest.h>

#include "editing/RZDictdDatabase.h"
#include "editing/RZDictzipFile.h"

#include "support/DictdDatabaseBuilder.h"
#include "support/TestSupport.h"

namespace {

using ledrintest::DictdDatabase;

// Entries long enough to span chunks of 64 bytes, the database's marks
// first as dictfmt writes them.
DictdDatabase tinyDatabase(DictdDatabase::Text kind)
{
    DictdDatabase database;
    database.kind = kind;
    database.entries = {
        {"00-database-short", "00-database-short\n     Tiny Test Dictionary\n"},
        {"cat", "cat\n    n 1: feline mammal usually having thick soft fur and no ability\n"
                "         to roar [syn: {cat}, {true cat}]\n"},
        {"cat", "cat\n    v 1: beat with a cat-o'-nine-tails\n"},
        {"cat-o'-nine-tails", "cat-o'-nine-tails\n    n 1: a whip with nine knotted cords\n"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9\n    n 1: summer, in French\n"},
        {"dog", "dog\n    n 1: a member of the genus Canis\n"},
    };
    return database;
}

TEST(DictdDatabase, DefinesWordsAsDictdMatchesThemInEveryKindOfText)
{
    for (const auto kind : {DictdDatabase::Text::Dictzip, DictdDatabase::Text::Gzip, DictdDatabase::Text::Plain}) {
        SCOPED_TRACE(int(kind));
        const QString folder = ledrintest::makeTempDir(QStringLiteral("dictd"));
        ASSERT_TRUE(tinyDatabase(kind).write(folder));
        const std::vector<RZDictdDatabase> databases = RZDictdDatabase::databasesIn(folder);
        ASSERT_EQ(databases.size(), 1u);
        const RZDictdDatabase &database = databases.front();
        EXPECT_EQ(database.name(), QStringLiteral("Tiny Test Dictionary"));

        // Both entries of the word, in the index's order, in any case.
        const auto cat = database.define(QStringLiteral("CAT"));
        ASSERT_EQ(cat.size(), 2u);
        EXPECT_EQ(cat[0].dictionary, QStringLiteral("Tiny Test Dictionary"));
        EXPECT_EQ(cat[0].text, QStringLiteral("cat\n    n 1: feline mammal usually having thick soft fur and no "
                                              "ability to roar [syn: cat, true cat]"));
        EXPECT_EQ(cat[1].text, QStringLiteral("cat\n    v 1: beat with a cat-o'-nine-tails"));
        // Without the allchars mark only letters, digits and spaces count.
        const auto whip = database.define(QStringLiteral("Cat-o-nine-tails"));
        ASSERT_EQ(whip.size(), 1u);
        EXPECT_TRUE(whip[0].text.contains(QLatin1String("knotted cords")));
        const auto summer = database.define(QStringLiteral("ÉTÉ"));
        ASSERT_EQ(summer.size(), 1u);
        EXPECT_TRUE(summer[0].text.contains(QLatin1String("summer")));
        EXPECT_EQ(database.define(QStringLiteral("dog")).size(), 1u);

        EXPECT_TRUE(database.define(QStringLiteral("ca")).empty());
        EXPECT_TRUE(database.define(QStringLiteral("cats")).empty());
        EXPECT_TRUE(database.define(QStringLiteral("—")).empty());
    }

    // With the mark every character counts.
    DictdDatabase all = tinyDatabase(DictdDatabase::Text::Dictzip);
    all.entries.insert(all.entries.begin(), {"00-database-allchars", "00-database-allchars\n"});
    const QString folder = ledrintest::makeTempDir(QStringLiteral("allchars"));
    ASSERT_TRUE(all.write(folder));
    const RZDictdDatabase database(folder + QStringLiteral("/tiny.index"));
    EXPECT_TRUE(database.define(QStringLiteral("Cat-o-nine-tails")).empty());
    EXPECT_EQ(database.define(QStringLiteral("Cat-O'-Nine-Tails")).size(), 1u);
}

TEST(DictdDatabase, FolderListsIndexesWithTheirTextByName)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("folder"));
    for (const char *name : {"zeta", "alpha"}) {
        DictdDatabase database = tinyDatabase(DictdDatabase::Text::Dictzip);
        database.name = QLatin1String(name);
        database.entries.erase(database.entries.begin()); // no name of its own
        ASSERT_TRUE(database.write(folder));
    }
    // An index without its text is no database.
    ASSERT_TRUE(ledrintest::writeFile(folder + QStringLiteral("/lonely.index"), "cat\tA\tB\n"));
    const auto databases = RZDictdDatabase::databasesIn(folder);
    ASSERT_EQ(databases.size(), 2u);
    EXPECT_EQ(databases[0].name(), QStringLiteral("alpha"));
    EXPECT_EQ(databases[1].name(), QStringLiteral("zeta"));
    EXPECT_TRUE(RZDictdDatabase::databasesIn(folder + QStringLiteral("/missing")).empty());
    EXPECT_TRUE(RZDictdDatabase::databasesIn(QString()).empty());
}

TEST(DictdDatabase, DictzipRangesAcrossChunksAndDamagedFiles)
{
    QByteArray text;
    for (int i = 0; i < 40; ++i)
        text += "line " + QByteArray::number(i) + " of the text\n";
    DictdDatabase database;
    database.entries = {{"all", text}};
    const QString folder = ledrintest::makeTempDir(QStringLiteral("ranges"));
    ASSERT_TRUE(database.write(folder));
    const QString path = folder + QStringLiteral("/tiny.dict.dz");

    struct Range {
        qint64 offset;
        qint64 length;
    };
    for (const Range range : {Range{0, 10}, Range{60, 10}, Range{63, 130}, Range{128, 64}, Range{0, text.size()},
                              Range{text.size() - 5, 5}, Range{17, 0}}) {
        RZDictzipFile file(path);
        const auto read = file.read(range.offset, range.length);
        ASSERT_TRUE(read) << range.offset << "+" << range.length;
        EXPECT_EQ(*read, text.mid(range.offset, range.length)) << range.offset << "+" << range.length;
    }
    for (const Range range : {Range{text.size() - 5, 6}, Range{text.size() + 100, 1}, Range{-1, 4}, Range{0, -1},
                              Range{0, RZDictzipFile::longestRead + 1}}) {
        RZDictzipFile file(path);
        EXPECT_FALSE(file.read(range.offset, range.length)) << range.offset << "+" << range.length;
    }

    // Damaged files: what the header says is checked against the file.
    const QByteArray good = database.compressedText();
    const qsizetype firstSize = 10 + 2 + 4 + 6; // header, its extra field's length, "RA" and its length, version...
    struct Damage {
        const char *name;
        QByteArray bytes;
    };
    QByteArray hugeChunk = good;
    hugeChunk[firstSize] = char(0xFF), hugeChunk[firstSize + 1] = char(0x7F); // the first chunk 32 KiB long
    QByteArray noLength = good;
    noLength[10 + 2 + 4 + 2] = 0, noLength[10 + 2 + 4 + 3] = 0; // chunk length 0
    QByteArray scrambled = good;
    for (qsizetype i = good.size() / 2; i < good.size() / 2 + 8; ++i)
        scrambled[i] = char(~scrambled[i]);
    QByteArray longExtra = good;
    longExtra[10] = char(0xFF), longExtra[11] = char(0xFF);
    QByteArray reserved = good;
    reserved[3] = char(reserved[3] | 0x80);
    for (const Damage &damage : {Damage{"chunk past the end", hugeChunk}, Damage{"no chunk length", noLength},
                                 Damage{"extra field past the end", longExtra},
                                 Damage{"reserved flag", reserved}, Damage{"cut short", good.left(good.size() / 2)},
                                 Damage{"header only", good.left(12)}}) {
        ASSERT_TRUE(ledrintest::writeFile(path, damage.bytes));
        RZDictzipFile file(path);
        EXPECT_FALSE(file.read(0, text.size())) << damage.name;
    }
    // Deflate carries no check of its own: a scrambled chunk reads as
    // nothing or as what it inflates to, never past its bounds.
    ASSERT_TRUE(ledrintest::writeFile(path, scrambled));
    RZDictzipFile file(path);
    if (const auto read = file.read(0, text.size())) {
        EXPECT_EQ(read->size(), text.size());
    }

    // An index pointing past the text, or with numbers too long, gives nothing.
    ASSERT_TRUE(database.write(folder));
    ASSERT_TRUE(ledrintest::writeFile(folder + QStringLiteral("/tiny.index"),
                                      "all\t" + ledrintest::dictdNumber(text.size()) + "\tB\n"
                                      "all\tA\tAAAAAAAAAB\nall\tA\n" "all\t!!\tB\n"));
    EXPECT_TRUE(RZDictdDatabase(folder + QStringLiteral("/tiny.index")).define(QStringLiteral("all")).empty());
}

TEST(DictdDatabase, ReadsDebiansWordNet)
{
    // The database `make run` installs (dict-wn), read as the window does.
    const QString folder = QStringLiteral("/usr/share/dictd");
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/wn.index"))) << "dict-wn is needed";
    const RZDictdDatabase wordNet(folder + QStringLiteral("/wn.index"));
    EXPECT_EQ(wordNet.name(), QStringLiteral("WordNet (r) 3.0 (2006)"));
    const auto cat = wordNet.define(QStringLiteral("Cat"));
    ASSERT_EQ(cat.size(), 1u);
    EXPECT_TRUE(cat[0].text.startsWith(QLatin1String("cat\n    n 1: feline mammal usually having thick soft fur and no "
                                                     "ability to roar: domestic cats; wildcats [syn: cat, true cat]")))
        << cat[0].text.toStdString();
    // A word near the end of the text, and one WordNet keeps with a hyphen.
    EXPECT_FALSE(wordNet.define(QStringLiteral("zymurgy")).empty());
    EXPECT_FALSE(wordNet.define(QStringLiteral("cat-o'-nine-tails")).empty());
    EXPECT_TRUE(wordNet.define(QStringLiteral("xqzwv")).empty());
}

} // namespace
