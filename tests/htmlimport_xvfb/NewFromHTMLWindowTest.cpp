// File ▸ New from HTML… as a user has it: the menu, the address typed into
// the dialog, Create, and the new document window with the imported pages.

#include "window/WindowTestSupport.h"

#include "LoopbackSite.h"
#include "WebEngineTestSetup.h"
#include "app/RZPDFDocumentWindow.h"
#include "htmlimport/RZImportFromHTMLDialog.h"
#include "model/RZPDFDocument.h"
#include "platform/Alert.h"
#include "platform/UserDefaults.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "widgets/RZMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

// Runs before main(), as part of static initialisation, where no test can fail. The result is kept
// so that each test can assert it first.
const bool webEngineReady = htmlimporttest::prepareWebEngine();

// Finds the dialog among the application's top-level windows, since the menu gives no pointer to
// it. A hidden dialog does not count, so null also means that a dialog was closed but is not yet
// deleted.
RZImportFromHTMLDialog *shownImportDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<RZImportFromHTMLDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Starts each test with the import settings it depends on removed, and collects alerts instead of
// showing them. An alert therefore never blocks a test, and its text can be checked or printed.
struct NewFromHTMLWindowTest : windowtest::WithApplication {
    QStringList alerts;
    NewFromHTMLWindowTest()
    {
        // Holds a pointer to this fixture, so the destructor has to put a responder without one in
        // its place.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts << alert.messageText;
            return 0;
        });
        platform::UserDefaults &d = platform::UserDefaults::standardUserDefaults();
        for (const char *key : {"HTMLImportLevel", "HTMLImportURL", "HTMLImportFollow", "HTMLImportIncludeURLs"})
            d.removeObject(QString::fromLatin1(key));
    }
    ~NewFromHTMLWindowTest() override { platform::Alert::setResponder([](const platform::Alert &) { return 0; }); }

    // A document window in front, whose File ▸ New from HTML… the user
    // chooses: the import dialog once it is active, or null. `opened` is
    // the document of that window.
    RZImportFromHTMLDialog *importDialogFromAWindow(RZPDFDocument **opened = nullptr)
    {
        // The command is chosen from a document window's menu, so there has to be a document
        // first.
        RZPDFDocument *document = open(windowtest::writeFile(windowtest::numberedPages(1), QStringLiteral("Any.pdf")));
        if (opened)
            *opened = document;
        RZPDFDocumentWindow *window = document ? windowOf(document) : nullptr;
        if (!window || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs))
            return nullptr;
        // The window must be active before the menu is used. Each step here is a wait with a
        // bound, and a step that fails gives null, which the tests assert on.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs)
            || !windowtest::popUpAndClick(delegate.mainMenu(), window, QStringLiteral("newFromHTML:")))
            return nullptr;
        // Set by the waiting condition itself. If that wait runs out, the || ends the test of
        // conditions before the null dialog is used.
        RZImportFromHTMLDialog *dialog = nullptr;
        if (!ledrintest::waitUntil([&] { return (dialog = shownImportDialog()) != nullptr; })
            || !QTest::qWaitForWindowActive(dialog, ledrintest::hangBoundMs))
            return nullptr;
        return dialog;
    }
};

