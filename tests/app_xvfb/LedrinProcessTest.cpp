// The application as a person starts it: real processes on a real X server,
// with the private runtime and settings folders of this test program.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ledrinpro");
}

QString socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/ledrinpro.instance");
}

struct Finished {
    int exitCode;
    QString errors;
};

Finished runToEnd(const QStringList &arguments)
{
    QProcess p;
    p.start(program(), arguments);
    EXPECT_TRUE(p.waitForFinished(ledrintest::hangBoundMs));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(LedrinProcess, LaterStartsHandTheirFilesToTheRunningInstance)
{
    ASSERT_TRUE(QFileInfo(program()).isExecutable()) << qPrintable(program());
    const QString file = ledrintest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/other.pdf");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n%%EOF\n");
    }

    // Started alone it stays up (showing the Open panel) and listens.
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program(), {});
    ASSERT_TRUE(first.waitForStarted(ledrintest::hangBoundMs));
    ASSERT_TRUE(ledrintest::waitUntil([] { return QFileInfo::exists(socketPath()); }));

    const Finished handed = runToEnd({file});
    EXPECT_EQ(handed.exitCode, 0) << qPrintable(handed.errors);

    const Finished plain = runToEnd({});
    EXPECT_EQ(plain.exitCode, 0) << qPrintable(plain.errors);

    const Finished missing = runToEnd({file + QStringLiteral(".missing")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("no such file"))) << qPrintable(missing.errors);

    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(ledrintest::hangBoundMs);
}
