// Reading the rest of a file into one buffer, small files and large ones
// (which take the huge-page path) alike.
#include "platform/WholeFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WholeFile, ReadsTheRestOfTheFileExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        qsizetype size;
        qint64 from;
    };
    // Covers an empty file, a small one from its start and from inside, and 9 MiB (9 << 20) whole.
    // The last has an uneven length and starts one byte past 4096.
    for (const Case c : {Case{0, 0}, Case{1000, 0}, Case{1000, 10}, Case{9 << 20, 0}, Case{(9 << 20) + 5, 4097}}) {
        SCOPED_TRACE(testing::Message() << c.size << " from " << c.from);
        QByteArray bytes(c.size, Qt::Uninitialized);
        // Neighbouring bytes differ (0, 221, 187 and so on), so a read shifted by one byte does
        // not match.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) >> 3);
        const QString path = dir.filePath(QStringLiteral("f"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(bytes), bytes.size());
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(in.seek(c.from));
        const QByteArray read = platform::readWholeFile(in);
        EXPECT_EQ(in.error(), QFileDevice::NoError);
        // Compared inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(read == bytes.mid(c.from));
        EXPECT_TRUE(in.atEnd());
    }
}
