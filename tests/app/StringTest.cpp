/*
 * Pins down the string helpers with tables of inputs and expected results, mostly at the edges:
 * empty strings, letter case, stray blanks and digits that do not fit. The helpers are plain
 * functions without shared state, so the cases do not depend on each other. Only the text
 * measuring needs a font, and its expectations are relative to that font's line height.
 */
#include "foundation/RZString.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QFont>
#include <QFontMetricsF>

#include <limits>

using namespace rzstring;

TEST(RZString, ReplacingIsLiteralAndEnds)
{
    // The search goes on behind the inserted text: the three a's of "banana" are each doubled
    // once, giving "baanaanaa".
    const struct {
        const char *s, *target, *replacement, *expected;
    } cases[] = {
        {"banana", "a", "aa", "baanaanaa"}, // replacement holds the target: no loop
        {"banana", "an", "", "ba"},
        {"banana", "A", "x", "banana"},     // case-sensitive
        {"a.b.c", ".", "\\", "a\\b\\c"},    // no pattern characters
        {"abc", "", "x", "abc"},            // empty target changes nothing
        {"", "a", "b", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stringByReplacing(QString::fromUtf8(c.s), QString::fromUtf8(c.target), QString::fromUtf8(c.replacement)),
                  QString::fromUtf8(c.expected)) << c.s << " " << c.target;
}

TEST(RZString, BoolValueOnlyForYesAndTrue)
{
    // The whole string has to match in any letter case; surrounding blanks are not trimmed and no
    // prefix or number is accepted.
    const struct {
        const char *s;
        bool expected;
    } cases[] = {
        {"YES", true}, {"Yes", true}, {"yes", true}, {"TRUE", true}, {"true", true}, {"tRuE", true},
        {"1", false}, {"y", false}, {"t", false}, {"on", false}, {" yes", false}, {"yes ", false},
        {"", false}, {"no", false}, {"false", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(boolValue(QString::fromUtf8(c.s)), c.expected) << '"' << c.s << '"';
}

TEST(RZString, LongValueFromHex)
{
    // Doubles as the answer for input that is not hexadecimal, so a caller cannot tell "12g" from
    // sixteen f's. An empty string counts as 0, not as an error.
    constexpr auto allOnes = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char *s;
        std::uint64_t expected;
    } cases[] = {
        {"ff", 255}, {"FF", 255}, {"", 0}, {"0", 0}, {"1a2B", 0x1a2b},
        {"0x10", allOnes},       // x is no digit
        {"12g", allOnes}, {" 1", allOnes}, {"-1", allOnes},
        {"ffffffffffffffff", allOnes},
        {"123456789abcdef01", 0x23456789abcdef01}, // no overflow test: high bits shift out
    };
    for (const auto &c : cases)
        EXPECT_EQ(longValueFromHex(QString::fromUtf8(c.s)), c.expected) << '"' << c.s << '"';
}

TEST(RZString, SmallPredicatesAndTrim)
{
    // A line feed counts as well as a carriage return, despite the name.
    EXPECT_TRUE(containsCR(QStringLiteral("\n")));
    EXPECT_TRUE(containsCR(QStringLiteral("a\rb")));
    EXPECT_FALSE(containsCR(QStringLiteral("a\tb")));
    EXPECT_FALSE(containsCR(QString()));

    EXPECT_TRUE(isEqualToStringIgnoreCase(QStringLiteral("Straße"), QStringLiteral("STRAßE")));
    EXPECT_FALSE(isEqualToStringIgnoreCase(QStringLiteral("abc"), QStringLiteral("abd")));

    EXPECT_EQ(trim(QStringLiteral(" \t\r\n a b \n")), QStringLiteral("a b"));
    // Zero is what a comparison returns for equal strings, here even for different ones.
    EXPECT_EQ(alwaysSame(QStringLiteral("a"), QStringLiteral("z")), 0);
}

TEST(RZString, SizeWithWidthWrapsWithinTheWidth)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 12);
    const qreal lineHeight = QFontMetricsF(font).height();
    const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog again and again");

    const QSizeF wide = sizeWithWidth(text, 10000, font);
    // Far wider than the text, so the height is that of a single line, give or take rounding.
    EXPECT_NEAR(wide.height(), lineHeight, 1.0);

    const QSizeF narrow = sizeWithWidth(text, 100, font);
    EXPECT_LE(narrow.width(), 100.0);
    // At width 100 the same text needs more than three lines.
    EXPECT_GT(narrow.height(), 3 * lineHeight);

    EXPECT_EQ(sizeWithWidth(QString(), 100, font).width(), 0.0);
}
