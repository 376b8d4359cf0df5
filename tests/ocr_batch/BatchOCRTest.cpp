// The batch recognition window over files on disk, with the fake
// recognition helper: which files are processed, how each ends, the sounds
// at the end, passwords, cancelling and the script's entry.
#include <gtest/gtest.h>

#include "ScanFixture.h"

#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "ocr/KWPDFOCRView.h"
#include "ocr/RZPDFBatchOCRWindowController.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "scripting/RZScriptApplicationObject.h"
#include "security/RZPasswordViewController.h"
#include "security/RZPasswordWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/PdfTextTools.h"
#include "support/NonFilePaths.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplayPermissions.h"
#include "window/WindowTestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTableView>

namespace {

using Batch = RZPDFBatchOCRWindowController;

// A file that cannot be opened gives the same empty array as an empty file, so comparing two
// results says something only when the file was there.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test an application, a temporary folder and a batch window of its own. The fake
// helper is steered through environment variables, and the sounds and sheet answers are
// process-wide hooks, so all of them are put back afterwards. The usual path is: write files with
// scan(), add them to the window, run performToEnd(), then look at statusOf(), `played` and the
// bytes on disk.
struct BatchOCRTest : windowtest::WithApplication {
    BatchOCRTest()
    {
        // "reply" is the default for each test; some tests switch to "hang" or "crash" before they
        // start a batch. The helper's log "calls" lies in the same folder as the PDFs and so
        // counts in the tests that count files.
        qputenv("LEDRIN_OCR_FAKE", "reply");
        qputenv("LEDRIN_OCR_FAKE_LOG", QDir(folder).filePath(QStringLiteral("calls")).toLocal8Bit());
        // These replacements capture this fixture, so they must not stay installed after it is
        // gone.
        Batch::sounds() = {[this] { played << QStringLiteral("completed"); },
                           [this] { played << QStringLiteral("failed"); }};
    }
    ~BatchOCRTest() override
    {
        // The destructor's body runs before the members are destroyed, so the hooks that point at
        // this fixture are gone before `played` and `prompts` are.
        Batch::sounds() = savedSounds;
        platform::Sheet::setResponder(savedResponder);
        for (const char *name : {"LEDRIN_OCR_FAKE", "LEDRIN_OCR_FAKE_LOG", "LEDRIN_OCR_FAKE_PROGRESS",
                                 "LEDRIN_OCR_FAKE_STEP_MS"})
            qunsetenv(name);
    }

    // A one-page scan written as `name`, locked with `password` when given.
    QUrl scan(const QString &name, const QString &password = {})
    {
        // A Letter page, where the helper's canned words lie.
        QImage picture(170, 220, QImage::Format_Grayscale8);
        // The picture is blank: the words the tests find later can only come from the helper's
        // reply. 170 by 220 has the proportions of a Letter page.
        picture.fill(255);
        QByteArray pdf = ocrtest::imagePage(picture);
        // The owner password differs from the one given, so that opening with `password` is
        // opening as a user. An empty `password` leaves the file unlocked.
        if (!password.isEmpty())
            pdf = ledrintest::PdfFixtureBuilder::encryptWithQpdf(pdf, password, password + QStringLiteral("-owner"),
                                                                 256);
        const QString path = QDir(folder).filePath(name);
        EXPECT_TRUE(ledrintest::writeFile(path, pdf));
        return QUrl::fromLocalFile(path);
    }
    // Counts log lines that equal "doRecognize:" as a whole, so the closing "doRecognize: null" is
    // left out. With no log written the answer is 0.
    int recognitionCalls() const
    {
        // One request per page; the helper is then told to end ("doRecognize: null").
        return int(QString::fromUtf8(bytesOf(QDir(folder).filePath(QStringLiteral("calls"))))
                       .split(QLatin1Char('\n'))
                       .count(QStringLiteral("doRecognize:")));
    }
    // Starts a batch with the perform button and waits for its end.
    bool performToEnd()
    {
        // The spy has to exist before the click, as an empty list ends the batch inside the click
        // itself. That is also why the spy is looked at first: wait() only notices signals that
        // come after it is called.
        QSignalSpy finished(&window, &Batch::batchFinished);
        window.performOCRButton()->click();
        return !finished.isEmpty() || finished.wait(ledrintest::hangBoundMs);
    }
    OCRStatus::Kind statusOf(const QUrl &url) const { return window.statusOf(url).kind; }
    // Answers every password sheet with `password`, counting the sheets and
    // keeping the prompts they showed.
    void answerPasswords(const QString &password)
    {
        // Any other dialog is rejected, so an unexpected sheet cannot hold up a test. The answer
        // stays in force until another responder is set or the fixture ends.
        platform::Sheet::setResponder([this, password](QDialog *dialog) {
            auto *sheet = qobject_cast<RZPasswordWindowController *>(dialog);
            if (!sheet)
                return int(QDialog::Rejected);
            prompts << sheet->contentViewController()->askPasswordPrompt()->text();
            sheet->contentViewController()->askPasswordField()->setText(password);
            return RZPasswordViewController::OKResponse;
        });
    }

