#include "ModelIOTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFEarlyReading.h"
#include "support/PdfFixtureBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

using modeliotest::ModelIOTest;

namespace {

using EarlyReadingTest = ModelIOTest;

// `data` grown to `size` bytes by a comment after the end of the file.
QByteArray paddedTo(QByteArray data, qsizetype size)
{
    data += '%';
    data += QByteArray(std::max<qsizetype>(0, size - data.size() - 1), ' ');
    data += '\n';
    return data;
}

// Writes over the file in place and gives it back its modification time:
// to the early read the file is as it read it.
void overwriteKeepingTime(const QString &path, const QByteArray &data)
{
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(data), data.size());
    file.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

TEST_F(EarlyReadingTest, TheOpenTakesTheLaunchReadOnlyForTheFileAsItWasRead)
{
    const QByteArray two = modeliotest::pagesPdf(2);
    const QByteArray three = modeliotest::pagesPdf(3);
    const qsizetype size = std::max(two.size(), three.size()) + 16;

    // Unchanged since the launch read: its engine is the one opened.
    const QString kept = write(QStringLiteral("kept.pdf"), paddedTo(two, size));
    {
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(kept));
        early.finish();
        overwriteKeepingTime(kept, paddedTo(three, size));
        std::unique_ptr<RZPDFDocument> document(open(kept));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_EQ(document->fileUrl(), QUrl::fromLocalFile(kept));
    }

    // Written after the launch read: the file is read again.
    const QString written = write(QStringLiteral("written.pdf"), two);
    {
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(written));
        early.finish();
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(three), three.size());
        file.close();
        std::unique_ptr<RZPDFDocument> document(open(written));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), 3);
    }

    // Handed over by another program: the launch read opens it untitled.
    RZPDFDocumentReading::setHandedOverFolders({m_folder});
    const QString handed = write(QStringLiteral("handed.pdf"), paddedTo(two, size));
    {
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(handed));
        early.finish();
        overwriteKeepingTime(handed, paddedTo(three, size));
        std::unique_ptr<RZPDFDocument> document(open(handed));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_TRUE(document->fileUrl().isEmpty());
    }
}

TEST_F(EarlyReadingTest, OnlyPDFsAreReadAndWhatNoOpenTakesIsLetGo)
{
    RZPDFEarlyReading early(0, nullptr);
    EXPECT_FALSE(early.start(write(QStringLiteral("notes.txt"), "plain text, no PDF here\n")));
    EXPECT_FALSE(early.start(path(QStringLiteral("missing.pdf"))));

    const QString first = write(QStringLiteral("first.pdf"), modeliotest::pagesPdf(1));
    const QString other = write(QStringLiteral("other.pdf"), modeliotest::pagesPdf(2));
    ASSERT_TRUE(early.start(first));
    // The launch opened another file; the early read is held no longer
    // than this turn of the event loop.
    std::unique_ptr<RZPDFDocument> document(open(other));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(RZPDFEarlyReading::take(first));
}

TEST_F(EarlyReadingTest, ALockedFileReadAtLaunchStillAsksForItsPassword)
{
    const QString locked = write(QStringLiteral("locked.pdf"),
                                 ledrintest::PdfFixtureBuilder::encryptWithQpdf(
                                     modeliotest::pagesPdf(2), QStringLiteral("user"), QStringLiteral("owner"), 256));
    RZPDFEarlyReading early(0, nullptr);
    ASSERT_TRUE(early.start(locked));
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(QStringLiteral("user")); });
    std::unique_ptr<RZPDFDocument> document(open(locked));
    RZPDFDocumentReading::setScriptedPasswordSource([] { return std::optional<QString>(); });
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_FALSE(document->pdfDocument()->isLocked());
}
