// A user opens a portfolio in its own window: browses it in the three views
// with the folder pop-up and the history, previews files with the space
// bar, edits it (each edit one undo step) and extracts files, answering the
// replace alert; stored names never lead outside the chosen folder.
#include "portfolio/PortfolioFixture.h"
#include "window/WindowTestSupport.h"

#include "editing/RZPreviewPanel.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPortfolioEdit.h"
#include "platform/ActionInfo.h"
#include "platform/Alert.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "platformwindow/CommandDispatcher.h"
#include "portfolio/RZCollectionTreeModel.h"
#include "portfolio/RZCollectionWindowController.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QColumnView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using namespace windowtest;

namespace {

// Opens the hand-made portfolio in its own window before each test. The document and window
// pointers are borrowed: nothing here deletes them, and they are valid only while the document
// stays open.
struct PortfolioScreen : WithApplication {
    // Holds the extraction targets and is also the base of the absolute stored name, so one
    // listing of this folder shows where files landed.
    QTemporaryDir outer;
    RZPDFDocument *document = nullptr;
    RZCollectionWindowController *window = nullptr;

    void SetUp() override
    {
        // The view mode outlives a window through the user defaults. Without this, a test that
        // switched to the list or the columns would decide how the next one starts, and the tests
        // that use the icon view rely on starting there.
        platform::UserDefaults::standardUserDefaults().removeObject(RZCollectionCurrentViewModeKey);
        // The file stored with an absolute name would land in the outer
        // folder, beside the one chosen for extraction.
        ASSERT_TRUE(outer.isValid());
        document = open(writeFile(portfoliotest::handMadePortfolio(outer.filePath(QStringLiteral("a/passwd"))),
                                  QStringLiteral("Family.pdf")));
        ASSERT_TRUE(document);
        // One window, and the cast below succeeding, shows that a portfolio opens in the
        // collection window and not in an ordinary document window beside it.
        ASSERT_EQ(document->windows().size(), 1);
        window = qobject_cast<RZCollectionWindowController *>(document->windows().first());
        ASSERT_TRUE(window);
        ASSERT_TRUE(window->isVisible());
        window->activateWindow();
        // Key events and focus depend on the window being active, so no test starts before that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    }
    void TearDown() override
    {
        // The panel is shared by the whole application, so one left open by a failed test would
        // still be visible in the next. The pointer is null when there is no panel.
        if (RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel(false))
            panel->hide();
    }

    // Null once the folder is out of the tree, which is how the tests check a removal.
    KWPDFFolder::Ptr folder(int id) const { return document->pdfDocument()->folderWithId(id); }
    QStringList popup() const { return portfoliotest::popupTitles(*window); }
    // The row of a name among the rows the view shows under `parent`.
    static QModelIndex row(QAbstractItemView *view, const QString &name, const QModelIndex &parent)
    {
        // Compares the text the view displays, so a cleaned name such as "x" must be given here,
        // not the stored "../x".
        for (int r = 0; r < view->model()->rowCount(parent); ++r) {
            const QModelIndex index = view->model()->index(r, 0, parent);
            if (index.data().toString() == name)
                return index;
        }
        // ASSERT can't be used in a function that returns a value. The failure is recorded and the
        // caller gets an invalid index.
        ADD_FAILURE() << "no row " << name.toStdString();
        return {};
    }
    // The view's root index is the folder it shows, so this looks at that folder's direct
    // children.
    static QModelIndex row(QAbstractItemView *view, const QString &name) { return row(view, name, view->rootIndex()); }
    static QPoint at(QAbstractItemView *view, const QModelIndex &index)
    {
        // An item outside the viewport has a rectangle outside it too, and a click there would
        // miss; scrolling comes first so that the centre can be hit.
        view->scrollTo(index);
        return view->visualRect(index).center();
    }
    static void click(QAbstractItemView *view, const QModelIndex &index, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at(view, index));
    }
    void press(const QString &selector) const
    {
        // Toolbar buttons carry their command's selector as object name. A disabled button would
        // swallow the click without a sign, hence the check before it. A failed ASSERT leaves this
        // method, not the test that called it.
        auto *button = window->findChild<QToolButton *>(selector);
        ASSERT_TRUE(button) << selector.toStdString();
        ASSERT_TRUE(button->isEnabled()) << selector.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The column of the column view that lists `folder`'s children.
    QAbstractItemView *column(const KWPDFFolder::Ptr &f) const
    {
        // Columns are told apart by their root index, which is the folder whose children they
        // list. The result is null while the column isn't there yet, so a caller that has just
        // clicked must wait for it.
        const QModelIndex parent = window->model()->indexForNode(f);
        for (QAbstractItemView *c : window->columnView()->findChildren<QAbstractItemView *>())
            if (c != window->columnView() && c->isVisible() && c->rootIndex() == parent)
                return c;
        return nullptr;
    }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // A file that can't be opened gives "<missing>", so it isn't mistaken for an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    template <class T>
    static T *waitForShown(const QString &name)
    {
        T *found = nullptr;
        // Searches the top-level windows before all other widgets and keeps the first visible
        // match of the right type. After the time limit it records a failure and returns null, so
        // callers assert the result before using it.
        EXPECT_TRUE(ledrintest::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (!found && w->isVisible() && w->objectName() == name)
                    found = qobject_cast<T *>(w);
            for (QWidget *w : QApplication::allWidgets())
                if (!found && w->isVisible() && w->objectName() == name)
                    found = qobject_cast<T *>(w);
            return found != nullptr;
        })) << name.toStdString();
        return found;
    }
};

