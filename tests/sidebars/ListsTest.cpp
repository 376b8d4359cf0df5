// The annotation, attachment and form-field tabs over real documents:
// what is listed and counted, runs that never mix, one-step deletes and
// removals, safe adds and the field order by drag.
#include "sidebars/SidebarTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/ActionState.h"
#include "platform/Alert.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "sidebars/RZAnnotationsListModel.h"
#include "sidebars/RZAnnotationsViewController.h"
#include "sidebars/RZAttachmentPreviewDialog.h"
#include "sidebars/RZAttachmentsViewController.h"
#include "sidebars/RZBookmarksOutlineModel.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZFormFieldsViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

using namespace windowtest;

namespace {

struct Lists : ::testing::Test {
    std::unique_ptr<DocumentWindow> w;
    RZSidebarViewController *sidebar = nullptr;

    Lists()
    {
        for (const QString &key : RZAnnotationsViewController::filterKeys)
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }
    ~Lists() override
    {
        if (w && w->document())
            w->document()->updateChangeCount(platform::Document::ChangeCleared);
    }
    void open(const QByteArray &pdf, int tab)
    {
        w = std::make_unique<DocumentWindow>(writeFile(pdf, QStringLiteral("lists.pdf")));
        ASSERT_TRUE(w->waitForLayout());
        sidebar = w->controller()->sidebarViewController();
        sidebar->setSelectedTabViewItemIndex(tab);
        QApplication::processEvents();
    }
    template <class T>
    T *tab(int index) const
    {
        T *found = sidebar->tabViewItemAtIndex<T>(index);
        EXPECT_TRUE(found) << sidebar->tabViewItems().size();
        return found;
    }
    platform::UndoManager *undo() const { return w->document()->undoManager(); }
};

bool gathered(RZAnnotationsViewController *list)
{
    return QTest::qWaitFor([list] { return list->isIdle(); }, ledrintest::hangBoundMs);
}

QStringList texts(RZAnnotationsViewController *list)
{
    QStringList out;
    for (int i = 0; i < list->listModel()->count(); ++i)
        out << list->listModel()->row(i)->text;
    return out;
}

bool enabled(platform::Responder *r, const QString &selector)
{
    platform::ActionState s;
    s.selector = selector;
    if (!r->respondsTo(selector))
        return false;
    r->validate(selector, s);
    return s.enabled;
}

TEST_F(Lists, TabsOutOfSightAreMadeOnFirstShowOrUse)
{
    open(sidebartest::notesFixture(2, 2), RZSidebarViewController::ThumbnailsTab);
    QTabWidget *tabs = sidebar->tabView();
    const QStringList labels{"Thumbnails", "Bookmarks", "Annotations", "Embedded Files", "Form Fields"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tabs->tabText(i), labels.at(i));
        EXPECT_EQ(sidebar->isTabViewItemMade(i), i == RZSidebarViewController::ThumbnailsTab) << i;
    }

