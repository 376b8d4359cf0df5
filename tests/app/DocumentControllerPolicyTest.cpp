/*
 * Exercises the document controller's rules for its open panel, new documents, linked PDF
 * destinations and duplicates. The fixture's factory hands out FakePDFDocument objects and keeps
 * their pointers in made, so a test can read back what the controller asked of them. Panels are
 * mostly answered through a sheet responder that runs inside the controller's call, so results can
 * be checked as soon as that call returns. Preferences and controller share one fresh store of
 * user defaults, which keeps the tests apart.
 */
#include "app/KWAppDelegate.h"
#include "foundation/KWPreferencesManager.h"
#include "app/RZPDFDocumentController.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"
#include "FakePDFDocument.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

// Members are built from top to bottom: the preferences need the store, and the controller is
// destroyed before both. The pointers in made are not owned here.
struct ControllerTest : ::testing::Test {
    std::unique_ptr<platform::UserDefaults> defaults = apptest::freshDefaults();
    KWPreferencesManager prefs{defaults.get()};
    RZPDFDocumentController controller;
    std::vector<FakePDFDocument *> made;
    bool nextReadable = true;

    ControllerTest()
    {
        controller.setUserDefaults(defaults.get());
        controller.setPreferencesManager(&prefs);
        // nextReadable is read when a document is made, so a test can change it between two opens.
        controller.setDocumentFactory([this](const QString &) {
            auto *d = new FakePDFDocument;
            d->readable = nextReadable;
            made.push_back(d);
            return d;
        });
    }

    QString makeFile(const QString &name)
    {
        const QString path = ledrintest::makeTempDir(QStringLiteral("docs")) + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The fake document ignores the bytes, so a header and an end mark will do. They are
        // flushed to the file when f closes on return.
        f.write("%PDF-1.4\n%%EOF\n");
        return path;
    }
};

TEST_F(ControllerTest, SecondOpenRequestWhileAPanelIsUpIsDropped)
{
    bool secondAnswered = false;
    QFileDialog *shown = nullptr;
    // The second request is made from inside the responder, while the first panel still counts as
    // current. If it were let through, the responder would run again and ask for yet another
    // panel, without end.
    apptest::AnsweredSheets sheets([&](QDialog *d) {
        shown = qobject_cast<QFileDialog *>(d);
        EXPECT_EQ(controller.currentOpenPanel(), shown);
        controller.beginOpenPanel(new QFileDialog, {}, [&](int) { secondAnswered = true; });
        return int(QDialog::Rejected);
    });
    controller.openDocument();
    EXPECT_EQ(sheets.count, 1);
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(secondAnswered);
    EXPECT_EQ(controller.currentOpenPanel(), nullptr);

    // Once the panel is gone the next request shows one again.
    controller.openDocument();
    EXPECT_EQ(sheets.count, 2);
}

TEST_F(ControllerTest, OpenPanelIsDeclinedBeforeLaunchWithThePreferenceOffAndWhileRestoring)
{
    // The controller isn't handed the delegate; the launch state set below reaches it through the
    // shared one, hence the check that this is it.
    KWAppDelegate delegate(defaults.get());
    ASSERT_EQ(KWAppDelegate::sharedDelegate(), &delegate);
    struct Row {
        bool launched, preference, restoring, shown;
    };
    // A panel is shown when not restoring and either launched or with the preference on. Row
    // {false, false, false} fails the second condition, {true, true, true} the first.
    const Row rows[] = {
        {false, false, false, false}, {false, true, false, true}, {true, false, false, true},
        {true, true, false, true},    {true, true, true, false},  {false, true, true, false},
    };
    for (const Row &r : rows) {
        delegate.setFullyLaunched(r.launched);
        prefs.setShowOpenFileOnLaunch(r.preference);
        controller.setReopenDocumentRequested(r.restoring);
        apptest::AnsweredSheets sheets;
        // -1 is neither Accepted nor Rejected, so the check below proves that the callback ran,
        // for a declined panel as well as a shown one.
        int result = -1;
        controller.beginOpenPanel(new QFileDialog, {}, [&](int code) { result = code; });
        EXPECT_EQ(sheets.count, r.shown ? 1 : 0) << r.launched << r.preference << r.restoring;
        EXPECT_EQ(result, int(QDialog::Rejected));
        // The restoring flag serves one request: the last two rows set it, and it must be off
        // afterwards.
        EXPECT_FALSE(controller.reopenDocumentRequested());
    }
}

TEST_F(ControllerTest, ChosenFolderIsRememberedOnlyOnOpen)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("chosen"));
    // Captured by reference, so changing it later changes what the same responder answers.
    int answer = QDialog::Rejected;
    apptest::AnsweredSheets sheets([&](QDialog *d) {
        static_cast<QFileDialog *>(d)->setDirectory(folder);
        return answer;
    });
    controller.beginOpenPanel(new QFileDialog, {}, {});
    EXPECT_TRUE(prefs.localDocumentsPath().isNull());

    answer = QDialog::Accepted;
    controller.beginOpenPanel(new QFileDialog, {}, {});
    EXPECT_EQ(prefs.localDocumentsPath(), folder);
    EXPECT_EQ(defaults->stringForKey(RZOpenPanelLastRootDirectoryKey), folder);
}

