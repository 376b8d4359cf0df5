// Whole files written: a failure part-way names its cause, and only a
// regular file is written over.
#include "platform/FileKind.h"
#include "platform/FileWriting.h"

#include "support/NonFilePaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using platform::FileWriting;

// A disk that fills up part way was reported as "Unknown error": the reason
// is the system's own.
TEST(FileWriting, AFullDiskIsNamed)
{
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full here";
    QString why;
    EXPECT_FALSE(FileWriting::writeAll(full, QByteArray(64 * 1024, 'x'), &why));
    ::close(full);
    EXPECT_EQ(why.toStdString(), std::string(std::strerror(ENOSPC)));
}

TEST(FileWriting, OnlyARegularFileIsReplaced)
{
    ledrintest::forEachNonFilePath(QStringLiteral("written"), QStringLiteral(".pdf"),
                                   [](const ledrintest::NonFilePath &special) {
                                       const platform::FileKind::Kind kind = platform::FileKind::of(special.path);
                                       QString why;
                                       EXPECT_FALSE(FileWriting::replaceFile(special.path, {"new"}, &why));
                                       EXPECT_TRUE(why.contains(QLatin1String(special.named))) << why.toStdString();
                                       EXPECT_EQ(platform::FileKind::of(special.path), kind);
                                   });
    const QString file = ledrintest::makeTempDir(QStringLiteral("written")) + QStringLiteral("/file.pdf");
    ASSERT_TRUE(ledrintest::writeFile(file, "old"));
    ASSERT_TRUE(FileWriting::replaceFile(file, {"new ", "parts"}));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("new parts"));
}