TEST_F(PortfolioScreen, BrowsesInThreeViewsWithHistoryAndPreview)
{
    // The root's title is the file name, not the "Root" stored in its folder object.
    EXPECT_EQ(popup(), QStringList{"Family.pdf"});
    EXPECT_EQ(window->viewMode(), RZCollectionWindowController::Icons);

    // Icons: a double click enters a folder.
    QListView *icons = window->iconView();
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("Reports"))));
    EXPECT_EQ(popup(), (QStringList{"Reports", "Family.pdf"}));
    // Reports holds the folder Archive and a.txt; deep.txt, one level further down, isn't counted.
    EXPECT_EQ(icons->model()->rowCount(icons->rootIndex()), 2);

    // The list shows the same folder; the mode is kept for the next window.
    press(QStringLiteral("changeViewModeAsList:"));
    EXPECT_EQ(window->viewMode(), RZCollectionWindowController::List);
    // The stored number for the list mode is 1.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(RZCollectionCurrentViewModeKey), 1);
    QTreeView *list = window->listView();
    // Both views use one model, so switching between them changes the presentation and not the
    // data.
    EXPECT_EQ(list->model(), icons->model());
    doubleClick(list->viewport(), at(list, row(list, QStringLiteral("Archive"))));
    EXPECT_EQ(popup(), (QStringList{"Archive", "Reports", "Family.pdf"}));
    // Double-clicking the folder shown changes nothing.
    const qsizetype back = window->historyBack().size();

    press(QStringLiteral("navigateBack:"));
    EXPECT_EQ(popup(), (QStringList{"Reports", "Family.pdf"}));
    press(QStringLiteral("navigateForward:"));
    EXPECT_EQ(popup(), (QStringList{"Archive", "Reports", "Family.pdf"}));
    // Back moved one entry to the forward side and Forward returned it, so the length is what it
    // was before the two presses.
    EXPECT_EQ(window->historyBack().size(), back);
    // Archive was the newest place visited, so nothing is left to go forward to.
    EXPECT_FALSE(window->findChild<QToolButton *>(QStringLiteral("navigateForward:"))->isEnabled());

    // The pop-up's root item: the stack above it goes.
    QComboBox *combo = window->foldersPopup();
    QTest::mouseClick(combo, Qt::LeftButton);
    // The pop-up's list may open a moment after the click, and keys sent before that wouldn't
    // reach it.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return combo->view()->isVisible(); }));
    QAbstractItemView *items = combo->view();
    // The current folder is listed first and the root last, so End lands on the root whatever the
    // depth.
    QTest::keyClick(items, Qt::Key_End);
    QTest::keyClick(items, Qt::Key_Return);
    EXPECT_EQ(popup(), QStringList{"Family.pdf"});
    // An invalid root index stands for the top level of a model, here the root folder.
    EXPECT_FALSE(list->rootIndex().isValid());

    // Columns: a click on a folder enters it; a file is only selected.
    press(QStringLiteral("changeViewModeAsColumns:"));
    QAbstractItemView *first = column(folder(0));
    ASSERT_TRUE(first);
    click(first, row(first, QStringLiteral("Images")));
    EXPECT_EQ(popup(), (QStringList{"Images", "Family.pdf"}));
    QAbstractItemView *images = nullptr;
    // The column for Images is made after the click. The condition stores each result, so the view
    // that ended the wait is the one used below.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return (images = column(folder(2))) != nullptr; }));
    click(images, row(images, QStringLiteral("passwd")));
    // The pop-up is the same as before the click: selecting a file doesn't change the current
    // folder.
    EXPECT_EQ(popup(), (QStringList{"Images", "Family.pdf"}));
    ASSERT_EQ(window->selectedItems().size(), 1u);
    EXPECT_EQ(window->selectedItems()[0]->name(), QStringLiteral("passwd"));

    // Space shows the file, and again hides it.
    QTest::keyClick(images, Qt::Key_Space);
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel(false);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->numberOfPreviewItems(), 1);
    // The preview may have taken the focus. The window is activated and the file clicked again, so
    // that the second Space goes to the column as the first one did.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    click(images, row(images, QStringLiteral("passwd")));
    QTest::keyClick(images, Qt::Key_Space);
    EXPECT_FALSE(panel->isVisible());

    // A click on empty space of the first column goes back to the root.
    const QPoint empty(5, first->viewport()->height() - 5);
    // Confirms that the point, 5 pixels in from the lower left corner, is below the last row; on a
    // row the click would test something else.
    ASSERT_FALSE(first->indexAt(empty).isValid());
    QTest::mouseClick(first->viewport(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(window->currentFolder(), folder(0));
    EXPECT_EQ(popup().value(0), QStringLiteral("Family.pdf"));
    // Going back to the root also drops the selection of passwd made in the other column.
    EXPECT_TRUE(window->selectedItems().empty());
}

TEST_F(PortfolioScreen, EachEditIsOneUndoStep)
{
    QListView *icons = window->iconView();
    // New Folder opens its name for typing.
    press(QStringLiteral("addNewFolder:"));
    QLineEdit *editor = nullptr;
    // The name editor is a line edit that the view creates while an item is edited, so it has to
    // be looked for inside the view and waited for.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return (editor = icons->findChild<QLineEdit *>()) && editor->isVisible(); }));
    EXPECT_TRUE(editor->hasFocus());
    editor->selectAll();
    typeKeys(editor, QStringLiteral("Fresh/Start"));
    // The slash stays visible during typing; it goes when the name is committed, which turns
    // "Fresh/Start" into "FreshStart".
    EXPECT_EQ(editor->text(), QStringLiteral("Fresh/Start"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The fixture's largest id is 3, so the new folder is number 4.
    KWPDFFolder::Ptr fresh = folder(4);
    ASSERT_TRUE(fresh);
    // The edit ends on the next turn of the event loop.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return fresh->name() == QStringLiteral("FreshStart"); }));
    EXPECT_TRUE(row(icons, QStringLiteral("FreshStart")).isValid());

    // Adding and naming are two steps: the first undo restores the default name, the second takes
    // the folder away.
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(fresh->name(), QStringLiteral("Untitled Folder"));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_FALSE(folder(4));
    // Reports, Images and top.txt are left.
    EXPECT_EQ(icons->model()->rowCount(icons->rootIndex()), 3);
    ASSERT_TRUE(choose(window, QStringLiteral("redo:")));
    ASSERT_TRUE(choose(window, QStringLiteral("redo:")));
    // The folder returns under its old id, so the redone rename finds it again.
    ASSERT_TRUE(folder(4));
    EXPECT_EQ(folder(4)->name(), QStringLiteral("FreshStart"));

    // Removing a folder with all below it, and bringing it back.
    click(icons, row(icons, QStringLiteral("Reports")));
    press(QStringLiteral("removeFSNode:"));
    EXPECT_FALSE(folder(1));
    // Archive lies inside Reports and has to go with it, though it wasn't selected.
    EXPECT_FALSE(folder(3));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    ASSERT_TRUE(folder(3));
    // The one item is deep.txt: the undo brings back the nested folder with its contents.
    EXPECT_EQ(folder(3)->childItems().size(), 1u);

    // Rename through the command; the name typed is made acceptable.
    click(icons, row(icons, QStringLiteral("Images")));
    press(QStringLiteral("renameSelectedFolder:"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return (editor = icons->findChild<QLineEdit *>()) && editor->isVisible(); }));
    editor->selectAll();
    // The name differs from Reports in case alone and still counts as taken, so the result is
    // "reports 2".
    typeKeys(editor, QStringLiteral("reports"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return folder(2)->name() == QStringLiteral("reports 2"); }));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(folder(2)->name(), QStringLiteral("Images"));

    // Add Files into the folder shown.
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("FreshStart"))));
    // This puts a real file on disk whose bytes are "added"; its folder is read back from the
    // returned path below.
    const QString added = writeFile("added", QStringLiteral("notes.txt"));
    press(QStringLiteral("openAddFilesPanel:"));
    auto *panel = waitForShown<QFileDialog>(QStringLiteral("addFilesPanel"));
    ASSERT_TRUE(panel);
    panel->setDirectory(QFileInfo(added).absolutePath());
    // This is the object name of the line edit in Qt's own file dialog. A native dialog has no
    // such child, so these tests depend on the Qt one.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("notes.txt"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return folder(4)->childItems().size() == 1; }));
    // The view, already showing the folder, must pick up the new row by itself.
    EXPECT_TRUE(row(icons, QStringLiteral("notes.txt")).isValid());

    // Saved, other readers find the folders and the file in its folder.
    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    // The check and the presence of the tool are tested apart, so a machine without qpdf fails the
    // test instead of passing it unnoticed.
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(*saved, {}, &available));
    EXPECT_TRUE(available);
    EXPECT_TRUE(portfoliotest::objectsWithMutool(*saved).contains(QStringLiteral("/ID 4/Name(FreshStart)")));
    // The prefix "<4>" in the name-tree key ties the file to the new folder.
    EXPECT_TRUE(portfoliotest::pathWithMutool(*saved, QStringLiteral("Root/Names/EmbeddedFiles"))
                    .contains(QStringLiteral("(<4>notes.txt)")));

    // Saving in between must not disturb the undo stack: the next undo still takes back the added
    // file.
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_TRUE(folder(4)->childItems().empty());
    EXPECT_EQ(icons->model()->rowCount(icons->rootIndex()), 0);
}

