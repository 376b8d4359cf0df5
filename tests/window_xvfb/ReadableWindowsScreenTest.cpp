// What a person reads as windows open: all columns of a file panel, the
// titles of small windows, a menu title with an ampersand in the dialog it
// leads to, and a copy of a handed-over file named as a copy (and saved
// beside it).
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/RecordingPrompt.h"
#include "window/WindowTestSupport.h"

#include "app/MenuBarWindow.h"
#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFDocumentReading.h"
#include "model/RZPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platformwindow/Sheet.h"
#include "support/PdfFixtureBuilder.h"
#include "support/ScreenShot.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

namespace {

// Puts the application's real windows on the screen and checks what can be read there: widths are
// measured against titleWidth, and titles, labels and lists are compared with the expected text. A
// test usually opens a document with openShown, sends a menu command by its selector through
// windowtest::choose and picks up the resulting window with shown or from the delegate. The
// answers to sheets and alerts and the list of handed-over folders are set through static
// functions and outlive a test, so the destructor puts them back. A test that wants a real sheet
// on the screen clears the sheet responder before it chooses the command.
struct ReadableWindows : windowtest::WithApplication {
    // Taken while the members are initialised, before a test body can replace the responder, so
    // the destructor can hand back exactly what was installed.
    platform::Sheet::Responder sheets = platform::Sheet::responder();
    QString folder = ledrintest::makeTempDir(QStringLiteral("readable"));
    QStringList alerts;

    ReadableWindows()
    {
        // This responder holds `this` and writes into the fixture, so it must not outlive it; the
        // destructor replaces it with one that captures nothing. Answering 0 at once keeps an
        // alert from waiting for a click.
        platform::Alert::setResponder([this](const platform::Alert &alert) {
            alerts.append(alert.messageText + QStringLiteral(" | ") + alert.informativeText);
            return 0;
        });
    }
    ~ReadableWindows() override
    {
        platform::Sheet::setResponder(sheets);
        platform::Alert::setResponder([](const platform::Alert &) { return 0; });
        // Emptied after every test, or files that a later test opens could still be matched
        // against this test's folder.
        RZPDFDocumentReading::setHandedOverFolders({});
    }

    // The file opened as the Open command does, its window shown and in front.
    RZPDFDocumentWindow *openShown(const QByteArray &pdf, const QString &name)
    {
        // The file goes into the fixture's own folder, which is also the folder that the
        // handed-over test registers.
        RZPDFDocument *document = open(windowtest::writeFile(pdf, name, folder));
        RZPDFDocumentWindow *window = windowOf(document);
        if (!window || !QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs))
            return nullptr;
        window->activateWindow();
        // Null stands for a failure at any stage: no window, not exposed, not active in time, or
        // no placed view. One ASSERT_TRUE in the caller therefore covers them all.
        return QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs) && placedView(document) ? window : nullptr;
    }
    static RZPDFDocumentWindowController *controllerOf(RZPDFDocumentWindow *window)
    {
        return window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // The visible dialog of the class that `match` accepts, once it shows.
    template <class T>
    static T *shown(const std::function<bool(T *)> &match = [](T *) { return true; })
    {
        // Set from inside the polled condition, so it stays null when the wait runs out and the
        // caller's ASSERT reports it. The inner loop does not stop at a hit: if two dialogs match,
        // the later one in the list of top-level widgets is returned.
        T *found = nullptr;
        ledrintest::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible() && match(d))
                    found = d;
            return found != nullptr;
        });
        return found;
    }
};

// At least what a title bar needs to show `title` whole: the title in bold,
// followed by the application's name as the toolkit hands it to the
// desktop, and a little for the bar's close button.
int titleWidth(const QString &title)
{
    // An estimate built from the application font, in pixels. For the title "Library" it measures
    // "Library", the dash and the application's display name as one bold string, then adds 40.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title + QStringLiteral(" \u2014 ")
                                                + QGuiApplication::applicationDisplayName())
           + 40;
}

