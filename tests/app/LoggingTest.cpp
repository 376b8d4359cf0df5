/*
 * Checks the layout of a log line and that logging writes exactly one such line, in UTF-8, to
 * standard error.
 */
#include "foundation/KWLogging.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"

#include <QRegularExpression>
#include <QTime>

TEST(KWLogging, LineFormat)
{
    EXPECT_EQ(KWLogging::formatLine(QTime(9, 5, 3, 7), QStringLiteral("open"), 42, QStringLiteral("grün")),
              QStringLiteral("09:05:03.007 open:42 - grün\n"));
}

TEST(KWLogging, WritesOneUtf8LineToStandardError)
{
    apptest::StderrCapture capture;
    KWLog(QStringLiteral("saved “Report.pdf”"));
    const QString text = capture.text();
    // TestBody is the method GoogleTest generates for a test, so it is the caller's function name
    // here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} TestBody:\\d+ - saved “Report.pdf”\n$"))
                    .match(text).hasMatch()) << qPrintable(text);
}
