// Page numbers as text: every format, and values whose text would be huge.
#include "model/RZPageNumberingFormatter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One row holds the three arguments of the formatter, the number to write and the expected text. A
// default QString() as the text stands for an empty answer, which the loop still requires to be
// non-null.
struct Case {
    int format;
    QString prefix;
    quint64 digits;
    quint64 n;
    QString text;
};

} // namespace

TEST(PageNumberingFormatter, FormatsEveryCodeAsTheTableSays)
{
    const quint64 huge = std::numeric_limits<quint64>::max();
    // Letters repeat instead of counting in base 26: 28 is one alphabet plus two, so the second
    // letter appears twice, and 53 gives three times the first. Roman numerals have no sign above
    // M, so 9999 opens with nine of them and 10000 gives empty text. In format 5 the digit count
    // is a minimum width: 42 at 6 becomes 000042, while 123456 at 3 keeps all its digits.
    const Case cases[] = {
        {0, {}, 6, 0, QStringLiteral("0")},
        {0, {}, 6, huge, QStringLiteral("18446744073709551615")},
        {1, {}, 6, 1, QStringLiteral("a")},
        {1, {}, 6, 26, QStringLiteral("z")},
        {1, {}, 6, 27, QStringLiteral("aa")},
        {1, {}, 6, 28, QStringLiteral("bb")},
        {1, {}, 6, 52, QStringLiteral("zz")},
        {1, {}, 6, 53, QStringLiteral("aaa")},
        {2, {}, 6, 1, QStringLiteral("A")},
        {2, {}, 6, 52, QStringLiteral("ZZ")},
        {2, {}, 6, 53, QStringLiteral("AAA")},
        {3, {}, 6, 0, QString()},
        {3, {}, 6, 4, QStringLiteral("iv")},
        {3, {}, 6, 1994, QStringLiteral("mcmxciv")},
        {3, {}, 6, 4999, QStringLiteral("mmmmcmxcix")},
        {3, {}, 6, 9999, QStringLiteral("mmmmmmmmmcmxcix")},
        {3, {}, 6, 10000, QString()},
        {4, {}, 6, 9999, QStringLiteral("MMMMMMMMMCMXCIX")},
        {4, {}, 6, 40, QStringLiteral("XL")},
        {5, QStringLiteral("ABC"), 6, 42, QStringLiteral("ABC000042")},
        {5, {}, 6, 7, QStringLiteral("000007")},
        {5, QStringLiteral("X-"), 0, 42, QStringLiteral("X-42")},
        {5, {}, 3, 123456, QStringLiteral("123456")},
        // Numbers past 32 bits are written whole.
        {5, {}, 6, 4294967296ULL, QStringLiteral("4294967296")},
    };
    for (const Case &c : cases) {
        const auto formatter = RZPageNumberingFormatter::formatterWithFormat(c.format, c.prefix, c.digits);
        const QString text = formatter.stringForUnsignedInteger(c.n);
        // QString treats null and empty as equal, so this comparison cannot tell them apart; the
        // isNull check after it does.
        EXPECT_EQ(text, c.text.isNull() ? QStringLiteral("") : c.text)
            << "format " << c.format << " n " << c.n << " prefix " << c.prefix.toStdString();
        EXPECT_FALSE(text.isNull()) << "format " << c.format << " n " << c.n;
    }
}

TEST(PageNumberingFormatter, OtherFormatsGiveNoTextAndTheDefaultIsDecimal)
{
    // An unknown format answers with a null string, which keeps it distinct from a known format
    // given a number it cannot write, where the answer is empty but not null.
    for (int format : {-1, 6, 9, 1000})
        EXPECT_TRUE(RZPageNumberingFormatter(format, {}, 6).stringForUnsignedInteger(3).isNull()) << format;
    const RZPageNumberingFormatter plain;
    EXPECT_EQ(plain.format(), 0);
    EXPECT_EQ(plain.prefix(), QString());
    EXPECT_EQ(plain.digits(), 6u);
    EXPECT_EQ(plain.stringForUnsignedInteger(12), QStringLiteral("12"));
}

// Letters for 0 and for huge values, and a script's huge digit count, are
// refused with a bounded text instead of looping or exhausting memory.
TEST(PageNumberingFormatter, HugeValuesAreRefusedNotLooped)
{
    const quint64 huge = std::numeric_limits<quint64>::max();
    for (int format : {1, 2}) {
        const RZPageNumberingFormatter letters(format, {}, 6);
        EXPECT_EQ(letters.stringForUnsignedInteger(0), QStringLiteral(""));
        EXPECT_EQ(letters.stringForUnsignedInteger(huge), QStringLiteral(""));
        // The limit is 1000 letters: 26000 is the last letter a thousand times, and 26001 would
        // need 1001 letters, so it gives empty text.
        EXPECT_EQ(letters.stringForUnsignedInteger(26 * 1000 + 1), QStringLiteral(""));
        EXPECT_EQ(letters.stringForUnsignedInteger(26 * 1000).size(), 1000);
    }
    const RZPageNumberingFormatter bates(5, QStringLiteral("B"), huge);
    // The requested width is cut to 32 digits, here 31 zeros and the 7, with the prefix not
    // counted.
    EXPECT_EQ(bates.stringForUnsignedInteger(7), QStringLiteral("B") + QString(31, QLatin1Char('0')) + QStringLiteral("7"));
    EXPECT_EQ(RZPageNumberingFormatter(3, {}, 6).stringForUnsignedInteger(huge), QStringLiteral(""));
}