    // Member initialisers run before the constructor's body, so these two hold the hooks as they
    // were before the fixture replaced the sounds.
    const platform::Sheet::Responder savedResponder = platform::Sheet::responder();
    const Batch::Sounds savedSounds = Batch::sounds();
    QString folder = ledrintest::makeTempDir(QStringLiteral("batch"));
    QStringList played;
    QStringList prompts;
    // Declared last and so destroyed first: the folder name and the lists outlive the window.
    Batch window;
};

// Answers the owner-password dialog with `answer`, as a person would after
// the dialog showed, and keeps the windows it was asked on.
struct OwnerPasswordAnswer : RZOwnerPasswordPrompt {
    // No value stands for a dialog the user cancelled.
    std::optional<QString> answer;
    QList<QWidget *> askedOn;
    // Read before the constructor installs this object, so it holds the prompt to put back. Nested
    // objects must therefore end in reverse order, as locals do.
    RZOwnerPasswordPrompt *previous = RZOwnerPasswordPrompt::installed();

    OwnerPasswordAnswer() { RZOwnerPasswordPrompt::install(this); }
    ~OwnerPasswordAnswer() override { RZOwnerPasswordPrompt::install(previous); }
    void showSignedDocumentAlert(QWidget *) override {}
    QObject *askOwnerPassword(QWidget *window, const QString &, const QString &,
                              std::function<void(std::optional<QString>)> reply) override
    {
        askedOn << window;
        auto *dialog = new QObject;
        // The reply comes from the event loop, after this call has returned its dialog to the
        // asker. The answer is copied now, so changing `answer` later does not affect a question
        // already asked. The dialog is the timer's context: if it is destroyed first, no reply is
        // made.
        QTimer::singleShot(0, dialog, [dialog, reply, given = answer] {
            // Only schedules the deletion, so the dialog still exists while the reply runs.
            dialog->deleteLater();
            reply(given);
        });
        return dialog;
    }
    void documentUnlockedAsOwner(RZPDFDocument &) override {}
};

// No file has to be in the list for a batch to end normally: it goes back to idle and counts as
// completed, not as cancelled or failed.
TEST_F(BatchOCRTest, AnEmptyListEndsAtOnceWithTheCompletionSound)
{
    EXPECT_FALSE(window.addFilesPrompt()->isHidden());
    ASSERT_TRUE(performToEnd());
    EXPECT_EQ(played, QStringList{"completed"});
    EXPECT_EQ(window.state(), Batch::State::idle);
    EXPECT_EQ(window.performOCRButton()->text(), QStringLiteral("Perform OCR"));
}

TEST_F(BatchOCRTest, FilesAreListedOnceFromThePanelOrADropAndOnlyPDFsAreTaken)
{
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    const QUrl c = scan(QStringLiteral("c.pdf"));
    // The same file under another spelling of its path, which must not become a second row.
    const QUrl sameAsA = QUrl::fromLocalFile(folder + QStringLiteral("/./a.pdf"));
    window.add({a, b, a, sameAsA});
    window.add({b, c});
    EXPECT_EQ(window.pdfURLs(), (QList<QUrl>{a, b, c}));
    EXPECT_TRUE(window.addFilesPrompt()->isHidden());
    for (const QUrl &url : {a, b, c})
        EXPECT_EQ(statusOf(url), OCRStatus::none);

    // A dropped text file is no PDF; a dropped PDF already listed adds nothing.
    const QString text = QDir(folder).filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(ledrintest::writeFile(text, "plain words\n"));
    QAbstractItemModel *model = window.tableView()->model();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(text)});
    EXPECT_FALSE(model->canDropMimeData(&dropped, Qt::CopyAction, -1, -1, {}));
    const QUrl d = scan(QStringLiteral("d.pdf"));
    // One new PDF is enough for the drop to be taken; the text file and the PDF already listed are
    // passed over without refusing the rest.
    dropped.setUrls({QUrl::fromLocalFile(text), a, d});
    EXPECT_TRUE(model->dropMimeData(&dropped, Qt::CopyAction, 0, 0, {}));
    EXPECT_EQ(window.pdfURLs(), (QList<QUrl>{a, b, c, d}));

    // Removing the rows picked: the remove button only with a selection.
    EXPECT_FALSE(window.removeButton()->isEnabled());
    QItemSelectionModel *selection = window.tableView()->selectionModel();
    // Rows 0 and 2 are a.pdf and c.pdf. Picking rows that do not touch shows that taking one out
    // does not shift the other: b.pdf and d.pdf remain.
    selection->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(window.removeButton()->isEnabled());
    window.removeButton()->click();
    EXPECT_EQ(window.pdfURLs(), (QList<QUrl>{b, d}));
    // A removed file may come back, here through the open panel.
    const QUrl e = scan(QStringLiteral("e.pdf"));
    QStringList panels;
    // Plays the user in the open panel. The folder is set before the names, since they are given
    // without a path, and two quoted names in one string pick two files.
    platform::Sheet::setResponder([&](QDialog *dialog) {
        auto *panel = qobject_cast<QFileDialog *>(dialog);
        if (!panel)
            return int(QDialog::Rejected);
        panels << panel->labelText(QFileDialog::Accept);
        panel->setDirectory(folder);
        panel->selectFile(QStringLiteral("\"a.pdf\" \"e.pdf\""));
        return int(QDialog::Accepted);
    });
    window.addPDFButton()->click();
    EXPECT_EQ(panels, QStringList{"Select"});
    // Files added later go to the end, so a.pdf comes back behind d.pdf and not in its old place.
    EXPECT_EQ(window.pdfURLs(), (QList<QUrl>{b, d, a, e}));
}

