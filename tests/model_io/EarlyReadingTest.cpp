#include "ModelIOTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFEarlyReading.h"
#include "model/RZPDFPage.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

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

// `count` pages and an object no page uses of `filler` bytes: past about
// 33 MB the engine opens a file while its copy is made.
QByteArray pagesWithFiller(int count, qsizetype filler)
{
    ledrintest::RawPdfBuilder builder = ledrintest::RawPdfBuilder::withPages(count, nullptr);
    builder.add("(" + QByteArray(filler, 'x') + ")");
    return builder.data();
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

// The launch's copy of a file, held until the test lets it go (or the test
// ends: a failed one never leaves the copying thread waiting).
class HeldCopy {
public:
    ~HeldCopy() { release(); }
    RZPDFEarlyReading::Copier copier() const
    {
        return [state = m_state](int handle) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                // Only a guard against a hang.
                state->released.wait_for(lock, std::chrono::minutes(2), [&] { return state->free; });
            }
            QFile file;
            if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                return QByteArray();
            QByteArray bytes = file.readAll();
            const std::lock_guard<std::mutex> lock(state->mutex);
            state->copied = true;
            return bytes;
        };
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->free = true;
        m_state->released.notify_all();
    }
    bool copied() const
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->copied;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        bool copied = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Lets the events run until the document's reading is settled (the
// deadline is only a guard against a hang).
void waitForSettle(RZPDFDocument &document)
{
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    while (document.reading().isSettlingReading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

TEST_F(EarlyReadingTest, TheOpenTakesTheLaunchReadOnlyForTheFileAsItWasRead)
{
    const struct {
        const char *name;
        bool keepTime;   // the file written over in place, its time given back
        bool handedOver; // in the folder other programs hand files over in
        int pages;       // 2: the launch read was taken, 3: the file read again
        bool longFile;   // opened while copied
    } cases[] = {
        {"kept.pdf", true, false, 2, false},
        {"written.pdf", false, false, 3, false},
        {"handed.pdf", true, true, 2, false},
        {"long.pdf", true, false, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype filler = qsizetype(34) << 20;
        const QByteArray two = c.longFile ? pagesWithFiller(2, filler) : modeliotest::pagesPdf(2);
        const QByteArray three = c.longFile ? pagesWithFiller(3, filler) : modeliotest::pagesPdf(3);
        const qsizetype size = std::max(two.size(), three.size()) + 16;
        RZPDFDocumentReading::setHandedOverFolders(c.handedOver ? QStringList{m_folder} : QStringList{});
        const QString file = write(QString::fromLatin1(c.name), paddedTo(two, size));
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(file));
        early.finish();
        if (c.keepTime)
            overwriteKeepingTime(file, paddedTo(three, size));
        else
            write(QString::fromLatin1(c.name), three);
        std::unique_ptr<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), c.pages);
        EXPECT_EQ(document->fileUrl().isEmpty(), c.handedOver);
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

// A long file's document is handed over before its copy is in, and usable;
// written over in place meanwhile (its time given back, so only its change
// time tells), it is read again once the copy is in, as the file is now,
// with nothing to save. Before that, the first input event waits for it.
TEST_F(EarlyReadingTest, ALongFileIsHandedOverBeforeItsCopyAndReadAgainWhenItChanged)
{
    const qsizetype filler = qsizetype(34) << 20;
    const QByteArray two = pagesWithFiller(2, filler), three = pagesWithFiller(3, filler);
    const qsizetype size = std::max(two.size(), three.size()) + 16;
    enum class Case { Unchanged, Changed, ChangedThenInput };
    for (const Case c : {Case::Unchanged, Case::Changed, Case::ChangedThenInput}) {
        SCOPED_TRACE(int(c));
        const QString file = write(QStringLiteral("held.pdf"), paddedTo(two, size));
        HeldCopy held;
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(file, held.copier()));
        platform::Error error;
        std::unique_ptr<RZPDFDocument> document(open(file, QStringLiteral("application/pdf"), &error));
        ASSERT_TRUE(document) << error.localizedFailureReason().toStdString();
        EXPECT_FALSE(held.copied());
        EXPECT_TRUE(document->reading().isSettlingReading());
        ASSERT_EQ(document->pageCount(), 2);
        EXPECT_FALSE(document->pageAtIndex(0)->bounds().isEmpty());
        const RZPDFDocument::EnginePtr engine = document->pdfDocument();
        if (c != Case::Unchanged)
            overwriteKeepingTime(file, paddedTo(three, size));
        held.release();
        if (c == Case::ChangedThenInput) {
            // No event loop runs before the key press: the guard settles.
            QObject target;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(&target, &press);
            EXPECT_FALSE(document->reading().isSettlingReading());
        } else {
            waitForSettle(*document);
        }
        EXPECT_TRUE(held.copied());
        EXPECT_EQ(document->pageCount(), c == Case::Unchanged ? 2 : 3);
        EXPECT_EQ(document->pdfDocument() == engine, c == Case::Unchanged);
        EXPECT_FALSE(document->isDocumentEdited());
        early.finish();
    }
}
