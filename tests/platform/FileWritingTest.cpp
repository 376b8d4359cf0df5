// Whole files written: a failure part-way names its cause, and only a
// regular file is written over.
#include "platform/FileKind.h"
#include "platform/FileWriting.h"

#include "support/NonFilePaths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using platform::FileWriting;

namespace {
// The descriptor whose writes the system takes only a few bytes of.
std::atomic<int> takenInPieces{-1};
constexpr size_t PieceBytes = 7;
} // namespace

// Every write of this test program comes here and goes on to the system,
// but one to the descriptor a test names takes only a few bytes at a time,
// as a write may when a signal comes or a disk fills up.
extern "C" ssize_t write(int fd, const void *data, size_t size)
{
    if (fd == takenInPieces.load() && size > PieceBytes)
        size = PieceBytes;
    return ::syscall(SYS_write, fd, data, size);
}

// A write the system took only part of went on from the start of the data
// instead of where it stopped, so the file held its beginning many times.
TEST(FileWriting, AWriteTakenInPiecesGoesOnWhereItStopped)
{
    const QString path = ledrintest::makeTempDir(QStringLiteral("pieces")) + QStringLiteral("/file.pdf");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    QByteArray data;
    for (int line = 0; line < 100; ++line)
        data += "line " + QByteArray::number(line) + "\n";
    takenInPieces = fd;
    QString why;
    const bool written = FileWriting::writeAll(fd, data, &why);
    takenInPieces = -1;
    ::close(fd);
    ASSERT_TRUE(written) << why.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), data);
}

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
