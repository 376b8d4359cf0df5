// Quitting after batch recognition ended in a crash: the delegate, and with
// it the batch window, went after the application's own teardown had taken
// the windows' native handles. The real program opens every kind of window,
// panel and sheet once (a driver loaded into it chooses the menu items) and
// is quit by Ctrl+Q and by SIGTERM: it ends with exit status 0 both ways.
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

using ledrintest::ref;

// Each step chooses a menu item (by its command) and waits for the window
// it opens; a step without a command waits for a window of the launch.
const QStringList windowSteps = {
    QStringLiteral("=RZCollectionWindowController"),         // the portfolio opened at launch
    QStringLiteral("ocrFiles:=RZPDFBatchOCRWindowController"), // Recognize Text in Files…
    QStringLiteral("importFromScanner:=KWScanWindowController"),
    QStringLiteral("doPreferences:=KWPreferencesTabViewController"),
    QStringLiteral("doLibrary:=RZLibraryPanel"),
    QStringLiteral("doInspector:=RZPropertiesPanel"),
    QStringLiteral("doForms:=RZFormFieldPane"),
    QStringLiteral("doDocInfo:=KWDocInfoPane"),
    QStringLiteral("doPermissions:=KWPermissionsPane"),
    QStringLiteral("toggleFind:=RZFindWindowController"),
    QStringLiteral("showJavaScriptConsole:=RZPDFJavaScriptConsoleWindow"),
    QStringLiteral("doAboutBox:=KWAboutBox"),
    QStringLiteral("newFromHTML:=RZImportFromHTMLDialog"),
    QStringLiteral("goToPage:=RZGotoPageNumberSheet"),
    QStringLiteral("insertPageNumbers:=RZPageNumberingWindowController"),
    QStringLiteral("printDocument:=QPrintDialog"),
    QStringLiteral("saveDocumentAs:=RZSavePanel"),
    QStringLiteral("openDocument:=QFileDialog"),
};

QString driver()
{
    return QStringLiteral(LEDRIN_WINDOW_DRIVER);
}

// A portfolio of one embedded file.
QByteArray portfolio()
{
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b =
        ledrintest::RawPdfBuilder::withPages(1, &pages, &catalog, {"BT /F1 24 Tf 72 700 Td (Cover) Tj ET"});
    const int data = b.addStream("held", "<< /Type /EmbeddedFile >>");
    const int spec = b.add("<< /Type /Filespec /F (held.txt) /UF (held.txt) /EF << /F " + ref(data) + " >> >>");
    b.appendEntries(catalog, "/Collection << /Type /Collection /View /D >> /Names << /EmbeddedFiles << /Names "
                             "[(held.txt) " + ref(spec) + "] >> >>");
    return b.data();
}

struct DrivenRun {
    bool ready = false;
    QString report;
};

// Starts the program with a document and a portfolio, the driver taking the
// steps; answers once it reports that it is done (or ended first).
DrivenRun openEveryWindow(QProcess &app, const QString &folder)
{
    for (const char *sub : {"runtime", "config", "data", "cache"})
        QDir(folder).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(folder + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString document = folder + QStringLiteral("/document.pdf");
    const QString collection = folder + QStringLiteral("/portfolio.pdf");
    EXPECT_TRUE(ledrintest::writeFile(document, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).data()));
    EXPECT_TRUE(ledrintest::writeFile(collection, portfolio()));
    const QString report = folder + QStringLiteral("/report.txt");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    // No scripts: the program's bus name is no other test's business.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/ledrin-no-bus"));
    env.insert(QStringLiteral("LD_PRELOAD"), driver());
    // Under AddressSanitizer the driver is loaded ahead of its runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    env.insert(QStringLiteral("LEDRIN_DRIVE"), windowSteps.join(QLatin1Char(',')));
    env.insert(QStringLiteral("LEDRIN_DRIVE_REPORT"), report);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QCoreApplication::applicationDirPath() + QStringLiteral("/ledrinpro"), {document, collection});
    EXPECT_TRUE(app.waitForStarted(ledrintest::hangBoundMs));
    const auto written = [&] {
        QFile file(report);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    DrivenRun run;
    run.ready = ledrintest::waitUntil(
        [&] { return written().contains(QStringLiteral("ready")) || app.state() == QProcess::NotRunning; });
    run.report = written();
    run.ready = run.ready && run.report.contains(QStringLiteral("ready"));
    return run;
}

} // namespace

TEST(QuitAfterEveryWindow, CtrlQAndSigtermEndTheProgramWithExitStatusZero)
{
    const QString xdotool = ledrintest::requiredTool(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty());
    ASSERT_TRUE(QFile::exists(driver())) << qPrintable(driver());
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "Ctrl+Q");
        QProcess app;
        const DrivenRun run = openEveryWindow(app, ledrintest::makeTempDir(QStringLiteral("quit")));
        ASSERT_TRUE(run.ready) << qPrintable(run.report);
        for (const QString &step : windowSteps)
            EXPECT_TRUE(run.report.contains(QStringLiteral("shown=") + step.section(QLatin1Char('='), 1)))
                << qPrintable(step) << "\n" << qPrintable(run.report);
        EXPECT_FALSE(run.report.contains(QStringLiteral("missing="))) << qPrintable(run.report);
        if (bySignal) {
            app.terminate();
        } else {
            QProcess key;
            key.start(xdotool, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+q")});
            EXPECT_TRUE(key.waitForFinished(ledrintest::hangBoundMs));
        }
        const bool ended = app.waitForFinished(ledrintest::hangBoundMs);
        if (!ended) {
            app.kill();
            app.waitForFinished(ledrintest::hangBoundMs);
        }
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "the program crashed";
        EXPECT_EQ(app.exitCode(), 0);
    }
}
