// Recognising the text of several files at once, as a user does it: File ▸
// Recognize Text in Files… opens the batch window, the files are dropped on
// its list, Perform OCR recognises them with the recognition helper, the
// locked one after its password was typed; other programs read the files.
#include <gtest/gtest.h>

#include "ScanFixture.h"

#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "ocr/OCRStatus.h"
#include "ocr/RZPDFBatchOCRWindowController.h"
#include "platformwindow/Sheet.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "support/TestSupport.h"
#include "window/WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

namespace {

using Batch = RZPDFBatchOCRWindowController;

// A file that can't be opened gives an empty array, just as an empty file does.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file opened with its password, written without it.
QByteArray decrypted(const QString &path, const QString &password)
{
    // The plain copy lies beside the source, so for the locked file it is in the batch folder
    // itself. It has to be removed again before the test lists that folder, which may hold three
    // names only.
    const QString out = path + QStringLiteral(".plain");
    QProcess qpdf;
    qpdf.start(ledrintest::requiredTool(QStringLiteral("qpdf")),
               {QStringLiteral("--password=") + password, QStringLiteral("--decrypt"), path, out});
    // The exit code isn't looked at: if qpdf wrote nothing, the result is empty and the caller
    // finds no text in it.
    qpdf.waitForFinished(ledrintest::hangBoundMs);
    const QByteArray plain = bytesOf(out);
    QFile::remove(out);
    return plain;
}

// Files let go over the widget, through the drag events a drop brings.
void dropFiles(QWidget *target, const QList<QUrl> &urls)
{
    // The events only point to this data, so it has to outlive all three. sendEvent returns once
    // the event is handled, which makes a local enough.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    // The enter comes first because Qt passes the move and the drop on to the widget that accepted
    // it.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

// Sounds and sheet responder are shared by the whole process, so each test swaps them in the
// constructor and the destructor puts them back.
struct BatchOCRScreenTest : windowtest::WithApplication {
    BatchOCRScreenTest()
    {
        // With this variable set the helper hangs or gives canned answers; the words looked for
        // below need real recognition.
        qunsetenv("LEDRIN_OCR_FAKE");
        Batch::sounds() = {[this] { played << QStringLiteral("completed"); },
                           [this] { played << QStringLiteral("failed"); }};
        // The password sheet is answered by hand here.
        platform::Sheet::setResponder({});
    }
    ~BatchOCRScreenTest() override
    {
        // The recording sounds hold this fixture's address and must be gone before it is.
        Batch::sounds() = saved;
        platform::Sheet::setResponder(sheets);
    }
    QStringList played;
    // Member initialisers run before the constructor's body, so these two keep what was set before
    // it.
    const Batch::Sounds saved = Batch::sounds();
    const platform::Sheet::Responder sheets = platform::Sheet::responder();
};

// The locked file is the middle one, so the run has to stop for it after a finished file and go on
// to another afterwards.
TEST_F(BatchOCRScreenTest, RecognizeTextInFilesRecognisesThreeFilesOneLockedAndSavesEachOverItself)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("batch"));
    const QStringList lines = {QStringLiteral("Quarterly report draft"), QStringLiteral("Invoice number 4711"),
                               QStringLiteral("Please check the totals")};
    const QStringList names = {QStringLiteral("Report.pdf"), QStringLiteral("Invoice.pdf"), QStringLiteral("Totals.pdf")};
    QList<QUrl> files;
    for (int i = 0; i < 3; ++i) {
        // Each page is only a picture of its line: text read from it later can come from
        // recognition alone.
        QByteArray pdf = ocrtest::imagePage(ocrtest::scanOfLines({lines.at(i)}, 0));
        if (i == 1)
            pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdf, QStringLiteral("secret"),
                                                                 QStringLiteral("owner-secret"), 256);
        ASSERT_FALSE(pdf.isEmpty());
        files.append(QUrl::fromLocalFile(windowtest::writeFile(pdf, names.at(i), folder)));
    }

    // Any document window in front, whose File menu the user opens.
    RZPDFDocument *any = open(windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("Any.pdf")));
    ASSERT_NE(any, nullptr);
    RZPDFDocumentWindow *window = windowOf(any);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    ASSERT_TRUE(windowtest::popUpAndClick(delegate.mainMenu(), window, QStringLiteral("ocrFiles:")));
    Batch *batch = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        batch = qobject_cast<Batch *>(delegate.batchOCRWindowController());
        return batch && batch->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(batch, ledrintest::hangBoundMs));

    dropFiles(batch->tableView()->viewport(), files);
    // The comparison covers the order too, which the indexes below rely on.
    ASSERT_EQ(batch->pdfURLs(), files);
    // Dropped twice: listed once.
    dropFiles(batch->tableView()->viewport(), files);
    ASSERT_EQ(batch->pdfURLs(), files);

    // Set up before the click, so that no early end of the run is missed.
    QSignalSpy finished(batch, &Batch::batchFinished);
    const QByteArray lockedBefore = bytesOf(files.at(1).toLocalFile());
    QTest::mouseClick(batch->performOCRButton(), Qt::LeftButton, {}, batch->performOCRButton()->rect().center());
    EXPECT_EQ(batch->performOCRButton()->text(), QStringLiteral("Cancel"));

    // The locked file asks for its password on the batch window.
    RZPasswordWindowController *sheet = nullptr;
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        sheet = batch->findChild<RZPasswordWindowController *>();
        return sheet && sheet->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, ledrintest::hangBoundMs));
    EXPECT_EQ(sheet->contentViewController()->askPasswordPrompt()->text(), QStringLiteral("Invoice.pdf"));
    // The first file is already done while the second waits for its password.
    EXPECT_EQ(batch->statusOf(files.at(0)).kind, OCRStatus::success);
    QLineEdit *field = sheet->contentViewController()->askPasswordField();
    ASSERT_TRUE(ledrintest::waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, QStringLiteral("secret"));
    QTest::keyClick(field, Qt::Key_Return);

    // wait() sees only a signal sent while it runs; the second test accepts one that came during
    // the typing.
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs) || !finished.isEmpty());
    EXPECT_EQ(finished.first().first().toBool(), false);
    // One sound for the whole batch, not one for each file.
    EXPECT_EQ(played, QStringList{"completed"});
    EXPECT_EQ(batch->performOCRButton()->text(), QStringLiteral("Perform OCR"));
    // Just Any.pdf: the batch adds none of its files to the open documents.
    EXPECT_EQ(controller.documents().size(), 1);

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(batch->statusOf(files.at(i)).kind, OCRStatus::success) << i;
        const QString path = files.at(i).toLocalFile();
        // pdftotext is given no password here, so Invoice.pdf (index 1) is read from its decrypted
        // copy, while qpdf checks the file as it lies on disk.
        const QByteArray saved = i == 1 ? decrypted(path, QStringLiteral("secret")) : bytesOf(path);
        bool available = false;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(bytesOf(path), i == 1 ? QStringLiteral("secret") : QString(),
                                                             &available))
            << i;
        const QString text = ledrintest::textWithPdftotext(saved, 1, &available);
        ASSERT_TRUE(available) << "pdftotext is needed";
        // simplified() turns runs of spaces and line breaks into single spaces, so the layout
        // pdftotext chooses doesn't matter.
        EXPECT_TRUE(text.simplified().contains(lines.at(i))) << i << ": " << text.toStdString();
    }
    // The locked file was written anew and is still locked.
    EXPECT_NE(bytesOf(files.at(1).toLocalFile()), lockedBefore);
    // The trailer naming the encryption dictionary is itself never encrypted, so the key can be
    // found in the raw bytes.
    EXPECT_TRUE(bytesOf(files.at(1).toLocalFile()).contains("/Encrypt"));
    // Nothing but the files themselves in their folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"Invoice.pdf", "Report.pdf", "Totals.pdf"}));
}

} // namespace
