#include "platform/FileBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// Files on either side of the size read into large pages and of the size
// copied through a memory file, from their start and from a later position,
// into large or small pages, come back exactly as QIODevice::readAll reads
// them, and stay as read when the file is rewritten or cut short afterwards.
TEST(FileBytes, ReadsTheRestOfTheFileAsReadAllDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qsizetype large = qsizetype(2) << 20;
    for (qsizetype size : {qsizetype(0), qsizetype(100), large - 1, large, 5 * large + 123, 17 * large + 4097}) {
        // No period that a page or block size divides.
        QByteArray data(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            data[i] = char((i * 131 + i / 4099) & 0xff);
        const QString path = dir.filePath(QString::number(size));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(data), size);
        out.close();
        for (qint64 from : {qint64(0), qint64(7)}) {
            for (bool largePages : {true, false}) {
                if (from > size)
                    continue;
                SCOPED_TRACE(testing::Message() << size << " bytes from " << from << " large pages " << largePages);
                QFile in(path);
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                ASSERT_TRUE(in.seek(from));
                const QByteArray read = platform::readAllOfFile(in, largePages);
                EXPECT_EQ(read.size(), size - from);
                EXPECT_TRUE(read == data.mid(from));
                EXPECT_TRUE(in.atEnd());
                EXPECT_EQ(in.error(), QFileDevice::NoError);
                in.close();
                QFile change(path);
                ASSERT_TRUE(change.open(QIODevice::ReadWrite));
                ASSERT_EQ(change.write(QByteArray(size / 2, 'x')), size / 2);
                ASSERT_TRUE(change.resize(size / 2));
                change.close();
                EXPECT_TRUE(read == data.mid(from));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                ASSERT_EQ(out.write(data), size);
                out.close();
            }
        }
    }
}