    // Shown: made with the document, listing its notes.
    sidebar->setSelectedTabViewItemIndex(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(sidebar->isTabViewItemMade(RZSidebarViewController::AnnotationsTab));
    auto *list = w->window()->findChild<RZAnnotationsViewController *>();
    ASSERT_TRUE(list);
    EXPECT_EQ(list, tab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->representedObject(), w->document());
    ASSERT_TRUE(gathered(list));
    EXPECT_EQ(texts(list).size(), 5);

    // A command for a tab never shown makes it and reaches it.
    EXPECT_FALSE(sidebar->isTabViewItemMade(RZSidebarViewController::BookmarksTab));
    ASSERT_TRUE(enabled(w->controller(), QStringLiteral("addBookmark:")));
    w->controller()->perform(QStringLiteral("addBookmark:"), nullptr);
    auto *bookmarks = tab<RZBookmarksViewController>(RZSidebarViewController::BookmarksTab);
    ASSERT_TRUE(bookmarks);
    EXPECT_EQ(bookmarks->representedObject(), w->document());
    EXPECT_EQ(bookmarks->outlineModel()->rowCount(), 1);
    EXPECT_EQ(tabs->tabText(RZSidebarViewController::BookmarksTab), bookmarks->title());
    for (int tab : {RZSidebarViewController::EmbeddedFilesTab, RZSidebarViewController::FormFieldsTab})
        EXPECT_FALSE(sidebar->isTabViewItemMade(tab));
}

TEST_F(Lists, AnnotationListFollowsTheFiltersAndCountsWhatItHides)
{
    open(sidebartest::notesFixture(2, 2), RZSidebarViewController::AnnotationsTab);
    auto *list = tab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(gathered(list));
    // Links and highlights are off by default but counted; a square
    // without text is listed all the same, after the notes of its page.
    EXPECT_EQ(texts(list), (QStringList{"Note 1.1", "Note 1.2", "", "Note 2.1", "Note 2.2"}));
    EXPECT_EQ(list->summary(), QStringLiteral("5 items, 2 hidden"));
    const auto *first = list->listModel()->row(0);
    EXPECT_EQ(first->author, QStringLiteral("Author"));
    EXPECT_TRUE(first->modified.isValid());
    EXPECT_EQ(list->listModel()->data(list->listModel()->index(0), RZAnnotationsListModel::PageRole), "Page 1");

    list->filterNoteType(2); // notes off
    ASSERT_TRUE(gathered(list));
    EXPECT_TRUE(texts(list).isEmpty());
    EXPECT_EQ(list->summary(), QStringLiteral("No items, 7 hidden"));
    list->filterNoteType(101); // all on
    ASSERT_TRUE(gathered(list));
    // The link joins the notes (the highlight covers no text: nothing to list).
    EXPECT_EQ(texts(list).size(), 6);
    EXPECT_TRUE(texts(list).contains("Note 2.2"));
    EXPECT_EQ(list->hiddenCount(), 0);
    list->filterNoteType(100); // all off
}

TEST_F(Lists, ANewRunNeverMixesWithAnOlderOneAndBurstsGatherOnce)
{
    open(sidebartest::notesFixture(30, 5), RZSidebarViewController::AnnotationsTab);
    auto *list = tab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    list->startGatheringImprints();
    list->startGatheringImprints();
    list->startGatheringImprints();
    ASSERT_TRUE(gathered(list));
    // Five notes a page and the first page's square.
    EXPECT_EQ(list->listModel()->count(), 151);
    EXPECT_EQ(texts(list).removeDuplicates(), 0);

    const int before = list->runNumber();
    for (int i = 0; i < 50; ++i)
        platform::NotificationCenter::defaultCenter().post(RZPDFPagesChangedNotification, w->document());
    QTest::qWait(400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->runNumber() > before; }, ledrintest::hangBoundMs));
    ASSERT_TRUE(gathered(list));
    EXPECT_EQ(list->runNumber(), before + 1);
    EXPECT_EQ(list->listModel()->count(), 151);
}

TEST_F(Lists, CopyJoinsTextsAndDeleteIsOneUndoStepAcrossPages)
{
    open(sidebartest::notesFixture(2, 2), RZSidebarViewController::AnnotationsTab);
    auto *list = tab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(gathered(list));
    QItemSelectionModel *sel = list->listView()->selectionModel();
    sel->select(list->listModel()->index(0), QItemSelectionModel::ClearAndSelect);
    sel->select(list->listModel()->index(1), QItemSelectionModel::Select);
    EXPECT_TRUE(enabled(list, "copy:"));
    list->copy(nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Note 1.1\n\nNote 1.2"));

    // The first page's square, then the second page's first note.
    sel->select(list->listModel()->index(2), QItemSelectionModel::Select);
    sel->select(list->listModel()->index(3), QItemSelectionModel::Select);
    list->deleteSelection(nullptr);
    undo()->endUndoGrouping();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle() && list->listModel()->count() == 1; }, ledrintest::hangBoundMs));
    EXPECT_EQ(texts(list), QStringList{"Note 2.2"});
    undo()->undo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle() && list->listModel()->count() == 5; }, ledrintest::hangBoundMs));
}