TEST_F(BatchOCRTest, EachFileIsRecognisedAndSavedOverItselfAndASecondPassProcessesNothing)
{
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    window.add({a, b});
    ASSERT_TRUE(performToEnd());
    EXPECT_EQ(played, QStringList{"completed"});
    // Two files of one page each make two requests.
    EXPECT_EQ(recognitionCalls(), 2);
    for (const QUrl &url : {a, b}) {
        EXPECT_EQ(statusOf(url), OCRStatus::success) << url.toString().toStdString();
        const QByteArray saved = bytesOf(url.toLocalFile());
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
        // The helper's canned words, spread over their boxes.
        const QString text = ledrintest::textWithPdftotext(saved).remove(QRegularExpression(QStringLiteral("\\s")));
        EXPECT_TRUE(text.contains(QStringLiteral("Helloworld"))) << text.toStdString();
    }
    // The documents are closed; nothing is left beside the files.
    EXPECT_TRUE(controller.documents().isEmpty());
    // The three files are the two PDFs and the helper's log.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);

    // Files that ended in success are passed over on the next start: the request count stays at 2,
    // the bytes do not change, and the batch still ends with the completion sound.
    const QByteArray before = bytesOf(a.toLocalFile());
    played.clear();
    ASSERT_TRUE(performToEnd());
    EXPECT_EQ(played, QStringList{"completed"});
    EXPECT_EQ(recognitionCalls(), 2);
    EXPECT_EQ(bytesOf(a.toLocalFile()), before);
}

