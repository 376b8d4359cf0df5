#include "platform/FileBytes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>

namespace {
// The name /proc/self/maps gives the mapping holding `at` ("" for memory of
// no file); "?" when none holds it.
QByteArray mappingNameOf(const char *at)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return "?";
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    const QByteArray all = maps.readAll();
    for (const QByteArray &untrimmed : all.split('\n')) {
        const QByteArray line = untrimmed.trimmed();
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() == 2 && range[0].toULongLong(nullptr, 16) <= address
            && address < range[1].toULongLong(nullptr, 16))
            return fields.size() > 5 ? line.mid(line.indexOf(fields[5])) : QByteArray();
    }
    return "?";
}

QByteArray patterned(qsizetype size)
{
    // No period that a page or block size divides.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 4099) & 0xff);
    return data;
}

// Points the user's cache folder elsewhere for as long as it lives (the
// test mode's own folder ignores the variable).
class CacheFolder
{
public:
    explicit CacheFolder(const QByteArray &path)
        : m_before(qgetenv("XDG_CACHE_HOME")), m_was(qEnvironmentVariableIsSet("XDG_CACHE_HOME")),
          m_testMode(QStandardPaths::isTestModeEnabled())
    {
        qputenv("XDG_CACHE_HOME", path);
        QStandardPaths::setTestModeEnabled(false);
    }
    ~CacheFolder()
    {
        QStandardPaths::setTestModeEnabled(m_testMode);
        if (m_was)
            qputenv("XDG_CACHE_HOME", m_before);
        else
            qunsetenv("XDG_CACHE_HOME");
    }

private:
    QByteArray m_before;
    bool m_was;
    bool m_testMode;
};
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
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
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
        const CacheFolder folder(QFile::encodeName(c.diskUsable ? cache : blocker.fileName() + QStringLiteral("/cache")));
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
        const QByteArray name = mappingNameOf(read.constData() + c.size / 2);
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