TEST_F(ControllerTest, OpenPanelStartsInTheLastFolderButNeverInAScriptsFolder)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString existing = ledrintest::makeTempDir(QStringLiteral("last"));
    const QString scripts = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Scripts/mail");
    // Pairs of remembered folder and expected start. The scripts folders give the documents folder
    // though the test doesn't create them, while another missing folder gives an empty string, so
    // the scripts rule has to win over the check for existence.
    const std::pair<QString, QString> cases[] = {
        {existing, existing},
        {QStringLiteral("/Users/ann/Library/Application Scripts/com.example"), documents},
        {scripts, documents},
        {existing + QStringLiteral("/gone"), QString()},
        {QString(), QString()},
    };
    for (const auto &[last, start] : cases) {
        defaults->setObject(RZOpenPanelLastRootDirectoryKey, last.isEmpty() ? QVariant() : QVariant(last));
        EXPECT_EQ(controller.openPanelStartDirectory(), start) << qPrintable(last);
    }
    defaults->setObject(RZOpenPanelLastRootDirectoryKey, existing);
    QString shownIn;
    apptest::AnsweredSheets sheets([&](QDialog *d) {
        shownIn = static_cast<QFileDialog *>(d)->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    controller.openDocument();
    EXPECT_EQ(shownIn, existing);
}

TEST_F(ControllerTest, OpenPanelOffersPdfImagesAndWordButNeverEps)
{
    const QStringList types = controller.readableTypes();
    ASSERT_FALSE(types.isEmpty());
    EXPECT_EQ(types.first(), QStringLiteral("application/pdf"));
    EXPECT_TRUE(types.contains(QStringLiteral("image/png")));
    EXPECT_TRUE(types.contains(QStringLiteral("image/jpeg")));
    // The Word and XML types have to stay the last three, in this order.
    EXPECT_EQ(types.mid(types.size() - 3),
              (QStringList{QStringLiteral("application/msword"),
                           QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
                           QStringLiteral("application/xml")}));
    for (const char *eps : {"image/x-eps", "application/postscript", "image/eps"})
        EXPECT_FALSE(types.contains(QString::fromLatin1(eps))) << eps;

    const QStringList filters = controller.openPanelNameFilters();
    ASSERT_FALSE(filters.isEmpty());
    // The first filter gathers these patterns together, so one choice in the panel covers PDF,
    // images and Word files.
    for (const char *pattern : {"*.pdf", "*.png", "*.doc", "*.docx", "*.xml"})
        EXPECT_TRUE(filters.first().contains(QString::fromLatin1(pattern))) << pattern;
    EXPECT_FALSE(filters.first().contains(QStringLiteral("*.eps")));

    QStringList offered;
    apptest::AnsweredSheets sheets([&](QDialog *d) {
        offered = static_cast<QFileDialog *>(d)->nameFilters();
        return int(QDialog::Rejected);
    });
    controller.openDocument();
    EXPECT_EQ(offered, filters);
}

TEST_F(ControllerTest, OpeningADocumentClosesTheOpenPanel)
{
    const QString path = makeFile(QStringLiteral("arrives.pdf"));
    // Saved by hand, because AnsweredSheets would answer the panel at once and nothing would stay
    // open.
    const platform::Sheet::Responder previous = platform::Sheet::responder();
    platform::Sheet::setResponder({}); // a real panel, left open
    int result = -1;
    controller.beginOpenPanel(new QFileDialog, {}, [&](int code) { result = code; });
    QPointer<QFileDialog> panel = controller.currentOpenPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());

    // The arriving document ends the panel like a cancel: the callback turns result from -1 into
    // Rejected, and the controller forgets the panel.
    controller.openDocument(QUrl::fromLocalFile(path), true);
    platform::Sheet::setResponder(previous);
    EXPECT_EQ(result, int(QDialog::Rejected));
    EXPECT_EQ(controller.currentOpenPanel(), nullptr);
    EXPECT_EQ(controller.documents().size(), 1);
}

