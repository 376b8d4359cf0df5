// A change survives the application being killed: the first autosave comes
// a few seconds after the change, the session record names the document,
// and the next start reopens it with the change, which then follows the
// usual quit rules.
#include "ShellSession.h"

#include "app/RZPDFDocumentController.h"
#include "app/RZPDFDocumentWindow.h"
#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace {

using namespace shelltest;

const QString NewTitle = QStringLiteral("Recovered Title");

void editTitle()
{
    editDocumentTitle(NewTitle);
}

const RegisterScenario editInPlace(QStringLiteral("edit-title"), [] {
    KWPreferencesManager::sharedManager()->setEnableAutosaves(true);
    editTitle();
});

const RegisterScenario editKeptAside(QStringLiteral("edit-title-no-autosave"), [] {
    KWPreferencesManager::sharedManager()->setEnableAutosaves(false);
    editTitle();
});

// Reports the document that came back, then quits, answering "Save" to
// any question about unsaved changes.
void reportAndQuit()
{
    platform::Alert::setResponder([](const platform::Alert &alert) {
        report(QStringLiteral("asked"), alert.messageText);
        return 0;
    });
    QWidget *window = waitForWindow<RZPDFDocumentWindow>();
    auto *document =
        qobject_cast<RZPDFDocument *>(RZPDFDocumentController::sharedController()->documents().value(0));
    report(QStringLiteral("open"), document ? document->filePath() : QString());
    if (document && document->pdfDocument())
        report(QStringLiteral("title"),
               document->pdfDocument()->documentAttributes().value(KWPDFDocumentTitleAttribute).toString());
    report(QStringLiteral("changed"), document && document->isDocumentEdited() ? QStringLiteral("1") : QStringLiteral("0"));
    if (window)
        press(window, Qt::Key_Q, Qt::ControlModifier);
    else if (QWidget *panel = waitForWindowWhere([](QWidget *w) { return w->inherits("QFileDialog"); }))
        press(panel, Qt::Key_Escape), QCoreApplication::exit(0);
}

const RegisterScenario reportKeepingPreferences(QStringLiteral("report-and-quit"), reportAndQuit);
const RegisterScenario reportAutosaving(QStringLiteral("report-and-quit-autosaving"), [] {
    KWPreferencesManager::sharedManager()->setEnableAutosaves(true);
    reportAndQuit();
});

} // namespace

TEST(ShellCrashRecovery, AChangeSurvivesAKillAndFollowsTheQuitRules)
{
    // The second start reopens the document; with autosave turned on again
    // there, a change recovered from the copy goes into the file as any
    // other change would, without a question.
    const struct {
        const char *scenario;
        bool inPlace;
        const char *restart;
        bool pendingAfterRestart;
    } cases[] = {{"edit-title", true, "report-and-quit", false},
                 {"edit-title-no-autosave", false, "report-and-quit", true},
                 {"edit-title-no-autosave", false, "report-and-quit-autosaving", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " then " + c.restart);
        const Session session;
        const QString file = session.folder() + QStringLiteral("/Report.pdf");
        ASSERT_TRUE(ledrintest::writeFile(
            file, ledrintest::PdfFixtureBuilder().addTextPage(QStringLiteral("One")).addTextPage(QStringLiteral("Two")).data()));
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        std::unique_ptr<QProcess> first(session.start(QString::fromLatin1(c.scenario), {file}));
        QString output;
        ASSERT_TRUE(ledrintest::waitUntil(
            [&] {
                output += QString::fromUtf8(first->readAllStandardOutput());
                return output.contains(QStringLiteral("edited="));
            }));
        EXPECT_TRUE(output.contains(QStringLiteral("edited=1"))) << qPrintable(output);
        // Within a few seconds the change is kept somewhere: in the file
        // itself, or in the private copy the record names.
        const QString copies = session.folder() + QStringLiteral("/data");
        QByteArray copy; // the private copy's path, once there is one
        const auto kept = [&] {
            if (c.inPlace) {
                QFile f(file);
                return f.open(QIODevice::ReadOnly) && f.readAll() != before;
            }
            QProcess find;
            find.start(QStringLiteral("find"), {copies, QStringLiteral("-path"), QStringLiteral("*Autosave*"),
                                                QStringLiteral("-type"), QStringLiteral("f")});
            find.waitForFinished(ledrintest::hangBoundMs);
            copy = find.readAllStandardOutput().trimmed().split('\n').value(0);
            return !copy.isEmpty();
        };
        EXPECT_TRUE(ledrintest::waitUntil(kept));
        // A copy kept aside comes back only once the session record, written
        // after it, names it (the file itself the record named from the start).
        const auto recorded = [&] {
            // Look again each time: the first file found may have been the
            // copy's temporary twin, renamed into place since.
            if (!kept())
                return false;
            QDirIterator settings(session.folder() + QStringLiteral("/config"), QDir::Files,
                                  QDirIterator::Subdirectories);
            while (settings.hasNext()) {
                QFile f(settings.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(copy))
                    return true;
            }
            return false;
        };
        if (!c.inPlace) {
            EXPECT_TRUE(ledrintest::waitUntil(recorded));
        }
        first->kill();
        first->waitForFinished(ledrintest::hangBoundMs);

        const Outcome second = session.run(QString::fromLatin1(c.restart));
        EXPECT_TRUE(second.finished) << qPrintable(second.errors);
        EXPECT_EQ(second.value(QStringLiteral("open")), file) << qPrintable(second.output);
        EXPECT_EQ(second.value(QStringLiteral("title")), NewTitle);
        // Kept in the file, nothing is pending; kept aside, the change is
        // unsaved and Quit asks about it like any other change.
        const bool asks = c.pendingAfterRestart && QLatin1String(c.restart) == QLatin1String("report-and-quit");
        EXPECT_EQ(second.value(QStringLiteral("changed")), c.pendingAfterRestart ? QStringLiteral("1") : QStringLiteral("0"));
        EXPECT_EQ(!second.value(QStringLiteral("asked")).isEmpty(), asks) << qPrintable(second.output);

        // Saved into the file by the autosave or the answer "Save".
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        EXPECT_TRUE(after.contains(NewTitle.toLatin1()) || after != before);
        bool qpdf = false;
        QString report;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(after, {}, &qpdf, &report) || !qpdf) << qPrintable(report);
        const Outcome third = session.run(QStringLiteral("report-and-quit"));
        EXPECT_EQ(third.value(QStringLiteral("title")), NewTitle) << qPrintable(third.output);
        EXPECT_EQ(third.value(QStringLiteral("changed")), QStringLiteral("0"));
    }
}
