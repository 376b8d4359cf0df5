#include "ModelIOTestSupport.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFEarlyReading.h"
#include "model/RZPDFPage.h"
#include "support/EarlyReadingFixture.h"
#include "support/PdfFixtureBuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <chrono>

using ledrintest::HeldCopy;
using ledrintest::overwriteKeepingTime;
using ledrintest::paddedTo;
using ledrintest::pagesWithFiller;
using modeliotest::ModelIOTest;

namespace {

using EarlyReadingTest = ModelIOTest;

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
        // As many bytes with the time given back is another file too: its
        // head and tail tell it from the one read at launch.
        {"kept.pdf", true, false, 3, false},
        {"written.pdf", false, false, 3, false},
        {"handed.pdf", true, true, 3, false},
        {"long.pdf", true, false, 3, true},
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

// A long file cut short by another program while its launch read was under
// way, and no longer readable as it is now, left the document open on what
// had been read: it took edits, and refused every save (Save As to a new
// place too) and autosave, so the edits were lost at quit. The file is read
// again as it is now where it can be (repaired, it saves); otherwise the
// document closes, saying why, before anything is edited in it.
TEST_F(EarlyReadingTest, AFileCutShortWhileReadAtLaunchIsReadAgainOrClosed)
{
    const QByteArray two = pagesWithFiller(2, qsizetype(34) << 20);
    const struct {
        const char *name;
        qsizetype kept;  // bytes left of the file
        bool readAgain;
    } cases[] = {{"cut in its filler", two.size() / 2, true}, {"cut to its header", 16, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_alerts.clear();
        const QString file = write(QStringLiteral("cut.pdf"), two);
        HeldCopy held;
        RZPDFEarlyReading early(0, nullptr);
        ASSERT_TRUE(early.start(file, held.copier()));
        const QPointer<RZPDFDocument> document(open(file));
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 2);
        ASSERT_TRUE(QFile::resize(file, c.kept));
        held.release();
        const QDeadlineTimer deadline(std::chrono::minutes(2));
        while (document && document->reading().isSettlingReading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        early.finish();
        if (!c.readAgain) {
            EXPECT_FALSE(document) << "the document stayed open on what no save can write";
            ASSERT_EQ(m_alerts.size(), 1);
            EXPECT_TRUE(m_alerts.first().contains(QStringLiteral("“cut.pdf” was closed"))) << qPrintable(m_alerts.first());
            delete document.data();
            continue;
        }
        ASSERT_TRUE(document);
        std::unique_ptr<RZPDFDocument> owned(document.data());
        EXPECT_EQ(document->pageCount(), 2);
        EXPECT_FALSE(document->isDocumentEdited());
        const QString copy = path(QStringLiteral("copy.pdf"));
        platform::Error error;
        ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(copy), QStringLiteral("application/pdf"),
                                        platform::Document::SaveAsOperation, &error))
            << error.localizedFailureReason().toStdString();
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(read(copy)));
    }
}