TEST_F(ReadableWindows, TheSavePanelShowsEveryColumnWhole)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1), QStringLiteral("Columns.pdf"));
    ASSERT_TRUE(window);
    // With no responder to answer for the user, the panel really opens and shown can find it.
    platform::Sheet::setResponder({});
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocumentAs:")));
    QFileDialog *panel = shown<QFileDialog>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    // Taken before the measurements, so the picture is there to look at when one of them fails.
    ledrintest::keepScreenShot(ledrintest::grabScreen(panel), QStringLiteral("save-panel.png"));
    // "treeView" is the object name of the detail list inside Qt's own file dialog; a native
    // desktop dialog would have no such child.
    auto *list = panel->findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_TRUE(list);
    QHeaderView *header = list->header();
    int columns = 0;
    // `i` is a logical index, which the size, hint and position calls below all expect, so the
    // loop holds even if the columns are shown in another order.
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        SCOPED_TRACE(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        // Its heading fits, and the column ends inside the list.
        EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        // For example, a column that starts at 300 and is 120 wide ends at 420, so the viewport
        // must be at least 420 wide.
        EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i), list->viewport()->width());
        ++columns;
    }
    // Keeps the loop from passing with columns hidden or with no section at all.
    EXPECT_EQ(columns, 4);
    // A maximum of 0 means there is nothing to scroll to sideways.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_GE(panel->width(), titleWidth(panel->windowTitle()));
    // The format and password options under the list leave it room for
    // ten entries.
    ASSERT_TRUE(panel->findChild<QWidget *>(QStringLiteral("RZSaveAccessoryView")));
    // Counted in lines of the list's font: at a line height of 16 pixels the viewport must be at
    // least 160 high.
    EXPECT_GE(list->viewport()->height(), 10 * QFontMetrics(list->font()).height());
    panel->reject();
}

// The small windows show their titles whole: the Go to Page sheet, the
// owner-password sheet and the Inspector on each of its panes.
TEST_F(ReadableWindows, SmallWindowsAreWideEnoughForTheirTitles)
{
    // The user password is empty, so the file opens without asking; the owner password and the ban
    // on modifying are what make a changing command such as insertPageNumbers: ask for the owner
    // password.
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(2, QSizeF(612, 792)), QString(), QStringLiteral("owner"), 256, true,
        {QStringLiteral("--modify=none")});
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    RZPDFDocumentWindow *window = openShown(restricted, QStringLiteral("Titles.pdf"));
    ASSERT_TRUE(window);
    platform::Sheet::setResponder({});
    // Within this test the table hides the fixture's member of the same name; the destructor still
    // restores the member. A null title means that the exact wording is left open and only its
    // presence and the width are checked.
    const struct {
        const char *selector;
        const char *sheet;
        const char *title;
    } sheets[] = {{"goToPage:", "RZGotoPageNumberSheet", "Go to Page"},
                  {"insertPageNumbers:", "RZOwnerPasswordDialog", nullptr}};
    for (const auto &c : sheets) {
        SCOPED_TRACE(c.selector);
        ASSERT_TRUE(windowtest::choose(window, QString::fromLatin1(c.selector)));
        QDialog *sheet = shown<QDialog>([&](QDialog *d) { return d->objectName() == QLatin1String(c.sheet); });
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
        if (c.title) {
            EXPECT_EQ(sheet->windowTitle(), QString::fromLatin1(c.title));
        }
        // An empty title would pass the width check too easily, since titleWidth would then
        // measure little more than the application's name.
        EXPECT_FALSE(sheet->windowTitle().isEmpty());
        EXPECT_GE(sheet->width(), titleWidth(sheet->windowTitle())) << sheet->windowTitle().toStdString();
        sheet->reject();
        // The next command is chosen only after this sheet has gone, so the two are never on the
        // screen together.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return !sheet->isVisible(); }));
    }

    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doInspector:")));
    QWidget *inspector = delegate.propertiesPanel();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector, ledrintest::hangBoundMs));
    // This finds buttons at any depth, including those inside the panes, so the loop keeps only
    // the ones sitting directly in the bar.
    const QList<QAbstractButton *> panes = inspector->findChildren<QAbstractButton *>();
    int checked = 0;
    for (QAbstractButton *pane : panes) {
        if (pane->parentWidget()->objectName() != QLatin1String("propertiesBar"))
            continue;
        QTest::mouseClick(pane, Qt::LeftButton);
        ++checked;
        SCOPED_TRACE(inspector->windowTitle().toStdString());
        // Title and width are both read afresh on each poll, because the click may change the
        // title and the window may grow only afterwards.
        EXPECT_TRUE(ledrintest::waitUntil([&] { return inspector->width() >= titleWidth(inspector->windowTitle()); }))
            << inspector->width() << " < " << titleWidth(inspector->windowTitle());
    }
    // Without this count the test would pass if no button were found in the bar.
    EXPECT_EQ(checked, 4);
    inspector->hide();
}

