#include "app/KWLogging.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QFile>
#include <QRegularExpression>
#include <QTime>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

TEST(KWLogging, LineFormat)
{
    EXPECT_EQ(KWLogging::formatLine(QTime(9, 5, 3, 7), QStringLiteral("open"), 42, QStringLiteral("grün")),
              QStringLiteral("09:05:03.007 open:42 - grün\n"));
}

TEST(KWLogging, WritesOneUtf8LineToStandardError)
{
    const QString file = ledrintest::testRoot() + QStringLiteral("/stderr.txt");
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(qPrintable(file), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    KWLog(QStringLiteral("saved “Report.pdf”"));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} TestBody:\\d+ - saved “Report.pdf”\n$"))
                    .match(text).hasMatch()) << qPrintable(text);
}