TEST_F(BatchOCRTest, AFailingSaveLeavesTheFileAsItWasMarksItAndTheBatchGoesOn)
{
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    const QByteArray original = bytesOf(a.toLocalFile());
    window.add({a, b});
    ledrintest::UnwritableFile locked(a.toLocalFile());
    // If the file could still be written, the save would succeed and the checks below would test
    // nothing, so the test stops here.
    ASSERT_TRUE(locked.locked());
    ASSERT_TRUE(performToEnd());
    locked.release();
    EXPECT_EQ(statusOf(a), OCRStatus::error);
    EXPECT_EQ(bytesOf(a.toLocalFile()), original);
    EXPECT_EQ(statusOf(b), OCRStatus::success);
    // The completion sound tells that the batch ran to its end, not that each file was saved.
    EXPECT_EQ(played, QStringList{"completed"});
    // No temporary file stays behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3) << QDir(folder).entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(BatchOCRTest, FilesInTheFolderOtherProgramsHandFilesOverInAreSavedOverThemselves)
{
    // Such files open untitled, as the temporary folder's do.
    RZPDFDocumentReading::setHandedOverFolders({folder});
    // Undoes the process-wide setting by its destructor, so that it is undone also when a failed
    // ASSERT leaves the test early.
    struct Restore {
        ~Restore() { RZPDFDocumentReading::setHandedOverFolders({}); }
    } restore;
    const QUrl a = scan(QStringLiteral("a.pdf"));
    window.add({a});
    ASSERT_TRUE(performToEnd());
    EXPECT_EQ(statusOf(a), OCRStatus::success);
    const QString text = ledrintest::textWithPdftotext(bytesOf(a.toLocalFile())).remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(text.contains(QStringLiteral("Helloworld"))) << text.toStdString();
    EXPECT_TRUE(window.problems().isEmpty()) << window.problems().join(' ').toStdString();
}

TEST_F(BatchOCRTest, AFileNotSavedIsToldInItsRowAndToTheScriptThatStartedTheBatch)
{
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    ledrintest::UnwritableFile locked(a.toLocalFile());
    ASSERT_TRUE(locked.locked());
    // `ends` counts the calls to show there is just one, and `cancelled` starts as true so that
    // the false checked below must come from the callback.
    int ends = 0;
    bool cancelled = true;
    QStringList problems;
    ASSERT_TRUE(window.batchOCRFromScriptWithURLs({a, b}, [&](bool c, const QStringList &p) {
        ++ends;
        cancelled = c;
        problems = p;
    }));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return ends > 0; }));
    locked.release();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(cancelled);
    ASSERT_EQ(problems.size(), 1) << problems.join('|').toStdString();
    EXPECT_TRUE(problems[0].startsWith(a.toLocalFile() + QStringLiteral(": Recognized but not saved: ")))
        << problems[0].toStdString();
    const QAbstractItemModel *rows = window.tableView()->model();
    // The row shows the file name with the reason behind it, while the script's message above
    // starts with the full path. A file without a problem shows its bare name.
    EXPECT_TRUE(rows->index(0, 0).data().toString().startsWith(QStringLiteral("a.pdf — Recognized but not saved: ")))
        << rows->index(0, 0).data().toString().toStdString();
    EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("b.pdf"));
    EXPECT_EQ(statusOf(b), OCRStatus::success);
}

TEST_F(BatchOCRTest, ACancelledScriptedBatchIsToldItsEndOnceWithTheFilesLeft)
{
    // Cancelled with a file in work: told once that file has stopped.
    qputenv("LEDRIN_OCR_FAKE", "hang");
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    // Each call is kept as an entry, so comparing the whole list also proves that the callback
    // came once.
    QList<QPair<bool, QStringList>> heard;
    const auto hear = [&](bool cancelled, const QStringList &problems) { heard.append({cancelled, problems}); };
    ASSERT_TRUE(window.batchOCRFromScriptWithURLs({a, b}, hear));
    ASSERT_EQ(statusOf(a), OCRStatus::progress);
    window.performOCRButton()->click();
    // The click only asks the file in work to stop. The script hears of the end later, from the
    // event loop, when the file's status is known.
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(statusOf(a), OCRStatus::stopped);
    // Both files appear in list order, each with its own reason: the one interrupted and the one
    // never begun.
    EXPECT_EQ(heard, (QList<QPair<bool, QStringList>>{
                         {true, {a.toLocalFile() + QStringLiteral(": Stopped before the end; the file was left as it was."),
                                 b.toLocalFile() + QStringLiteral(": Not processed.")}}}));

    // Cancelled before any file is in work: told at once.
    qputenv("LEDRIN_OCR_FAKE", "reply");
    heard.clear();
    const QUrl locked = scan(QStringLiteral("locked.pdf"), QStringLiteral("secret"));
    answerPasswords(QStringLiteral("guess"));
    ASSERT_TRUE(window.batchOCRFromScriptWithURLs({locked}, hear));
    // Checked without waiting: the wrong password ends the batch inside the call, so the callback
    // has already run when it returns. The call still answers true, as the batch was accepted.
    EXPECT_EQ(heard, (QList<QPair<bool, QStringList>>{{true, {locked.toLocalFile() + QStringLiteral(": No password opened it.")}}}));
}