TEST_F(ReadableWindows, TheConvertToWatermarkSheetIsWideEnoughForItsTitle)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("Mark.pdf"));
    ASSERT_TRUE(window);
    RZPDFDocument *document = qobject_cast<RZPDFDocument *>(controller.documents().first());
    RZPDFDocDisplay *view = placedView(document);
    const auto picture = viewtest::placePicture(document->pageAtIndex(0).get(), Qt::red, QRectF(100, 100, 100, 100));
    // Selected before the command is chosen, so that the menu item has an object to work on.
    view->selection().select({picture});
    platform::Sheet::setResponder({});
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("convertToWatermark:")));
    QDialog *sheet =
        shown<QDialog>([](QDialog *d) { return d->objectName() == QLatin1String("RZPageRangeViewController"); });
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, ledrintest::hangBoundMs));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Convert to Watermark"));
    EXPECT_GE(sheet->width(), titleWidth(sheet->windowTitle()));
    // A window of fixed width has a maximum equal to its width; a larger maximum leaves the user
    // room to widen it.
    EXPECT_GT(sheet->maximumWidth(), sheet->width());
    sheet->reject();
}

// The Library panel opens as wide as its title needs, and the user may
// widen it.
TEST_F(ReadableWindows, TheLibraryPanelIsWideEnoughForItsTitleAndCanBeWidened)
{
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(1, QSizeF(612, 792)), QStringLiteral("Lib.pdf"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("doLibrary:")));
    QWidget *panel = delegate.libraryPanel();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, ledrintest::hangBoundMs));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Library"));
    EXPECT_GE(panel->width(), titleWidth(panel->windowTitle()));
    EXPECT_GT(panel->maximumWidth(), panel->width());
    const int opened = panel->width();
    panel->resize(opened + 60, panel->height());
    // Opened at 300, the panel must reach exactly 360. A width limit below that would hold the
    // resize back and the wait would run out.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return panel->width() == opened + 60; }));
    panel->hide();
}

TEST_F(ReadableWindows, AMenuTitleWithAnAmpersandShowsOneInTheDialogItLeadsTo)
{
    const QByteArray restricted = ledrintest::PdfFixtureBuilder::encryptWithQpdf(
        windowtest::numberedPages(1, QSizeF(612, 792)), QString(), QStringLiteral("owner"), 256, true,
        {QStringLiteral("--modify=none")});
    if (restricted.isEmpty())
        FAIL() << "qpdf is not available";
    RZPDFDocumentWindow *window = openShown(restricted, QStringLiteral("Locked.pdf"));
    ASSERT_TRUE(window);
    // Must exist before the command is chosen, so that it is there to record the title the prompt
    // is given.
    windowtest::RecordingPrompt prompt;
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("insertPageNumbers:")));
    ASSERT_EQ(prompt.titles.size(), 1);
    EXPECT_EQ(prompt.titles.front(), QStringLiteral("Header & Footer…"));
    // The single ampersand before "Save" marks a shortcut and disappears, the double one becomes
    // one, and the lone one at the end is dropped.
    EXPECT_EQ(platform::shownTitle(QStringLiteral("&Save && Quit&")), QStringLiteral("Save & Quit"));
}