TEST_F(Lists, AttachmentsAreAddedAndRemovedAsOneStepEach)
{
    open(sidebartest::attachmentsFixture(), RZSidebarViewController::EmbeddedFilesTab);
    auto *files = tab<RZAttachmentsViewController>(RZSidebarViewController::EmbeddedFilesTab);
    ASSERT_EQ(files->tableView()->count(), 2);
    EXPECT_FALSE(enabled(files, "deleteAttachments:"));
    EXPECT_FALSE(enabled(files, "openAttachment:"));
    EXPECT_FALSE(enabled(files, "extractAttachments:"));
    EXPECT_TRUE(enabled(files, "attachFiles:"));

    // Three added, one unreadable and one web address skipped.
    const QString folder = QFileInfo(writeFile("one", "one.txt")).absolutePath();
    writeFile("two", "two.txt", folder);
    writeFile("three", "three.txt", folder);
    files->addFilesAtURLs({QUrl::fromLocalFile(folder + "/one.txt"), QUrl::fromLocalFile(folder + "/missing.txt"),
                           QUrl(QStringLiteral("https://example.com/a.txt")), QUrl::fromLocalFile(folder + "/two.txt"),
                           QUrl::fromLocalFile(folder + "/three.txt")});
    undo()->endUndoGrouping();
    EXPECT_EQ(files->attachedFiles().size(), 5u);
    undo()->undo();
    EXPECT_EQ(files->attachedFiles().size(), 2u);
    undo()->redo();
    EXPECT_EQ(files->attachedFiles().size(), 5u);

    // The file of an annotation goes with its annotation; undo brings both.
    const auto countAnnotations = [&] {
        int n = 0;
        for (const auto &object : w->document()->pageAtIndex(0)->imprints())
            n += object->kind() == RZPDFImprint::Kind::AnnotationFileAttachment;
        return n;
    };
    ASSERT_EQ(countAnnotations(), 1);
    for (int r = 0; r < files->tableView()->count(); ++r)
        files->tableView()->item(r)->setSelected(files->attachedFiles()[size_t(r)]->annotation() != nullptr
                                                 || files->attachedFiles()[size_t(r)]->name() == "readme.txt");
    ASSERT_EQ(files->selectedFiles().size(), 2u);
    files->deleteAttachments(nullptr);
    undo()->endUndoGrouping();
    EXPECT_EQ(countAnnotations(), 0);
    EXPECT_EQ(files->attachedFiles().size(), 3u);
    undo()->undo();
    EXPECT_EQ(countAnnotations(), 1);
    EXPECT_EQ(files->attachedFiles().size(), 5u);

    // A text shows in the preview; other data is only named.
    RZAttachmentPreviewDialog preview;
    for (const auto &file : files->attachedFiles()) {
        preview.setFiles({file});
        EXPECT_EQ(preview.shownKind(), file->name().endsWith(".txt") ? "text" : "none") << file->name().toStdString();
    }
}


// A path that is no file was only logged: the user is told which files
// were not attached and why.
TEST_F(Lists, AttachingPathsThatAreNoFilesSaysWhy)
{
    open(sidebartest::attachmentsFixture(), RZSidebarViewController::EmbeddedFilesTab);
    auto *files = tab<RZAttachmentsViewController>(RZSidebarViewController::EmbeddedFilesTab);
    const QString folder = QFileInfo(writeFile("one", "one.txt")).absolutePath();
    QStringList told;
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        told << alert.messageText + QLatin1Char('|') + alert.informativeText;
        return 0;
    });
    files->addFilesAtURLs({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder + "/one.txt"),
                           QUrl::fromLocalFile(folder + "/missing.txt")});
    platform::Alert::setResponder([](const platform::Alert &) { return 0; });
    EXPECT_EQ(files->attachedFiles().size(), 3u);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("is a folder"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("“missing.txt” does not exist."))) << told[0].toStdString();
}
TEST_F(Lists, FieldListGroupsByPageAndReordersWithinAPage)
{
    open(sidebartest::fieldsFixture(), RZSidebarViewController::FormFieldsTab);
    auto *fields = tab<RZFormFieldsViewController>(RZSidebarViewController::FormFieldsTab);
    QStringList rows;
    for (int r = 0; r < fields->rowCount(); ++r)
        rows << fields->rowText(r);
    // Signature and identification fields are never listed: page 2 has no header.
    EXPECT_EQ(rows, (QStringList{"Page 1    2 fields", "A", "B", "Page 3    1 fields", "C"}));

    struct Case {
        const char *what;
        int source, row;
        bool allowed;
    } cases[] = {
        {"just above itself", 1, 1, false},
        {"just below itself", 1, 2, false},
        {"the last but one to its group's end", 1, 3, false},
        {"above the first header", 2, 0, false},
        {"after the last row, another page", 1, 5, false},
        {"B above A", 2, 1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fields->validateDrop(c.source, c.row), c.allowed) << c.what;

    ASSERT_TRUE(fields->acceptDrop(2, 1));
    undo()->endUndoGrouping();
    EXPECT_EQ(fields->rowText(1), "B");
    EXPECT_EQ(fields->rowText(2), "A");
    undo()->undo();
    fields->recomputeAndReloadTable();
    EXPECT_EQ(fields->rowText(1), "A");

    // A field selected in the view selects its row.
    w->view()->selection().select({fields->fieldOfRow(4)});
    const QModelIndexList selected = fields->tableView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 4);
}

} // namespace
