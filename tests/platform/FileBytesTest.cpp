#include "platform/FileBytes.h"
#include "support/CacheFolder.h"
#include "support/ProcessMemory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {
QByteArray patterned(qsizetype size)
{
    // No period that a page or block size divides.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4099) & 0xff);
    return data;
}

// A cache folder in `dir` that cannot be made: a file stands where its
// parent would be.
QString unmakeableFolder(const QTemporaryDir &dir)
{
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    if (!blocker.open(QIODevice::WriteOnly))
        return {};
    return blocker.fileName() + QStringLiteral("/cache");
}
} // namespace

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
        const QByteArray data = patterned(size);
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

// A long file is held in a copy on disk in the cache folder, or, where that
// folder cannot be made, in a memory file (above 32 MB) or the buffer's own
// pages: the bytes are right either way, also once the file on disk is cut
// short, and letting the read pages go keeps them (a page written since,
// the copy's only record of that write, included).
TEST(FileBytes, HoldsALongFileOnDiskOrElseInMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unusable = unmakeableFolder(dir);
    ASSERT_FALSE(unusable.isEmpty());
    const QString cache = dir.filePath(QStringLiteral("cache"));
    const qsizetype mb = qsizetype(1) << 20;
    struct Case {
        qsizetype size;
        bool diskUsable;
        QByteArray heldIn; // the start of the mapping's name; empty: no file's
    };
    const QByteArray onDisk = QFile::encodeName(cache) + "/";
    for (const Case &c : {Case{3 * mb + 5, true, onDisk}, Case{40 * mb + 7, true, onDisk},
                          Case{3 * mb + 5, false, ""}, Case{40 * mb + 7, false, "/memfd:"}}) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, cache folder usable " << c.diskUsable);
        const ledrintest::CacheFolder folder(QFile::encodeName(c.diskUsable ? cache : unusable));
        const QByteArray data = patterned(c.size);
        const QString path = dir.filePath(QStringLiteral("file"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(data), c.size);
        out.close();
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray read = platform::readAllOfFile(in);
        in.close();
        ASSERT_TRUE(read == data);
        const QByteArray name = ledrintest::mappingNameOf(read.constData() + c.size / 2);
        // Memory of no file: anonymous or the heap's.
        EXPECT_TRUE(c.heldIn.isEmpty() ? !name.startsWith('/') : name.startsWith(c.heldIn)) << name.constData();
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_EQ(out.write(QByteArray(c.size / 4, 'x')), c.size / 4);
        ASSERT_TRUE(out.resize(c.size / 3));
        out.close();
        // Written in place (the only holder): a page of the copy made ours.
        read.data()[c.size / 2] = char(~data[c.size / 2]);
        platform::letReadPagesGo(read);
        EXPECT_EQ(read[c.size / 2], char(~data[c.size / 2]));
        read.data()[c.size / 2] = data[c.size / 2];
        EXPECT_TRUE(read == data);
    }
}

// A sparse file (a few kilobytes of data around a hole of hundreds of
// megabytes, or before one it ends in) was copied whole, its hole written
// out as zeros on disk or in memory. Its copy, on disk or in a memory file,
// holds its data only, and reads as the file does.
TEST(FileBytes, ASparseFilesCopyHoldsOnlyItsData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString unusable = unmakeableFolder(dir);
    ASSERT_FALSE(unusable.isEmpty());
    const qsizetype size = qsizetype(256) << 20;
    const QByteArray head = "%PDF-1.7\n" + patterned(5000);
    const struct {
        const char *name;
        QByteArray tail; // written at the file's end; none: the file ends in its hole
    } cases[] = {{"data around a hole", patterned(3000) + "\n%%EOF\n"}, {"ending in a hole", {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(ledrintest::writeSparseFile(path, head, c.tail, size));
        for (const bool diskUsable : {true, false}) {
            SCOPED_TRACE(diskUsable ? "on disk" : "in memory");
            const ledrintest::CacheFolder folder(
                QFile::encodeName(diskUsable ? dir.filePath(QStringLiteral("cache")) : unusable));
            QFile in(path);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            const qint64 before = ledrintest::bytesWritten();
            ASSERT_GE(before, 0) << "the system tells no written bytes";
            const QByteArray read = platform::readAllOfFile(in);
            EXPECT_LT(ledrintest::bytesWritten() - before, qint64(1) << 20);
            ASSERT_EQ(read.size(), size);
            EXPECT_TRUE(read.startsWith(head));
            EXPECT_TRUE(read.endsWith(c.tail));
            EXPECT_EQ(read.mid(size / 2, 1 << 16), QByteArray(1 << 16, '\0'));
            if (c.tail.isEmpty()) {
                EXPECT_EQ(read.right(1 << 16), QByteArray(1 << 16, '\0'));
            }
        }
    }
}