// A page far taller than the helper takes is not drawn (a picture of
// gigabytes) and the file's answer says why it was not recognised.
TEST_F(BatchOCRTest, APageTooTallToRecogniseIsToldAsSuch)
{
    // It is the page that is too tall, not the picture: 100 rows of pixels are stretched over
    // 2000000 points, so the file itself stays small.
    QImage picture(10, 100, QImage::Format_Grayscale8);
    picture.fill(255);
    const QString path = QDir(folder).filePath(QStringLiteral("roll.pdf"));
    ASSERT_TRUE(ledrintest::writeFile(path, ocrtest::imagePage(picture, QSizeF(10, 2000000))));
    QStringList heard;
    ASSERT_TRUE(window.batchOCRFromScriptWithURLs({QUrl::fromLocalFile(path)},
                                                  [&](bool, const QStringList &problems) { heard << problems; }));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !heard.isEmpty(); }));
    EXPECT_EQ(heard, QStringList{path + QStringLiteral(": The page is too tall to recognize.")});
    // The page is turned down before any request is made to the helper.
    EXPECT_EQ(recognitionCalls(), 0);
}

// A device would be read without end, a FIFO waited on: a path that is
// no regular file is refused at once, the answer saying what it is.
TEST_F(BatchOCRTest, APathThatIsNoFileIsRefusedForWhatItIs)
{
    // A failed ASSERT inside the lambda leaves only that call, so the remaining kinds of path may
    // still be tried.
    ledrintest::forEachNonFilePath(QStringLiteral("scan"), QStringLiteral(".pdf"), [this](const ledrintest::NonFilePath &special) {
        QStringList heard;
        ASSERT_TRUE(window.batchOCRFromScriptWithURLs({QUrl::fromLocalFile(special.path)},
                                                      [&](bool, const QStringList &problems) { heard << problems; }));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !heard.isEmpty(); }));
        // `heard` collects the problems of all calls, so one entry means one problem for the one
        // path.
        ASSERT_EQ(heard.size(), 1);
        EXPECT_TRUE(heard[0].contains(QLatin1String(special.named))) << heard[0].toStdString();
    });
}

TEST_F(BatchOCRTest, AFileTheHelperFailsOnIsAnErrorAndNotSaved)
{
    // Read when the batch runs the helper, so it has to be set before the start. The failure
    // touches this file alone and the batch still completes.
    qputenv("LEDRIN_OCR_FAKE", "crash");
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QByteArray original = bytesOf(a.toLocalFile());
    window.add({a});
    ASSERT_TRUE(performToEnd());
    EXPECT_EQ(statusOf(a), OCRStatus::error);
    EXPECT_EQ(bytesOf(a.toLocalFile()), original);
    EXPECT_EQ(played, QStringList{"completed"});
}

TEST_F(BatchOCRTest, ALockedFileAsksItsPasswordAndTheNextFileAsksAgain)
{
    const QUrl a = scan(QStringLiteral("first.pdf"), QStringLiteral("secret"));
    const QUrl b = scan(QStringLiteral("second.pdf"), QStringLiteral("secret"));
    const QUrl c = scan(QStringLiteral("plain.pdf"));
    answerPasswords(QStringLiteral("secret"));
    window.add({a, b, c});
    ASSERT_TRUE(performToEnd());
    // The second file has the same password and is asked for all the same, so a password is not
    // carried over from file to file. The file without a lock asks nothing.
    EXPECT_EQ(prompts, (QStringList{"first.pdf", "second.pdf"}));
    for (const QUrl &url : {a, b, c})
        EXPECT_EQ(statusOf(url), OCRStatus::success) << url.toString().toStdString();
    // Saved still locked with the same password.
    for (const QUrl &url : {a, b}) {
        const QByteArray saved = bytesOf(url.toLocalFile());
        // Opened without a password, so isLocked() shows that the saved file still needs one; qpdf
        // then opens it with the old password.
        const KWPDFDocument::Ptr engine = KWPDFDocument::initWithData(saved);
        ASSERT_TRUE(engine);
        EXPECT_TRUE(engine->isLocked());
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved, QStringLiteral("secret")));
    }
}