TEST_F(NewFromHTMLWindowTest, ImportsALoopbackSiteIntoANewDocument)
{
    ASSERT_TRUE(webEngineReady);
    htmlimporttest::LoopbackSite site;
    // The link is relative, so second.html has to be resolved against the start page to reach
    // /site/second.html. The test sets no level, so the dialog's default must be enough to follow
    // it.
    site.pages["/site/index.html"] = {"<html><head><title>Loopback Start</title></head><body>"
                                      "<h1>Hello from the loopback site</h1>"
                                      "<p><a href=\"second.html\">The second page</a></p></body></html>"};
    site.pages["/site/second.html"] = {"<html><head><title>Second</title></head><body>"
                                       "<p>Words of the second page</p></body></html>"};

    RZPDFDocument *first = nullptr;
    RZImportFromHTMLDialog *dialog = importDialogFromAWindow(&first);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->windowTitle().contains(QStringLiteral("New from HTML"))) << dialog->windowTitle().toStdString();
    auto *url = dialog->findChild<QLineEdit *>(QStringLiteral("url"));
    ASSERT_NE(url, nullptr);
    QTest::mouseClick(url, Qt::LeftButton, {}, url->rect().center());
    // Selects whatever address the field already shows, so that the typing replaces it rather than
    // adding to it.
    QTest::keyClick(url, Qt::Key_A, Qt::ControlModifier);
    windowtest::typeKeys(dialog, site.url("/site/index.html"));
    EXPECT_EQ(url->text(), site.url("/site/index.html"));

    // Taken before Create, because the window opened first already has a document in the list.
    const qsizetype before = controller.documents().size();
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("create"));
    ASSERT_NE(create, nullptr);
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());

    // Waits for either outcome, so a failed import ends the wait at once and the next line prints
    // its alert instead of a bare timeout.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return controller.documents().size() > before || !alerts.isEmpty(); }));
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(' ').toStdString();
    auto *made = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, first);
    RZPDFDocumentWindow *madeWindow = windowOf(made);
    ASSERT_NE(madeWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(madeWindow, ledrintest::hangBoundMs));
    // The imported pages are not yet saved anywhere by the user, so the document has to count as
    // changed.
    EXPECT_TRUE(made->isDocumentEdited());
    EXPECT_TRUE(ledrintest::waitUntil([] { return shownImportDialog() == nullptr; }));
    // The settings were kept.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("HTMLImportURL")),
              site.url("/site/index.html"));

    // Saved to a file so that other PDF readers judge the bytes, not only the code that wrote
    // them.
    const QString saved = ledrintest::makeTempDir(QStringLiteral("html")) + QStringLiteral("/Imported.pdf");
    platform::Error error;
    ASSERT_TRUE(made->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // Asserted along with the check, so that a machine without qpdf fails here and does not pass
    // unchecked.
    bool available = false;
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
    EXPECT_TRUE(available);
    const QString firstPage = ledrintest::textWithPoppler(pdf, 1);
    EXPECT_TRUE(firstPage.contains("Hello from the loopback site")) << firstPage.toStdString();
    // The page's HTML does not contain its own address, so finding it in the text shows that the
    // import printed it there.
    EXPECT_TRUE(firstPage.contains(site.url("/site/index.html"))) << firstPage.toStdString();
    // The last page is read instead of page 2, so the test holds however many sheets the start
    // page takes.
    const QString secondPage = ledrintest::textWithPoppler(pdf, made->pageCount());
    EXPECT_TRUE(secondPage.contains("Words of the second page")) << secondPage.toStdString();
    EXPECT_TRUE(secondPage.contains(site.url("/site/second.html"))) << secondPage.toStdString();
}

// A path typed into the dialog is taken as the file's address; a path
// relative to nothing, or one to no file, is refused with an alert that
// says what the address needs, and the dialog stays.
TEST_F(NewFromHTMLWindowTest, ATypedPathImportsThatFileAndOtherPathsSayWhatIsNeeded)
{
    ASSERT_TRUE(webEngineReady);
    const QString folder = ledrintest::makeTempDir(QStringLiteral("site"));
    const QString page = folder + QStringLiteral("/index.html");
    {
        // The block closes the file, and so writes it out, before the import reads it.
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body><p>Words of a page on this computer</p></body></html>");
    }
    RZImportFromHTMLDialog *dialog = importDialogFromAWindow();
    ASSERT_NE(dialog, nullptr);
    auto *url = dialog->findChild<QLineEdit *>(QStringLiteral("url"));
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("create"));
    ASSERT_TRUE(url && create);
    // Replaces the whole address each time, so one dialog can serve the refused paths and then the
    // good one.
    const auto typeAndCreate = [&](const QString &text) {
        QTest::mouseClick(url, Qt::LeftButton, {}, url->rect().center());
        QTest::keyClick(url, Qt::Key_A, Qt::ControlModifier);
        windowtest::typeKeys(dialog, text);
        QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    };

    // The relative path gives no address at all, while the absolute one gives an address whose
    // file does not exist. The second alert therefore has to name the full path.
    const struct {
        QString typed, alert;
    } refused[] = {{QStringLiteral("site/index.html"), QStringLiteral("No web address was found.")},
                   {folder + QStringLiteral("/missing.html"),
                    QStringLiteral("There is no file at “%1/missing.html”.").arg(folder)}};
    for (const auto &c : refused) {
        // Cleared for each case, or the wait would end at once on the alert of the case before.
        alerts.clear();
        typeAndCreate(c.typed);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !alerts.isEmpty(); })) << c.typed.toStdString();
        EXPECT_EQ(alerts.first(), c.alert);
        // It has to be the same dialog still open, not a new one in its place; the next case types
        // into its fields again.
        EXPECT_EQ(shownImportDialog(), dialog);
    }

    // Drops the last refusal, which would otherwise end the wait below and fail the import before
    // it had run.
    alerts.clear();
    const qsizetype before = controller.documents().size();
    typeAndCreate(page);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return controller.documents().size() > before || !alerts.isEmpty(); }));
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(' ').toStdString();
    auto *made = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_NE(made, nullptr);
    const QString saved = ledrintest::makeTempDir(QStringLiteral("html")) + QStringLiteral("/Local.pdf");
    platform::Error error;
    ASSERT_TRUE(made->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("application/pdf"),
                                platform::Document::SaveAsOperation, &error));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = ledrintest::textWithPoppler(file.readAll(), 1);
    EXPECT_TRUE(text.contains("Words of a page on this computer")) << text.toStdString();
}

} // namespace
