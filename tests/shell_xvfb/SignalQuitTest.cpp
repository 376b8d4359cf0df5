// The system asking the application to end (SIGTERM, as at logout or from
// `kill`) ended it on the spot: changes were lost, and a conversion left its
// work folder, a copy of the user's file in it, in the temporary folder. It
// is now a quit that asks nothing and keeps what autosave would.
#include "ShellSession.h"

#include "app/KWAppDelegate.h"
#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZExternalConverter.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFEarlyReading.h"
#include "platform/TerminationSignals.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

using namespace shelltest;

const QString SignalTitle = QStringLiteral("Kept at the signal");

void editThenSignal(bool autosaves)
{
    KWPreferencesManager::sharedManager()->setEnableAutosaves(autosaves);
    editDocumentTitle(SignalTitle);
    ::raise(SIGTERM);
}

const RegisterScenario autosaving(QStringLiteral("signal-after-edit"), [] { editThenSignal(true); });
const RegisterScenario keptAside(QStringLiteral("signal-after-edit-no-autosave"), [] { editThenSignal(false); });

// Reports the document that came back and whether it holds unsaved changes.
const RegisterScenario reportThenSignal(QStringLiteral("signal-after-report"), [] {
    waitForWindow<RZPDFDocumentWindow>(10000);
    auto *document =
        qobject_cast<RZPDFDocument *>(RZPDFDocumentController::sharedController()->documents().value(0));
    if (document && document->pdfDocument())
        report(QStringLiteral("title"),
               document->pdfDocument()->documentAttributes().value(KWPDFDocumentTitleAttribute).toString());
    report(QStringLiteral("changed"), document && document->isDocumentEdited() ? QStringLiteral("1") : QStringLiteral("0"));
    ::raise(SIGTERM);
});

// The file named in LEDRIN_TEST_OPEN is opened as the command line would,
// converted by a stand-in for LibreOffice that never ends.
const RegisterScenario signalWhileConverting(QStringLiteral("signal-while-converting"), [] {
    RZExternalConverter::setDefaultProgram(RZExternalConverter::Kind::LibreOffice,
                                           qEnvironmentVariable("LEDRIN_TEST_FAKE_SOFFICE"));
    KWAppDelegate::sharedDelegate()->openFiles({qEnvironmentVariable("LEDRIN_TEST_OPEN")});
    const QDir temporary(QDir::tempPath());
    const auto working = [&] {
        return temporary.entryList({QStringLiteral("ledrin-convert-*")}, QDir::Dirs).size() == 1
            && QFile::exists(qEnvironmentVariable("LEDRIN_TEST_FAKE_PID"));
    };
    report(QStringLiteral("converting"), QTest::qWaitFor(working, ledrintest::hangBoundMs) ? QStringLiteral("1") : QStringLiteral("0"));
    ::raise(SIGTERM);
});