TEST_F(BatchOCRTest, AWrongPasswordCancelsTheBatchWithoutASound)
{
    const QUrl a = scan(QStringLiteral("a.pdf"), QStringLiteral("secret"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    const QByteArray original = bytesOf(a.toLocalFile());
    answerPasswords(QStringLiteral("guess"));
    window.add({a, b});
    window.performOCRButton()->click();
    // No waiting is needed, as the password is asked and refused within the click.
    EXPECT_EQ(window.state(), Batch::State::cancelled);
    // One prompt only: the wrong password is not asked for again. Both files keep the status none,
    // so they still wait to be processed.
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_EQ(statusOf(a), OCRStatus::none);
    EXPECT_EQ(statusOf(b), OCRStatus::none);
    EXPECT_EQ(bytesOf(a.toLocalFile()), original);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(window.performOCRButton()->text(), QStringLiteral("Perform OCR"));
    EXPECT_TRUE(window.addPDFButton()->isEnabled());
}

TEST_F(BatchOCRTest, AFileThatDoesNotOpenStopsTheBatchAndOneUnderAnUnknownLockIsAskedItsPasswordFirst)
{
    // `prompts` lists the sheets expected before the batch gives up: none for bytes that are no
    // PDF, one for a file whose lock is of an unknown kind. `why` is the reason the script gets
    // for that file.
    const struct Case {
        const char *what;
        QByteArray bytes;
        QStringList prompts;
        QString why;
    } cases[] = {
        {"no PDF", "plain words\n", {}, QStringLiteral("The file could not be opened.")},
        {"a lock of a kind the engine lacks",
         ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("x")).setEncryptFilter("FooSecurity").data(),
         {"odd.pdf"},
         QStringLiteral("No password opened it.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(folder).filePath(QStringLiteral("odd.pdf"));
        // Both cases write the same path, and the scripted start replaces the window's list, so
        // the second case does not meet the first one's row.
        ASSERT_TRUE(ledrintest::writeFile(path, c.bytes));
        const QUrl odd = QUrl::fromLocalFile(path);
        const QUrl next = scan(QStringLiteral("next.pdf"));
        prompts.clear();
        answerPasswords(QStringLiteral("guess"));
        QList<QPair<bool, QStringList>> heard;
        ASSERT_TRUE(window.batchOCRFromScriptWithURLs(
            {odd, next}, [&](bool cancelled, const QStringList &problems) { heard.append({cancelled, problems}); }));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !heard.isEmpty(); }));
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(heard, (QList<QPair<bool, QStringList>>{
                             {true, {path + QStringLiteral(": ") + c.why, next.toLocalFile() + QStringLiteral(": Not processed.")}}}));
        // Besides leaving the file as it was, a failed opening must not leave a document
        // registered with the application.
        EXPECT_EQ(bytesOf(path), c.bytes);
        EXPECT_TRUE(controller.documents().isEmpty());
    }
}

TEST_F(BatchOCRTest, CancellingStopsTheFileInWorkUnsavedAndOnlyTheLastFilePlaysTheFailureSound)
{
    qputenv("LEDRIN_OCR_FAKE", "hang");
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    const QByteArray original = bytesOf(a.toLocalFile());
    window.add({a, b});
    QSignalSpy finished(&window, &Batch::batchFinished);

    // Cancelled during the first of two files: it stops, the second waits,
    // nothing plays.
    window.performOCRButton()->click();
    // The click puts the first file in work at once. The same button now cancels, so the second
    // click below is a cancel and not another start.
    EXPECT_EQ(statusOf(a), OCRStatus::progress);
    EXPECT_EQ(window.performOCRButton()->text(), QStringLiteral("Cancel"));
    window.performOCRButton()->click();
    EXPECT_EQ(window.state(), Batch::State::cancelled);
    // Until the file in work has stopped, the list stays as it is.
    EXPECT_FALSE(window.addPDFButton()->isEnabled());
    // The state is already cancelled here, but a new batch is refused until the file in work has
    // really stopped.
    EXPECT_FALSE(window.batchOCRFromScriptWithURLs({b}));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return statusOf(a) == OCRStatus::stopped; }));
    EXPECT_EQ(bytesOf(a.toLocalFile()), original);
    EXPECT_EQ(statusOf(b), OCRStatus::none);
    EXPECT_TRUE(played.isEmpty());
    // Cancelling with another file still waiting gives neither a sound nor batchFinished. That is
    // why this part waits for the status and the add button instead of the signal.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return window.addPDFButton()->isEnabled(); }));

    // Started again: only the waiting file; cancelled while it is the last.
    window.performOCRButton()->click();
    // a.pdf ended as stopped and is not taken up again, so the batch goes straight to b.pdf, now
    // the last file.
    EXPECT_EQ(statusOf(b), OCRStatus::progress);
    window.performOCRButton()->click();
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));
    // The signal's first argument tells whether the batch was cancelled. With no file left after
    // the cancelled one, the signal does come, together with the failure sound.
    EXPECT_EQ(finished.first().first().toBool(), true);
    EXPECT_EQ(played, QStringList{"failed"});
    EXPECT_EQ(statusOf(b), OCRStatus::stopped);
    EXPECT_EQ(statusOf(a), OCRStatus::stopped);
    EXPECT_TRUE(controller.documents().isEmpty());
}

