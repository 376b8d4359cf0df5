// Whole files written: a failure part-way names its cause.
#include "platform/FileWriting.h"

#include <gtest/gtest.h>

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
