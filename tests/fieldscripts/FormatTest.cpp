// The number and date formatting scripts get from "util".
#include <gtest/gtest.h>

#include "forms/RZPDFJavaScriptFormat.h"

#include <QTimeZone>

namespace {

// One call and its result. Arguments are strings even for the number conversions, so printf has to
// parse them, and "abc" for %d is a valid row.
struct PrintfCase {
    const char *format;
    QStringList arguments;
    const char *expected;
};

// The digit after the comma flag picks the separators, as the rows show: 0 groups with commas and
// has a decimal point, 1 has a point and no groups, 2 groups with points and has a decimal comma,
// 3 has a comma and no groups. So 1234.5 becomes 1,234.50 with ",0.2" but 1234,5 with ",3.1".
TEST(JavaScriptFormat, PrintfPairsConversionsWithArgumentsAndFormatsNumbers)
{
    const PrintfCase cases[] = {
        {"%,0.2f", {"1234.5"}, "1,234.50"},
        {"%.2f", {"2.125"}, "2.13"},       // half up
        {"%.0f", {"0.5"}, "1"},
        {"%.1f", {"9.96"}, "10.0"},        // the carry reaches the whole part
        {"%d", {"7.9"}, "7"},              // toward zero
        {"%d", {"-7.9"}, "-7"},
        {"%f", {"1"}, "1.000000"},
        {"%d and %d", {"1"}, "1 and %d"},  // no argument: left as it is
        {"%s", {"1", "2"}, "1"},           // extra arguments ignored
        {"100%% sure", {}, "100%% sure"},
        {"%+5d", {"42"}, "  +42"},
        {"% d", {"42"}, " 42"},
        {"%05d", {"42"}, "00042"},
        {"%,1.1f", {"1234.56"}, "1234.6"},
        {"%,2.2f", {"1234567.891"}, "1.234.567,89"},
        {"%,3.1f", {"1234.5"}, "1234,5"},
        {"%#d", {"3"}, "3."},
        {"%d", {"abc"}, "%d"},             // not a number: left as it is
        {"%s is %.1f%%", {"x", "99.95"}, "x is 100.0%%"},
        {"%,0d", {"-1234567"}, "-1,234,567"},
    };
    // All rows share one expectation, so the format and its arguments are printed to tell which
    // row failed.
    for (const PrintfCase &c : cases)
        EXPECT_EQ(RZPDFJavaScriptFormat::printf(QString::fromLatin1(c.format), c.arguments), QString::fromLatin1(c.expected))
            << c.format << " " << c.arguments.join(QLatin1Char(',')).toStdString();
}

TEST(JavaScriptFormat, DatesUseTheScriptPatternLettersInUtc)
{
    // An afternoon time tells the 24-hour HH (13) from the 12-hour hh (01). Case matters in the
    // pattern: mm is the month, MM the minutes.
    const QDateTime date(QDate(2024, 1, 31), QTime(13, 45, 7), QTimeZone::utc());
    EXPECT_EQ(RZPDFJavaScriptFormat::printd(QStringLiteral("mm/dd/yyyy HH:MM"), date), QStringLiteral("01/31/2024 13:45"));
    EXPECT_EQ(RZPDFJavaScriptFormat::printd(QStringLiteral("dddd"), date), QStringLiteral("Wednesday"));
    EXPECT_EQ(RZPDFJavaScriptFormat::printd(QStringLiteral("ddd d mmm"), date), QStringLiteral("Wed 31 Jan"));
    EXPECT_EQ(RZPDFJavaScriptFormat::printd(QStringLiteral("hh:MM:ss tt"), date), QStringLiteral("01:45:07 PM"));
    // A date in another zone is written as the same moment in UTC.
    EXPECT_EQ(RZPDFJavaScriptFormat::printd(QStringLiteral("HH:MM"), date.toOffsetFromUtc(3600)), QStringLiteral("13:45"));

    // Reading is the reverse of printd and also yields UTC. Text that does not fit the pattern
    // gives an invalid date, and so does 30 February: it is not carried over into March.
    const QDateTime read = RZPDFJavaScriptFormat::scand(QStringLiteral("yyyy-mm-dd HH:MM"), QStringLiteral("2024-01-31 13:45"));
    EXPECT_EQ(read, QDateTime(QDate(2024, 1, 31), QTime(13, 45), QTimeZone::utc()));
    EXPECT_FALSE(RZPDFJavaScriptFormat::scand(QStringLiteral("yyyy-mm-dd"), QStringLiteral("next week")).isValid());
    EXPECT_FALSE(RZPDFJavaScriptFormat::scand(QStringLiteral("yyyy-mm-dd"), QStringLiteral("2024-02-30")).isValid());
}

} // namespace