TEST_F(BatchOCRTest, AScriptedBatchIsRefusedWhileOneRunsAndOtherwiseReplacesTheList)
{
    const QUrl a = scan(QStringLiteral("a.pdf"));
    const QUrl b = scan(QStringLiteral("b.pdf"));
    const QUrl c = scan(QStringLiteral("c.pdf"));
    RZScriptApplicationObject scripting;
    window.add({a, b});
    window.performOCRButton()->click();
    ASSERT_EQ(window.state(), Batch::State::processing);
    // The refusal must also leave the running batch's list untouched, which the next check shows.
    EXPECT_FALSE(window.batchOCRFromScriptWithURLs({c}));
    EXPECT_EQ(window.pdfURLs(), (QList<QUrl>{a, b}));
    // Creating the spy this late is enough: the event loop has not run since the state was seen as
    // processing, so the end is still to come.
    QSignalSpy finished(&window, &Batch::batchFinished);
    ASSERT_TRUE(finished.wait(ledrintest::hangBoundMs));

    // Through the scripting interface: the application's batch window takes
    // the script's files (paths or file URLs) in place of its list.
    ASSERT_TRUE(scripting.batchOCR({c.toLocalFile(), a.toString()}));
    // This is the application's own batch window, not the fixture's `window`, so its list, state
    // and signal have to be watched separately.
    auto *shared = qobject_cast<Batch *>(delegate.batchOCRWindowController());
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->isVisible());
    EXPECT_EQ(shared->pdfURLs(), (QList<QUrl>{c, a}));
    // The shared window is still at work on the first request, so the second is refused and its
    // files do not replace the list.
    EXPECT_FALSE(scripting.batchOCR({b.toLocalFile()}));
    EXPECT_EQ(shared->pdfURLs(), (QList<QUrl>{c, a}));
    QSignalSpy sharedFinished(shared, &Batch::batchFinished);
    ASSERT_TRUE(sharedFinished.wait(ledrintest::hangBoundMs));
    EXPECT_EQ(shared->statusOf(c).kind, OCRStatus::success);
    EXPECT_EQ(shared->statusOf(a).kind, OCRStatus::success);
}