TEST_F(ReadableWindows, AHandedOverFileOpensAsACopyThatSavesBesideIt)
{
    // Registered before the file is opened, because whether it counts as handed over shows in the
    // document that opening produces.
    RZPDFDocumentReading::setHandedOverFolders({folder});
    RZPDFDocumentWindow *window = openShown(windowtest::numberedPages(2), QStringLiteral("attachment.pdf"));
    ASSERT_TRUE(window);
    RZPDFDocument *document = qobject_cast<RZPDFDocument *>(controller.documents().first());
    // With no file address of its own, the document has nowhere to save to, so the plain save
    // command below has to ask.
    ASSERT_TRUE(document->fileUrl().isEmpty());
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("attachment.pdf (copy) (Page 1 of 2)"));
    // A line in the window says why the first save asks for a place.
    QLabel *notice = controllerOf(window)->copyNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("attachment.pdf"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("temporary folder"))) << notice->text().toStdString();

    // Stays empty if no file panel comes up, so the comparison below fails in that case too.
    QString startedIn;
    // Notes where the panel would start and answers as Cancel does, so nothing is written and the
    // document is still an unsaved copy for the next step.
    platform::Sheet::setResponder([&](QDialog *dialog) {
        if (auto *panel = qobject_cast<QFileDialog *>(dialog))
            startedIn = panel->directory().absolutePath();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(windowtest::choose(window, QStringLiteral("saveDocument:")));
    EXPECT_EQ(startedIn, QDir(folder).absolutePath());

    // Saved to a file of its own, it is that file's document.
    const QString kept = QDir(ledrintest::makeTempDir(QStringLiteral("kept"))).filePath(QStringLiteral("kept.pdf"));
    platform::Error error;
    ASSERT_TRUE(document->saveToUrl(QUrl::fromLocalFile(kept), QStringLiteral("application/pdf"),
                                    platform::Document::SaveAsOperation, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(windowtest::shownTitle(window), QStringLiteral("kept.pdf (Page 1 of 2)"));
    EXPECT_FALSE(controllerOf(window)->copyNotice());
}

// With no document window, the menu's own window shows what can be done:
// open a file, make a new one, or open one of the recent files.
TEST_F(ReadableWindows, TheWindowWithoutADocumentOffersToOpenNewAndRecentFiles)
{
    // Entries left from earlier would make the list visible too soon and spoil the count of one
    // further down.
    controller.clearRecentDocuments();
    ledrin::MenuBarWindow empty({}, &controller);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty, ledrintest::hangBoundMs));
    for (const char *selector : {"openDocument:", "newDocument:"}) {
        auto *button = empty.findChild<QPushButton *>(QString::fromLatin1(selector));
        ASSERT_TRUE(button) << selector;
        EXPECT_TRUE(button->isVisible()) << selector;
    }
    EXPECT_FALSE(empty.recentList()->isVisible());
    EXPECT_GE(empty.height(), 200);

    const QString path = windowtest::writeFile(windowtest::numberedPages(3), QStringLiteral("Recent.pdf"), folder);
    controller.noteNewRecentDocumentUrl(QUrl::fromLocalFile(path));
    // Hidden and shown again, so that the window comes up anew with the recent file already noted.
    empty.hide();
    empty.show();
    QListWidget *recent = empty.recentList();
    ASSERT_TRUE(recent->isVisible());
    ASSERT_EQ(recent->count(), 1);
    EXPECT_TRUE(recent->item(0)->text().startsWith(QStringLiteral("Recent.pdf"))) << recent->item(0)->text().toStdString();
    recent->setFocus();
    // The Return key acts on the current row of the focused list, so both are set before the key
    // is sent.
    recent->setCurrentRow(0);
    QTest::keyClick(recent, Qt::Key_Return);
    // No document was opened before this in the test, so the first one to appear comes from the
    // key press.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !controller.documents().isEmpty(); }));
    auto *opened = qobject_cast<RZPDFDocument *>(controller.documents().first());
    ASSERT_TRUE(opened);
    // Three pages, as written above, show that it is the recent file and not a new document.
    EXPECT_EQ(opened->pageCount(), 3);
}

} // namespace