TEST_F(PortfolioScreen, ExtractToStaysInTheChosenFolderAndAsksOnceForAll)
{
    // The depth gives each bad name its own wrong place: "../x" would land in a/b and the absolute
    // name in a, both outside chosen yet inside the folder listed at the end.
    ASSERT_TRUE(QDir(outer.path()).mkpath(QStringLiteral("a/b/chosen")));
    const QString chosen = outer.filePath(QStringLiteral("a/b/chosen"));
    // These are the cleaned names. With all three files present, each extraction meets a conflict,
    // and "old" shows whether a file was replaced.
    for (const QString &name : {QStringLiteral("x"), QStringLiteral("passwd"), QStringLiteral("file")}) {
        QFile f(chosen + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("old") == 3);
    }
    // Chooses the folder by its name, typed from the parent. A failed ASSERT in here ends the
    // lambda and not the test.
    auto extractTo = [&] {
        press(QStringLiteral("extractTo:"));
        auto *panel = waitForShown<QFileDialog>(QStringLiteral("extractToPanel"));
        ASSERT_TRUE(panel);
        panel->setDirectory(outer.filePath(QStringLiteral("a/b")));
        auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("chosen"));
        QTest::keyClick(name, Qt::Key_Return);
    };

    // One file: Don't Replace and Replace only.
    QListView *icons = window->iconView();
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("Images"))));
    click(icons, row(icons, QStringLiteral("x")));
    extractTo();
    auto *alert = waitForShown<QMessageBox>(QStringLiteral("extractConflictAlert"));
    ASSERT_TRUE(alert);
    // With a single file there is nothing to apply an answer to and nothing further to stop, so
    // both controls are absent.
    EXPECT_FALSE(alert->checkBox());
    EXPECT_FALSE(alert->findChild<QPushButton *>(QStringLiteral("stop")));
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("dontReplace")), Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !alert || !alert->isVisible(); }));
    EXPECT_EQ(contents(chosen + QStringLiteral("/x")), QByteArray("old"));

    // Three files, all there: Replace with Apply to All asks once.
    click(icons, row(icons, QStringLiteral("x")));
    // Shift extends the selection from the click before it, so x, passwd and file are all taken.
    click(icons, row(icons, QStringLiteral("file")), Qt::ShiftModifier);
    ASSERT_EQ(window->selectedItems().size(), 3u);
    extractTo();
    alert = waitForShown<QMessageBox>(QStringLiteral("extractConflictAlert"));
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->checkBox());
    EXPECT_TRUE(alert->findChild<QPushButton *>(QStringLiteral("stop")));
    // The click goes near the left edge, onto the box itself, since its centre may lie beyond the
    // label when the widget is wide.
    QTest::mouseClick(alert->checkBox(), Qt::LeftButton, {}, QPoint(5, alert->checkBox()->height() / 2));
    EXPECT_TRUE(alert->checkBox()->isChecked());
    QPointer<QMessageBox> first(alert);
    QTest::mouseClick(alert->findChild<QPushButton *>(QStringLiteral("replace")), Qt::LeftButton);
    // The third file had no stored name, so its bytes are just "!". It is last in the folder's
    // order and serves as the sign that the extraction got through.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return contents(chosen + QStringLiteral("/file")) == "!"; }));
    // Pending events are handled first, so that a second alert would have had its chance to
    // appear.
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible() && w->objectName() == QStringLiteral("extractConflictAlert"));
    // The bytes still hold the stored name with its "../", while the file on disk has the cleaned
    // one: the contents are written unchanged.
    EXPECT_EQ(contents(chosen + QStringLiteral("/x")), QByteArray("../x!"));
    EXPECT_EQ(contents(chosen + QStringLiteral("/passwd")), outer.filePath(QStringLiteral("a/passwd")).toUtf8() + "!");

    // Nothing was written anywhere but the chosen folder.
    QStringList everything;
    // Hidden and system entries are included, so a stray file of those kinds would show up in the
    // list as well.
    for (QDirIterator it(outer.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        everything << QDir(outer.path()).relativeFilePath(it.next());
    everything.sort();
    EXPECT_EQ(everything, (QStringList{"a", "a/b", "a/b/chosen", "a/b/chosen/file", "a/b/chosen/passwd", "a/b/chosen/x"}));
}

TEST_F(PortfolioScreen, ExtractAsAddsTheExtensionAndOffersASafeName)
{
    QListView *icons = window->iconView();
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("Images"))));
    click(icons, row(icons, QStringLiteral("x")));
    press(QStringLiteral("extractAs:"));
    auto *panel = waitForShown<QFileDialog>(QStringLiteral("extractAsPanel"));
    ASSERT_TRUE(panel);
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // "../x" is offered as "x".
    EXPECT_EQ(name->text(), QStringLiteral("x"));
    // Cancelled, so nothing is written and the window can be used for the second case.
    panel->reject();

    // The view still shows Images; Reports is a row of the root, so the window goes back there
    // first.
    press(QStringLiteral("navigateBack:"));
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("Reports"))));
    click(icons, row(icons, QStringLiteral("a.txt")));
    press(QStringLiteral("extractAs:"));
    panel = waitForShown<QFileDialog>(QStringLiteral("extractAsPanel"));
    ASSERT_TRUE(panel);
    panel->setDirectory(outer.path());
    name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // The extension is left out of the offered name and added on saving, so "copy" typed here
    // becomes copy.txt.
    EXPECT_EQ(name->text(), QStringLiteral("a"));
    name->setFocus();
    // Typing replaces the selected text; without the selection the new name would be joined to
    // "a".
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("copy"));
    QTest::keyClick(name, Qt::Key_Return);
    const QString written = outer.filePath(QStringLiteral("copy.txt"));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo::exists(written); }));
    EXPECT_EQ(contents(written), QByteArray("a.txt!"));
}

