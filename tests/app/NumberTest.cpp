/*
 * Checks how numbers are turned into text: byte counts for people, which follow the default
 * locale, and operands for PDF content, which must not. Sizes use steps of 1000 and at most three
 * decimals. The fixture sets the default locale before each test, and single tests switch it to
 * German to show the difference.
 */
#include "foundation/RZNumber.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QLocale>

#include <limits>

// The default locale belongs to the whole process. The C locale fixes the decimal point for the
// expected strings, and the system locale is put back afterwards.
class RZNumberTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(RZNumberTest, HumanReadableBase10)
{
    // The unit is chosen before rounding: 999999999 is below 1000000000, so it is shown in MB,
    // where 999.999999 rounds to 1000.
    const struct {
        std::uint64_t bytes;
        const char *expected;
    } cases[] = {
        {0, "Zero KB"},
        {1, "1 B"},
        {999, "999 B"},
        {1000, "1 KB"},
        {1536, "1.536 KB"},
        {999999, "999.999 KB"},
        {1000000, "1 MB"},
        {2500000, "2.5 MB"},
        {1234567, "1.235 MB"},                 // at most three decimals
        {999999999, "1000 MB"},                // rounds up past the unit
        {1000000000000000000ULL, "1 EB"},
        {std::numeric_limits<std::uint64_t>::max(), "18.447 EB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rznumber::humanReadableBase10(c.bytes), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST_F(RZNumberTest, HumanReadableBase10UsesTheLocaleDecimalPoint)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(rznumber::humanReadableBase10(1536), QStringLiteral("1,536 KB"));
    EXPECT_EQ(rznumber::humanReadableBase10(1000000), QStringLiteral("1 MB"));
}

TEST_F(RZNumberTest, ValueTransformerTakesNumbersOnly)
{
    // The fraction of a byte is dropped, not rounded: 1536.9 gives 1.536 KB, where 1537 would give
    // 1.537 KB. Text that looks like a number and an invalid value both give an empty string.
    const struct {
        QVariant value;
        const char *expected;
    } cases[] = {
        {QVariant(1536), "1.536 KB"},
        {QVariant(qulonglong(2500000)), "2.5 MB"},
        {QVariant(1536.9), "1.536 KB"},
        {QVariant(0.0), "Zero KB"},
        {QVariant(QStringLiteral("1536")), ""},
        {QVariant(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rznumber::humanReadableSizeValueTransformer(c.value), QString::fromUtf8(c.expected))
            << qPrintable(c.value.toString());
}

TEST_F(RZNumberTest, PdfOperandIsPlainFixedPointInAnyLocale)
{
    // Content streams are read by the engine, not by people: a locale's
    // decimal comma would break the page.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Four decimals at most, with trailing zeros dropped: 595.27557 becomes 595.2756 and 0.00001
    // becomes 0. A million is written out because PDF numbers have no exponent form.
    const struct {
        double value;
        const char *expected;
    } cases[] = {
        {612, "612"}, {100, "100"}, {1e6, "1000000"}, {595.2755737304688, "595.2756"},
        {-10.5, "-10.5"}, {0, "0"}, {0.00001, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rznumber::pdfOperand(c.value), QByteArray(c.expected)) << c.value;
}