TEST_F(ControllerTest, NewDocumentKindsAndTheFlagsThatChooseThem)
{
    controller.newDocument();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->pages, 1);
    // These match the fake's defaultSize and defaultRotation. pageRect starts empty and
    // pageRotation at -1, so both values were passed in by setBlankPage.
    EXPECT_EQ(made[0]->pageRect, QRectF(0, 0, 595, 842));
    EXPECT_EQ(made[0]->pageRotation, 90);
    EXPECT_EQ(made[0]->blankInfoCount, 1);

    controller.newBlankDocument();
    ASSERT_EQ(made.size(), 2u);
    // An empty document gets neither a page nor blank information, and the one-pager flag is on
    // after the call.
    EXPECT_EQ(made[1]->pages, 0);
    EXPECT_EQ(made[1]->blankInfoCount, 0);
    EXPECT_FALSE(made[1]->portfolio);
    EXPECT_TRUE(controller.openNewOnePager());

    controller.newPortfolioDocument();
    ASSERT_EQ(made.size(), 3u);
    // setPortfolioFirstPage sets portfolio and a page count of 1 itself, so the information is
    // blanked here as for a one-pager.
    EXPECT_TRUE(made[2]->portfolio);
    EXPECT_EQ(made[2]->portfolioPageCount, 1);
    EXPECT_EQ(made[2]->pageRotation, 90);
    EXPECT_EQ(made[2]->blankInfoCount, 1);
    EXPECT_TRUE(controller.openNewOnePager());
    EXPECT_FALSE(controller.openNewPortfolio());

    // After any of them the next New is a one-pager again.
    controller.newDocument();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[3]->pages, 1);
    EXPECT_FALSE(made[3]->portfolio);
    EXPECT_EQ(controller.documents().size(), 4);
}

TEST_F(ControllerTest, BlankDocumentInfoOnlyWhenExactlyOnePageResulted)
{
    controller.setDocumentFactory([this](const QString &) {
        auto *d = new FakePDFDocument;
        // setBlankPage then returns without making a page, so pageCount stays 0 and
        // blankDocumentInfo must not be called.
        d->blankPageFails = true;
        made.push_back(d);
        return d;
    });
    controller.newDocument();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->blankInfoCount, 0);
}

TEST_F(ControllerTest, LinkedPdfDestinationIsUsedOnceUnderItsExactPath)
{
    apptest::RecordedAlerts alerts;
    const QString path = makeFile(QStringLiteral("Target.PDF"));
    // Same file, other text: the lookup goes by the path as written, and a miss must not use up
    // the destination.
    const QString otherSpelling = QFileInfo(path).absolutePath() + QStringLiteral("/./Target.PDF");

    // The fake has no code that fetches its destination, so it is still waiting and the test can
    // take it.
    controller.openPDFAtPath(path, QStringLiteral("page 3"));
    ASSERT_EQ(controller.documents().size(), 1);
    EXPECT_FALSE(controller.destinationToOpenDocumentAtPath(otherSpelling).isValid());
    EXPECT_EQ(controller.destinationToOpenDocumentAtPath(path).toString(), QStringLiteral("page 3"));
    EXPECT_FALSE(controller.destinationToOpenDocumentAtPath(path).isValid());

    // Already open: the document does not ask again, so nothing is kept.
    controller.openPDFAtPath(path, QStringLiteral("page 5"));
    EXPECT_FALSE(controller.destinationToOpenDocumentAtPath(path).isValid());

    // No such file: nothing opens and nothing is remembered.
    const QString missing = QFileInfo(path).absolutePath() + QStringLiteral("/missing.pdf");
    controller.openPDFAtPath(missing, QStringLiteral("page 1"));
    EXPECT_FALSE(controller.destinationToOpenDocumentAtPath(missing).isValid());

    // A file that fails to open is reported and leaves no destination behind.
    nextReadable = false;
    const QString broken = makeFile(QStringLiteral("broken.pdf"));
    controller.openPDFAtPath(broken, QStringLiteral("page 2"));
    EXPECT_FALSE(controller.destinationToOpenDocumentAtPath(broken).isValid());
    // One alert is the total for the whole test, the earlier opens included.
    EXPECT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(controller.documents().size(), 1);
}

TEST_F(ControllerTest, DuplicateShowsNoPagePositionInItsTitle)
{
    const QString path = makeFile(QStringLiteral("original.pdf"));
    platform::Error error;
    platform::Document *copy = controller.duplicateDocumentWithContentsOfUrl(QUrl::fromLocalFile(path), true,
                                                                             QStringLiteral("original copy"), &error);
    ASSERT_NE(copy, nullptr) << qPrintable(error.localizedDescription());
    // The cast holds because the fixture's factory makes FakePDFDocument objects. suppressPages
    // starts false, so it was set during the call.
    EXPECT_TRUE(static_cast<FakePDFDocument *>(copy)->suppressPages);
}

TEST(RZPDFDocumentController, WithoutADocumentFactoryNothingOpensAndTheUserIsTold)
{
    const auto defaults = apptest::freshDefaults();
    RZPDFDocumentController controller;
    controller.setUserDefaults(defaults.get());
    apptest::RecordedAlerts alerts;
    const QString path = ledrintest::makeTempDir(QStringLiteral("nomodel")) + QStringLiteral("/a.pdf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    // Closed first, so the file has its content before the controller is asked to open it.
    f.close();

    controller.newDocument();
    controller.openDocument(QUrl::fromLocalFile(path), true);
    EXPECT_TRUE(controller.documents().isEmpty());
    // One alert for the new document and one for the file.
    EXPECT_EQ(alerts.alerts.size(), 2u);
}

} // namespace