TEST_F(PortfolioScreen, OpensDocumentsAsNewAndRefusesOtherFiles)
{
    QStringList alerts;
    // The responder answers in place of the user and notes the text. It holds a reference to the
    // local list, so it has to be replaced before this test returns.
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.messageText;
        return 0;
    });
    window->addFilesAtURLs({writeFile(numberedPages(2), QStringLiteral("pages.pdf"))});
    QListView *icons = window->iconView();
    click(icons, row(icons, QStringLiteral("pages.pdf")));
    // Control adds to the selection, so one command meets a file that opens and one that is
    // refused.
    click(icons, row(icons, QStringLiteral("top.txt")), Qt::ControlModifier);
    ASSERT_EQ(window->selectedItems().size(), 2u);
    const qsizetype before = controller.documents().size();
    press(QStringLiteral("openAsNew:"));
    // One new document and one alert: the refused text file doesn't keep the PDF from opening.
    ASSERT_EQ(controller.documents().size(), before + 1);
    auto *opened = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_TRUE(opened);
    // The document has no file of its own and counts as edited, so it is a new one still to be
    // saved and not a link back to the portfolio.
    EXPECT_TRUE(opened->fileUrl().isEmpty());
    EXPECT_TRUE(opened->isDocumentEdited());
    EXPECT_EQ(opened->pageCount(), 2);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.value(0).contains(QStringLiteral("top.txt"))) << alerts.value(0).toStdString();

    // A double click on a file opens it the same way.
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("top.txt"))));
    EXPECT_EQ(alerts.size(), 2);
    // The double click on top.txt brought the second alert and opened nothing.
    EXPECT_EQ(controller.documents().size(), before + 1);
    // Takes the place of the responder that refers to the local list, before that list is
    // destroyed.
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    opened->close();
}