TEST_F(BatchOCRTest, AFileThatMayNotBeChangedAsksTheOwnerPasswordOnTheBatchWindow)
{
    // `answer` is what the user gives to the owner-password question; `status` and `state` are how
    // the file and the batch end after it.
    struct Case {
        std::optional<QString> answer;
        OCRStatus::Kind status;
        Batch::State state;
    };
    const Case cases[] = {
        {QStringLiteral("owner"), OCRStatus::success, Batch::State::idle},
        // Cancelled: the batch stops and the file waits.
        {std::nullopt, OCRStatus::none, Batch::State::cancelled},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QUrl url = scan(QStringLiteral("restricted%1.pdf").arg(++n));
        const QString path = url.toLocalFile();
        // With an empty user password the file opens without a question, but its permissions
        // forbid changes, so only the owner password allows saving the recognised text.
        ASSERT_TRUE(ledrintest::writeFile(
            path, ledrintest::PdfFixtureBuilder::encryptWithQpdf(bytesOf(path), QString(), QStringLiteral("owner"), 256,
                                                                 true, {QStringLiteral("--modify=none")})));
        const QByteArray original = bytesOf(path);
        // Made anew for each case, so `askedOn` starts empty and the earlier prompt is put back at
        // the end of each round. The answer has to be set before the batch starts.
        OwnerPasswordAnswer prompt;
        prompt.answer = c.answer;
        played.clear();
        window.batchOCRFromScriptWithURLs({url});
        // Covers both outcomes, idle after success and cancelled after the refused question, as
        // the reply only arrives through the event loop.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return window.state() != Batch::State::processing; }));
        EXPECT_EQ(window.state(), c.state);
        // One entry that is the batch window: the question came once, and on that window rather
        // than on one of the document's own.
        EXPECT_EQ(prompt.askedOn, QList<QWidget *>{&window});
        EXPECT_EQ(statusOf(url), c.status);
        EXPECT_EQ(played, c.state == Batch::State::idle ? QStringList{"completed"} : QStringList{});
        if (c.status == OCRStatus::success) {
            const QByteArray saved = bytesOf(path);
            EXPECT_NE(saved, original);
            EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved));
        } else {
            EXPECT_EQ(bytesOf(path), original);
        }
        // The document may close a little after the batch has ended; the next case starts only
        // when none is open.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return controller.documents().isEmpty(); }));
    }
}

TEST_F(BatchOCRTest, AFileThatCannotBecomeADocumentIsAnErrorAndTheBatchGoesOn)
{
    // A damaged file the engine opens only after repair, which the user
    // declines; locked, after its password was asked for.
    for (const QString &password : {QString(), QStringLiteral("secret")}) {
        SCOPED_TRACE(password.toStdString());
        const QString kind = password.isEmpty() ? QStringLiteral("open") : QStringLiteral("locked");
        const QUrl damaged = scan(QStringLiteral("damaged-%1.pdf").arg(kind), password);
        QByteArray data = bytesOf(damaged.toLocalFile());
        // Cuts the file at its last startxref and writes one that points to an offset where no
        // table lies, so the ordinary way to the objects fails.
        data.truncate(data.lastIndexOf("startxref"));
        data += "startxref\n999999\n%%EOF\n";
        // Spoils the table's keyword too, with four letters for four so that nothing behind it
        // moves. The line break in the search keeps it from matching inside "startxref"; the added
        // 1 steps over that break. It relies on the file having a plain xref table.
        data.replace(data.indexOf("\nxref") + 1, 4, "xxxx");
        ASSERT_TRUE(ledrintest::writeFile(damaged.toLocalFile(), data));
        // Makes sure the damage is of the intended kind: the engine still opens the file, but only
        // by its second attempt.
        ASSERT_TRUE(KWPDFDocument::initWithData(data)->wasOpenedOnSecondTry());
        const QUrl next = scan(QStringLiteral("next-%1.pdf").arg(kind));
        prompts.clear();
        answerPasswords(password);
        // The passwords asked for by the time of each alert.
        QList<qsizetype> alerts;
        // Notes how many passwords had been asked for when the alert came, 0 for the open file and
        // 1 for the locked one, which proves the order. Answering 1 declines the repair.
        platform::Alert::setResponder([&](const platform::Alert &) {
            alerts << prompts.size();
            return 1;
        });
        struct Restore {
            ~Restore()
            {
                // The responder above refers to locals of this round, so it has to be replaced
                // before they go. `restore` is declared after `alerts` and is therefore destroyed
                // before it.
                platform::Alert::setResponder([](const platform::Alert &) { return 0; });
            }
        } restore;
        played.clear();
        // The second round adds to the window that still lists the first round's files. The single
        // alert checked below shows that the file which ended in error is not tried again.
        window.add({damaged, next});
        ASSERT_TRUE(performToEnd());
        EXPECT_EQ(prompts.size(), password.isEmpty() ? 0 : 1);
        EXPECT_EQ(alerts, QList<qsizetype>{prompts.size()});
        EXPECT_EQ(statusOf(damaged), OCRStatus::error);
        // The declined repair leaves the damaged bytes exactly as they were written, and the file
        // after it is still processed.
        EXPECT_EQ(bytesOf(damaged.toLocalFile()), data);
        EXPECT_EQ(statusOf(next), OCRStatus::success);
        EXPECT_EQ(played, QStringList{"completed"});
    }
}

} // namespace
