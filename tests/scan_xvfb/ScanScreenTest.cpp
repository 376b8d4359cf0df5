/*
 * Drives scanning through the real windows, from the File menu to a saved PDF, against the SANE
 * test backend. One long test takes the same scanner window through two scans: a feeder scan whose
 * pages go into the open document, and a single page scanned once that document's window is
 * closed, which makes a document of its own. Results come back through a signal that fills a list,
 * and the test waits on that list's length. The stages share this state, so their order matters.
 */
#include "SaneTestBackend.h"
#include "ScanImages.h"

#include "app/RZPDFDocumentWindow.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/UserDefaults.h"
#include "scan/KWDeviceBrowserViewController.h"
#include "scan/KWScanPanel.h"
#include "scan/KWScanWindowController.h"
#include "scan/KWScannerDeviceViewController.h"
#include "scan/ScanSession.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "window/WindowTestSupport.h"

#include <QCheckBox>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using ledrin::ScanSession;

using ledrintest::hangBoundMs;
using ledrintest::waitUntil;

namespace {

// GoogleTest builds a fresh fixture for each test, so the backend is set up and the two stored
// choices are dropped before the body runs. A scanner remembered from an earlier run can't then
// decide what is selected.
struct ScanScreen : windowtest::WithApplication {
    ScanScreen()
    {
        configureSaneTestBackend();
        for (const char *key : {"KW_lastUsedDeviceName", "selectFirstScanner"})
            platform::UserDefaults::standardUserDefaults().removeObject(QString::fromLatin1(key));
    }
};

// A null point stands for "the middle". QPoint(0, 0) is null too, so a click can't be aimed at the
// exact top left corner this way.
void click(QWidget *widget, const QPoint &at = {})
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

// A nonzero exit gives an empty string, which fails the caller's search for a phrase. That
// includes exit code 3, which qpdf uses for warnings alone.
QString qpdfCheck(const QString &path)
{
    QProcess process;
    process.start(ledrintest::requiredTool(QStringLiteral("qpdf")), {QStringLiteral("--check"), path});
    process.waitForFinished(hangBoundMs);
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

TEST_F(ScanScreen, ScansFromTheFileMenuIntoTheDocumentThenIntoANewWindow)
{
    const QString folder = ledrintest::makeTempDir(QStringLiteral("scan"));
    const QString path = windowtest::writeFile(windowtest::numberedPages(2), QStringLiteral("Letters.pdf"), folder);
    RZPDFDocument *first = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(0, 0, 100, 100), &first, &view, &window));
    const std::unique_ptr<QMenuBar> menus = windowtest::installMainMenu(window);
    ASSERT_TRUE(windowtest::clickMenuItem(window->menuBar(), QStringLiteral("File"),
                                          QStringLiteral("importFromScanner:")));
    auto *scanner = qobject_cast<KWScanWindowController *>(delegate.scanWindowController());
    ASSERT_NE(scanner, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(scanner, hangBoundMs));
    EXPECT_EQ(scanner->scannerDeviceViewController()->activeDocument(), first);

    // The test backend's scanners are listed; the user picks the first.
    QTreeWidget *outline = scanner->deviceBrowser()->deviceOutlineView();
    QTreeWidgetItem *local = scanner->deviceBrowser()->headerItem(KWDeviceBrowserViewController::devicesTitle());
    ASSERT_TRUE(waitUntil([&] { return local->childCount() == 2; }));
    // The item's rectangle is in viewport coordinates, so the click goes to the viewport, not to
    // the tree widget around it.
    click(outline->viewport(), outline->visualItemRect(local->child(0)).center());
    ASSERT_TRUE(waitUntil([&] { return scanner->session()->state() == ScanSession::State::Ready; }));
    EXPECT_EQ(scanner->session()->deviceName(), QStringLiteral("test:0"));
    KWScanPanel *panel = scanner->scanPanel();
    panel->setDocumentKind(true);

    // Every page of a feeder scan goes in after the page in view.
    QList<RZPDFDocument *> handled;
    QObject::connect(scanner, &KWScanWindowController::scanHandled, scanner,
                     [&](RZPDFDocument *d, const platform::Error &) { handled.append(d); });
    QSignalSpy pages(scanner->session(), &ScanSession::pageScanned);
    // Aimed near the left edge, where the tick mark is: the box may be wider than its label, and a
    // click in its middle could then miss both.
    click(panel->feederBox(), QPoint(8, panel->feederBox()->height() / 2));
    ASSERT_TRUE(panel->feederBox()->isChecked());
    click(panel->scanButton());
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 1; }));
    EXPECT_TRUE(panel->errorText().isEmpty()) << panel->errorText().toStdString();
    const int scanned = int(pages.count());
    // A single page could also come from a scan without the feeder, so more than one is required.
    ASSERT_GT(scanned, 1);
    EXPECT_EQ(handled[0], first);
    ASSERT_EQ(first->pageCount(), 2 + scanned);
    // With 3 pages scanned the document has 5: indexes 1 to 3 are the new ones, marked as OCR
    // candidates, while 0 and 4 are the file's own.
    for (int i = 0; i < first->pageCount(); ++i)
        EXPECT_EQ(first->pages()[size_t(i)]->ocrCandidateStatus() == 1, i >= 1 && i <= scanned) << i;

    // Its window closed, the document is no longer where scans go: the
    // next scan opens a window of its own, with unsaved changes.
    first->saveToUrl(first->fileUrl(), QStringLiteral("com.adobe.pdf"), platform::Document::SaveOperation, nullptr);
    // Closed, the document may be gone and its address given to the next.
    const QPointer<RZPDFDocument> firstAlive(first);
    window->close();
    // Scanning before the target is cleared could still send the page to the closed document.
    ASSERT_TRUE(waitUntil([&] { return !scanner->scannerDeviceViewController()->activeDocument(); }));
    click(panel->feederBox(), QPoint(8, panel->feederBox()->height() / 2));
    ASSERT_FALSE(panel->feederBox()->isChecked());
    scanner->activateWindow();
    click(panel->scanButton());
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 2; }));
    RZPDFDocument *made = handled[1];
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(!firstAlive || made != firstAlive.data());
    EXPECT_EQ(made->pageCount(), 1);
    EXPECT_TRUE(made->isDocumentEdited());
    RZPDFDocumentWindow *madeWindow = windowOf(made);
    ASSERT_NE(madeWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(madeWindow, hangBoundMs));
    EXPECT_EQ(scanner->scannerDeviceViewController()->activeDocument(), made);

    // Saved, the file is sound and its grey scan is 1 bit deep.
    const QString saved = QDir(folder).filePath(QStringLiteral("Scanned.pdf"));
    platform::Error error;
    ASSERT_TRUE(made->saveToUrl(QUrl::fromLocalFile(saved), QStringLiteral("com.adobe.pdf"),
                                platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(qpdfCheck(saved).contains(QStringLiteral("No syntax or stream encoding errors")));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = pdfImagesList(file.readAll());
    ASSERT_EQ(rows.size(), 1);
    // Counting from 0, column 7 of a pdfimages listing is the bits per component.
    EXPECT_EQ(rows[0][7], QStringLiteral("1"));
    EXPECT_TRUE(QDir(scanner->scratchFolder()).isEmpty());
    scanner->close();
}

} // namespace