TEST_F(PortfolioScreen, TheArrowKeysInThePreviewMoveTheSelectionAndThePreviewFollows)
{
    QListView *icons = window->iconView();
    doubleClick(icons->viewport(), at(icons, row(icons, QStringLiteral("Images"))));
    click(icons, row(icons, QStringLiteral("x")));
    QTest::keyClick(icons, Qt::Key_Space);
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel(false);
    ASSERT_TRUE(panel && panel->isVisible());
    // The arrow keys are to be received by the preview, not by the icon view behind it, so the
    // panel is made active first.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, ledrintest::hangBoundMs));
    auto *title = panel->findChild<QLabel *>(QStringLiteral("previewTitle"));
    ASSERT_TRUE(title);
    // The title is compared with a space after the name, so a longer name that merely begins with
    // x wouldn't pass.
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("x "))) << title->text().toStdString();
    // Starting from x, the steps go to passwd, to file and back to passwd, following the order of
    // the icons.
    const struct {
        Qt::Key key;
        const char *name;
    } steps[] = {{Qt::Key_Right, "passwd"}, {Qt::Key_Right, "file"}, {Qt::Key_Left, "passwd"}};
    for (const auto &step : steps) {
        // The key goes to the panel's window handle rather than to a chosen widget, so it takes
        // the route of a real key press through whichever widget has the focus.
        QTest::keyClick(panel->windowHandle(), step.key);
        ASSERT_EQ(window->selectedItems().size(), 1u);
        EXPECT_EQ(window->selectedItems()[0]->name(), QString::fromLatin1(step.name));
        EXPECT_TRUE(title->text().startsWith(QString::fromLatin1(step.name) + QLatin1Char(' ')))
            << title->text().toStdString();
        // Were the portfolio window brought to the front by the new selection, the next arrow
        // would no longer go to the preview.
        EXPECT_TRUE(panel->isActiveWindow());
    }
    // Escape still closes the preview.
    QTest::keyClick(panel->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PortfolioScreen, ExtractedDocumentsOpenWhenAskedAndThePortfolioStaysInFront)
{
    const QString folder = outer.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(folder));
    window->addFilesAtURLs({writeFile(numberedPages(2), QStringLiteral("pages.pdf"))});
    QListView *icons = window->iconView();
    // Finds the line edit anew in the dialog passed in, since each command may show a different
    // one.
    const auto name = [](QFileDialog *panel) { return panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")); };
    // The later counts are relative to this one, which already includes the portfolio itself.
    const qsizetype before = controller.documents().size();

    // Extract As offers to open only what the application reads.
    click(icons, row(icons, QStringLiteral("top.txt")));
    press(QStringLiteral("extractAs:"));
    auto *panel = waitForShown<QFileDialog>(QStringLiteral("extractAsPanel"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->findChild<QCheckBox *>(QStringLiteral("autoOpenCheckbox")));
    panel->reject();
    click(icons, row(icons, QStringLiteral("pages.pdf")));
    press(QStringLiteral("extractAs:"));
    panel = waitForShown<QFileDialog>(QStringLiteral("extractAsPanel"));
    ASSERT_TRUE(panel);
    auto *open = panel->findChild<QCheckBox *>(QStringLiteral("autoOpenCheckbox"));
    ASSERT_TRUE(open);
    // Opening is opt-in: the box starts unchecked and is ticked by the test.
    EXPECT_FALSE(open->isChecked());
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, open->height() / 2));
    ASSERT_TRUE(open->isChecked());
    panel->setDirectory(folder);
    name(panel)->setFocus();
    name(panel)->selectAll();
    QTest::keyClicks(name(panel), QStringLiteral("copy"));
    QTest::keyClick(name(panel), Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return controller.documents().size() == before + 1; }));
    auto *opened = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_TRUE(opened);
    // Both paths are made canonical because a temporary folder can be reached through a symbolic
    // link, which would make equal files look different.
    EXPECT_EQ(QFileInfo(opened->fileUrl().toLocalFile()).canonicalFilePath(),
              QFileInfo(folder + QStringLiteral("/copy.pdf")).canonicalFilePath());
    EXPECT_EQ(opened->pageCount(), 2);
    // The opened document's window must not stay in front of the portfolio.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));

    // Extract To always offers it; of two files only the PDF opens, and a
    // folder named like a document is written out, never opened.
    QStringList alerts;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        alerts << alert.messageText + QLatin1Char(' ') + alert.informativeText;
        return 0;
    });
    // The folder is renamed through the edit class, with no typing, so that its name ends like a
    // document's. The window has to show the new name for the row to be found below.
    ASSERT_TRUE(RZPDFPortfolioEdit(*document).renameFolder(this->folder(1), QStringLiteral("Reports.pdf")));
    click(icons, row(icons, QStringLiteral("top.txt")), Qt::ControlModifier);
    click(icons, row(icons, QStringLiteral("Reports.pdf")), Qt::ControlModifier);
    // pages.pdf is still selected from the first part; the two clicks with Control add top.txt and
    // the folder.
    ASSERT_EQ(window->selectedItems().size(), 3u);
    press(QStringLiteral("extractTo:"));
    panel = waitForShown<QFileDialog>(QStringLiteral("extractToPanel"));
    ASSERT_TRUE(panel);
    open = panel->findChild<QCheckBox *>(QStringLiteral("autoOpenCheckbox"));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(5, open->height() / 2));
    panel->setDirectory(outer.path());
    name(panel)->setFocus();
    QTest::keyClicks(name(panel), QStringLiteral("out"));
    QTest::keyClick(name(panel), Qt::Key_Return);
    // The first of the two extra documents is copy.pdf from Extract As, the second is pages.pdf
    // from this command.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return controller.documents().size() == before + 2; }));
    opened = qobject_cast<RZPDFDocument *>(controller.documents().last());
    ASSERT_TRUE(opened);
    EXPECT_EQ(QFileInfo(opened->fileUrl().toLocalFile()).fileName(), QStringLiteral("pages.pdf"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/top.txt")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Reports.pdf")).isDir());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    // Gives an opening that is still pending a chance to happen, so that the count below would
    // notice it.
    QApplication::processEvents();
    EXPECT_EQ(controller.documents().size(), before + 2);
    // An attempt to open the folder could also end in an alert, so its name mustn't turn up in any
    // of them.
    for (const QString &alert : alerts)
        EXPECT_FALSE(alert.contains(QStringLiteral("Reports.pdf"))) << alert.toStdString();
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    // mid() returns a list of its own, so closing documents doesn't change the list being walked.
    for (platform::Document *document : controller.documents().mid(before))
        document->close();
}