// A copy of a file held far longer than the tests wait, as a read that
// never comes back would hold it; told once the application answers the
// signal, which it does from its launch's first steps on.
std::atomic<bool> heldCopyBegun{false};
QByteArray heldCopy(int handle)
{
    ::close(handle);
    while (!platform::TerminationSignals::isAnswering())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    heldCopyBegun = true;
    report(QStringLiteral("copying"), QStringLiteral("1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * ledrintest::hangBoundMs));
    return QByteArray();
}

// The file named first is read as main() reads it at launch, its copy held:
// the launch's opening waits for it, with no event loop running.
const RegisterLaunchScenario heldOpening(QStringLiteral("signal-while-opening"), [] {
    static RZPDFEarlyReading early(0, nullptr);
    early.start(QCoreApplication::arguments().value(1), heldCopy);
});

// Once the application handles events, the file named in LEDRIN_TEST_OPEN
// is opened as a script's open or the Open panel's would, while a read of
// it like the launch's holds its copy: the opening waits for that read.
const RegisterScenario heldLaterOpening(QStringLiteral("signal-while-opening-later"), [] {
    static RZPDFEarlyReading early(0, nullptr);
    const QString file = qEnvironmentVariable("LEDRIN_TEST_OPEN");
    early.start(file, heldCopy);
    // The read is under way on its own thread before the opening waits for it.
    if (QTest::qWaitFor([] { return heldCopyBegun.load(); }, ledrintest::hangBoundMs))
        KWAppDelegate::sharedDelegate()->openFiles({file});
});

QByteArray fileContents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList hiddenLeftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ShellSignalQuit, ASignalQuitsKeepingWhatAutosaveKeeps)
{
    const struct {
        const char *scenario;
        bool inPlace;
    } cases[] = {{"signal-after-edit", true}, {"signal-after-edit-no-autosave", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        const Session session;
        const QString folder = ledrintest::makeTempDir(QStringLiteral("files"));
        const QString file = folder + QStringLiteral("/Report.pdf");
        ASSERT_TRUE(ledrintest::writeFile(file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).data()));
        const QByteArray before = fileContents(file);

        const Outcome first = session.run(QString::fromLatin1(c.scenario), {file});
        EXPECT_TRUE(first.finished) << qPrintable(first.errors);
        EXPECT_EQ(first.exitCode, 0) << qPrintable(first.errors);
        EXPECT_EQ(first.value(QStringLiteral("edited")), QStringLiteral("1")) << qPrintable(first.output);
        EXPECT_TRUE(hiddenLeftovers(folder).isEmpty()) << qPrintable(hiddenLeftovers(folder).join(u' '));
        const QByteArray after = fileContents(file);
        if (c.inPlace) {
            EXPECT_NE(after, before);
            bool qpdf = false;
            QString check;
            EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(after, {}, &qpdf, &check)) << qPrintable(check);
            ASSERT_TRUE(qpdf) << "qpdf is needed";
        } else {
            EXPECT_EQ(after, before);
        }

        // The next start shows the change, saved or still to be saved.
        const Outcome second = session.run(QStringLiteral("signal-after-report"));
        EXPECT_TRUE(second.finished) << qPrintable(second.errors);
        EXPECT_EQ(second.value(QStringLiteral("title")), SignalTitle) << qPrintable(second.output);
        EXPECT_EQ(second.value(QStringLiteral("changed")), c.inPlace ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

TEST(ShellSignalQuit, ASignalDuringAConversionLeavesNothingBehind)
{
    const Session session;
    const QString folder = ledrintest::makeTempDir(QStringLiteral("convert"));
    const QString temporary = folder + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QString pidFile = folder + QStringLiteral("/soffice.pid");
    const QString fake = folder + QStringLiteral("/soffice");
    ASSERT_TRUE(ledrintest::writeFile(fake, "#!/bin/sh\necho $$ > \"$LEDRIN_TEST_FAKE_PID\"\nexec sleep 600\n"));
    ASSERT_TRUE(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString word = folder + QStringLiteral("/memo.xml");
    ASSERT_TRUE(ledrintest::writeFile(word, "<?xml version=\"1.0\"?><?mso-application progid=\"Word.Document\"?>"
                                            "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/"
                                            "wordml\"><w:body><w:p><w:r><w:t>Memo</w:t></w:r></w:p></w:body>"
                                            "</w:wordDocument>"));
    // The child takes these from the environment it is started with.
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    qputenv("LEDRIN_TEST_FAKE_SOFFICE", QFile::encodeName(fake));
    qputenv("LEDRIN_TEST_FAKE_PID", QFile::encodeName(pidFile));
    qputenv("LEDRIN_TEST_OPEN", QFile::encodeName(word));
    const Outcome outcome = session.run(QStringLiteral("signal-while-converting"));
    qputenv("TMPDIR", savedTemporary);
    qunsetenv("LEDRIN_TEST_FAKE_SOFFICE");
    qunsetenv("LEDRIN_TEST_FAKE_PID");
    qunsetenv("LEDRIN_TEST_OPEN");

    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.errors);
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.errors);
    ASSERT_EQ(outcome.value(QStringLiteral("converting")), QStringLiteral("1")) << qPrintable(outcome.output);
    EXPECT_TRUE(QDir(temporary).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << qPrintable(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' '));
    // The converting program went with it.
    const pid_t pid = pid_t(fileContents(pidFile).trimmed().toInt());
    ASSERT_GT(pid, 0);
    const bool ended = ledrintest::waitUntil([pid] { return ::kill(pid, 0) != 0; }, ledrintest::hangBoundMs);
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(pid, SIGKILL); // the test fails; nothing is left running
}

// An opening that waits on the main thread for a read of its file that never
// comes back held the system's request to end the application: at launch,
// before any event loop runs, until a timer ended the program by the signal
// itself, nothing tidied (the opening waited minutes for a damaged page
// tree); later, for good. The opening stops waiting, and the application
// ends as a quit, with status 0; the read holds its end a few seconds at
// most.
TEST(ShellSignalQuit, ASignalEndsAnOpeningWaitingForItsFile)
{
    const struct {
        const char *scenario;
        bool atLaunch; // the file named on the command line
    } cases[] = {{"signal-while-opening", true}, {"signal-while-opening-later", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scenario);
        const Session session;
        const QString file = ledrintest::makeTempDir(QStringLiteral("opening")) + QStringLiteral("/Held.pdf");
        ASSERT_TRUE(
            ledrintest::writeFile(file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("Held")).data()));
        qputenv("LEDRIN_TEST_OPEN", QFile::encodeName(file));
        const std::unique_ptr<QProcess> app(
            session.start(QString::fromLatin1(c.scenario), c.atLaunch ? QStringList{file} : QStringList()));
        qunsetenv("LEDRIN_TEST_OPEN");
        QByteArray output;
        const bool opening = ledrintest::waitUntil([&] {
            output += app->readAllStandardOutput();
            return output.contains("copying=1") || app->state() == QProcess::NotRunning;
        });
        ASSERT_TRUE(opening && output.contains("copying=1")) << output.constData();
        app->terminate();
        const bool ended = app->waitForFinished(ledrintest::hangBoundMs);
        EXPECT_TRUE(ended) << "the signal waited for the opening";
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        if (!ended) {
            app->kill();
            app->waitForFinished(ledrintest::hangBoundMs);
        }
    }
}