TEST_F(PortfolioScreen, TheEditMenuAndTheContextMenuActOnTheSelectionAndNoButtonHides)
{
    // Every toolbar button is in sight in the window as it opens, none in
    // an overflow.
    ASSERT_EQ(window->width(), 640);
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions())
            if (!action->isSeparator()) {
                // An action without a widget fails as well as one whose widget is hidden.
                EXPECT_TRUE(bar->widgetForAction(action) && bar->widgetForAction(action)->isVisible())
                    << platform::actionSelector(action).toStdString();
            }
        // This is the name Qt gives the button that opens a toolbar's overflow; it is visible when
        // the actions don't fit.
        for (QToolButton *b : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(b->isVisible());
    }

    window->addFilesAtURLs({writeFile(numberedPages(2), QStringLiteral("pages.pdf"))});
    QListView *icons = window->iconView();
    const QStringList edit{"saveAttachmentAs:", "openAttachment:", "previewAttachments:"};
    // Validates the item against this window before reading its state, so the answer reflects the
    // present selection. A missing item records a failure and counts as disabled.
    const auto enabled = [&](const QString &selector) {
        QAction *item = menuItem(window, selector);
        EXPECT_TRUE(item) << selector.toStdString();
        if (!item)
            return false;
        platform::CommandDispatcher::instance().validate(item, window);
        return item->isEnabled();
    };
    // Nothing is selected yet, so each of the three commands must be off.
    for (const QString &selector : edit)
        EXPECT_FALSE(enabled(selector)) << selector.toStdString();
    click(icons, row(icons, QStringLiteral("pages.pdf")));
    for (const QString &selector : edit)
        EXPECT_TRUE(enabled(selector)) << selector.toStdString();

    // Edit ▸ Preview shows the selected file; Extract asks for a folder;
    // Open opens the document as a new one.
    ASSERT_TRUE(choose(window, QStringLiteral("previewAttachments:")));
    RZPreviewPanel *preview = RZPreviewPanel::sharedPreviewPanel(false);
    ASSERT_TRUE(preview && preview->isVisible());
    EXPECT_EQ(preview->numberOfPreviewItems(), 1);
    preview->hide();
    ASSERT_TRUE(choose(window, QStringLiteral("saveAttachmentAs:")));
    // The Edit menu's command leads to the same folder panel as the toolbar's Extract To.
    auto *panel = waitForShown<QFileDialog>(QStringLiteral("extractToPanel"));
    ASSERT_TRUE(panel);
    panel->reject();
    const qsizetype before = controller.documents().size();
    ASSERT_TRUE(choose(window, QStringLiteral("openAttachment:")));
    ASSERT_EQ(controller.documents().size(), before + 1);
    controller.documents().last()->close();
    // The document just opened and closed may have taken the activation, and the clicks that
    // follow need the portfolio window active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));

    // A right click on an item selects it and offers its commands; on
    // empty space, only adding.
    const auto contextMenuAt = [&](const QPoint &p) {
        // A simulated click on a widget delivers mouse events alone, so the context menu event is
        // sent by hand at the same point. The result pairs the menu with a map from selector to
        // enabled state; the menu is null when none was shown.
        QTest::mouseClick(icons->viewport(), Qt::RightButton, {}, p);
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, icons->viewport()->mapToGlobal(p));
        QApplication::sendEvent(icons->viewport(), &event);
        QMenu *menu = shownPopup();
        QMap<QString, bool> items;
        if (menu)
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    items.insert(platform::actionSelector(a), a->isEnabled());
        return std::make_pair(menu, items);
    };
    auto [menu, items] = contextMenuAt(at(icons, row(icons, QStringLiteral("top.txt"))));
    ASSERT_TRUE(menu);
    ASSERT_EQ(window->selectedItems().size(), 1u);
    EXPECT_EQ(window->selectedItems()[0]->name(), QStringLiteral("top.txt"));
    // Comparing the whole map also catches extra commands. Rename is listed but disabled, because
    // the item is a file.
    EXPECT_EQ(items, (QMap<QString, bool>{{"openAsNew:", true},
                                          {"previewAttachments:", true},
                                          {"extractAs:", true},
                                          {"extractTo:", true},
                                          {"renameSelectedFolder:", false},
                                          {"removeFSNode:", true}}));
    QAction *remove = nullptr;
    for (QAction *a : menu->actions())
        if (platform::actionSelector(a) == QStringLiteral("removeFSNode:"))
            remove = a;
    ASSERT_TRUE(remove);
    // Clicks the entry where the menu drew it, so the command runs through the menu and not by
    // triggering the action directly.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    // The root had four rows, with pages.pdf added to the original three; removing top.txt leaves
    // three.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return icons->model()->rowCount(icons->rootIndex()) == 3; }));
    closePopups();

    // The lower right corner is the spot least likely to hold an icon, and the check after it
    // confirms that.
    const QPoint empty(icons->viewport()->width() - 5, icons->viewport()->height() - 5);
    ASSERT_FALSE(icons->indexAt(empty).isValid());
    std::tie(menu, items) = contextMenuAt(empty);
    ASSERT_TRUE(menu);
    // With no item under the pointer, the commands that need a selection are left out entirely,
    // not just disabled.
    EXPECT_EQ(items, (QMap<QString, bool>{{"openAddFilesPanel:", true}, {"addNewFolder:", true}}));
    closePopups();
}

} // namespace
