// The portfolio browser without a screen: icon cache, the shared model and
// the window's navigation, selection and view mode.
#include "PortfolioFixture.h"
#include "PrintQString.h"

#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPortfolioEdit.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "portfolio/RZCollectionTreeModel.h"
#include "portfolio/RZCollectionWindowController.h"
#include "portfolio/RZIconImageCacheManager.h"

#include <gtest/gtest.h>

#include <QColumnView>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QListView>
#include <QPixmap>
#include <QSignalSpy>
#include <QTreeView>
#include <QUrl>

namespace {

// The icon is one solid colour, so a single pixel is enough to tell which icon came back, also
// after scaling down to 16 by 16.
QIcon coloured(Qt::GlobalColor colour)
{
    QPixmap p(64, 64);
    p.fill(colour);
    return QIcon(p);
}

// The cache is one shared object that outlives each test, so the fixture installs its own icon
// source and takes it out again. The source records each key it is asked for, which shows what the
// cache answered by itself.
struct IconCache : ::testing::Test {
    QStringList asked;
    RZIconImageCacheManager &cache = RZIconImageCacheManager::sharedManager();
    void SetUp() override
    {
        // The application's own icon.
        QGuiApplication::setWindowIcon(coloured(Qt::red));
        cache.setIconSource([this](const QString &key) {
            asked << key;
            // Each generic icon has its own key and colour, so a folder's icon can't be mistaken
            // for a file's.
            if (key == QStringLiteral("genericfileicon"))
                return coloured(Qt::white);
            if (key == QStringLiteral("genericfoldericon"))
                return coloured(Qt::blue);
            // A null icon stands for an extension the desktop doesn't know; "zzz" ends up here.
            return key == QStringLiteral("png") ? coloured(Qt::green) : QIcon();
        });
        // Forgets any key asked for while the source was being installed, so the test counts only
        // its own requests.
        asked.clear();
    }
    void TearDown() override
    {
        QGuiApplication::setWindowIcon(QIcon());
        // The source captures this fixture, so it must be gone from the shared cache before the
        // fixture is destroyed.
        cache.setIconSource({});
    }
};

TEST_F(IconCache, AsksTheDesktopOncePerExtensionAndSize)
{
    // An empty extension gives the generic file icon. Equal cache keys mean the same pixmap, so
    // this key later identifies the fallback.
    const qint64 generic = cache.largeIconImageForExtension(QString()).cacheKey();
    // Extensions are compared without regard to case: both spellings give the same pixmap, and
    // "png" is asked for once.
    EXPECT_EQ(cache.largeIconImageForExtension(QStringLiteral("PNG")).cacheKey(),
              cache.largeIconImageForExtension(QStringLiteral("png")).cacheKey());
    EXPECT_EQ(asked, QStringList{"png"});
    EXPECT_EQ(cache.smallIconImageForExtension(QStringLiteral("png")).size(), QSize(16, 16));
    EXPECT_EQ(cache.largeIconImageForExtension(QStringLiteral("png")).size(), QSize(64, 64));
    // The small size caused a second question, while the large one came from the cache, so "png"
    // appears once for each size.
    EXPECT_EQ(asked, (QStringList{"png", "png"}));
    // Unknown to the desktop: the generic icon, and not asked again.
    EXPECT_EQ(cache.largeIconImageForExtension(QStringLiteral("zzz")).cacheKey(), generic);
    EXPECT_EQ(cache.largeIconImageForExtension(QStringLiteral("ZZZ")).cacheKey(), generic);
    EXPECT_EQ(asked, (QStringList{"png", "png", "zzz"}));
    // The application's own document icon: the desktop is not asked.
    EXPECT_EQ(cache.largeIconImageForExtension(QStringLiteral("PDF")).toImage().pixelColor(5, 5), QColor(Qt::red));
    // Still the three keys from before: "png" twice and "zzz" once.
    EXPECT_EQ(asked.size(), 3);

    // Folders by their kind, files by their name's extension.
    auto folder = KWPDFFolder::folderWithName(QStringLiteral("x.png"), 4);
    // A name without a dot has no extension and gets the generic icon. The folder called "x.png"
    // gets the folder icon all the same, because its kind is looked at before its name.
    auto file = KWPDFFile::fileWithData(QStringLiteral("README"), "r");
    EXPECT_EQ(cache.largeIcon(*folder).toImage().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(cache.largeIcon(*file).cacheKey(), generic);
    EXPECT_EQ(cache.smallIcon(*KWPDFFile::fileWithData(QStringLiteral("a.png"), "p")).toImage().pixelColor(5, 5),
              QColor(Qt::green));
}

// The window works on a bare pointer to the document, so the document is declared first and
// therefore destroyed last.
struct Browser : ::testing::Test {
    std::unique_ptr<RZPDFDocument> document = std::make_unique<RZPDFDocument>();
    std::unique_ptr<RZCollectionWindowController> window;

    void SetUp() override
    {
        // The view mode is kept in the user defaults and read when a window is built, so a mode
        // left by another test has to go before the window is made.
        platform::UserDefaults::standardUserDefaults().removeObject(RZCollectionCurrentViewModeKey);
        ASSERT_TRUE(document->readFromData(portfoliotest::handMadePortfolio(), QStringLiteral("application/pdf"), nullptr));
        window = std::make_unique<RZCollectionWindowController>(document.get());
    }
    // Looks the folder up afresh at each call, so it gives null once the folder has been removed
    // and finds it again after an undo.
    KWPDFFolder::Ptr folder(int id) const { return document->pdfDocument()->folderWithId(id); }
    // The titles run from the folder shown now back to the root, so index 0 is the current one.
    QStringList popup() const { return portfoliotest::popupTitles(*window); }
};

TEST_F(Browser, HistoryRecordsVisitsBackAndForward)
{
    const QString root = document->displayName();
    EXPECT_EQ(popup(), QStringList{root});
    window->switchToFolder(folder(1));
    window->switchToFolder(folder(3));
    // Going to the parent is a new visit, not a step back: Reports is put on top of Archive, and
    // the earlier Reports entry stays below.
    window->navigateToParentFolder();
    EXPECT_EQ(popup(), (QStringList{"Reports", "Archive", "Reports", root}));
    EXPECT_EQ(window->currentFolder(), folder(1));

    // Back drops the latest visit from the popup and keeps it for going forward.
    window->navigateBack();
    EXPECT_EQ(popup(), (QStringList{"Archive", "Reports", root}));
    EXPECT_EQ(window->currentFolder(), folder(3));
    EXPECT_EQ(window->listView()->rootIndex(), window->model()->indexForNode(folder(3)));
    window->navigateForward();
    EXPECT_EQ(popup(), (QStringList{"Reports", "Archive", "Reports", root}));
    EXPECT_TRUE(window->historyForward().isEmpty());

    // The root item under three folders: one snapshot, no way forward.
    window->navigateBack();
    // This Back has just left one step to go forward to, so the empty forward history checked
    // below shows that choosing a folder clears it.
    const qsizetype back = window->historyBack().size();
    window->changeFolder(2);   // the root item of "Archive, Reports, root"
    EXPECT_EQ(popup(), QStringList{root});
    // Leaving Archive and Reports in one jump adds a single step to the history, not one for each
    // folder passed.
    EXPECT_EQ(window->historyBack().size(), back + 1);
    EXPECT_TRUE(window->historyForward().isEmpty());
    // The root folder has no index of its own in the model; an invalid root index makes the view
    // show the top level.
    EXPECT_FALSE(window->iconView()->rootIndex().isValid());
    // Choosing the current item changes nothing.
    window->changeFolder(0);
    EXPECT_EQ(window->historyBack().size(), back + 1);

    // Saved, the root item takes the file's name.
    window->switchToFolder(folder(1));
    document->setFileUrl(QUrl::fromLocalFile(QStringLiteral("/somewhere/Family.pdf")));
    EXPECT_EQ(popup(), (QStringList{"Reports", "Family.pdf"}));
}

TEST_F(Browser, ViewModeIsRememberedAndAStrangeOneShowsIcons)
{
    EXPECT_EQ(window->viewMode(), RZCollectionWindowController::Icons);
    window->changeViewModeTo(RZCollectionWindowController::List);
    // A second window on the same document starts in the mode the first one stored.
    RZCollectionWindowController second(document.get());
    EXPECT_EQ(second.viewMode(), RZCollectionWindowController::List);
    // No view mode has the value 7, so the window built next falls back to icons.
    platform::UserDefaults::standardUserDefaults().setInteger(RZCollectionCurrentViewModeKey, 7);
    RZCollectionWindowController third(document.get());
    EXPECT_EQ(third.viewMode(), RZCollectionWindowController::Icons);
}

TEST_F(Browser, TheThreeViewsShareOneModelThatOnlyRenamesFolders)
{
    EXPECT_EQ(window->iconView()->model(), window->model());
    EXPECT_EQ(window->listView()->model(), window->model());
    EXPECT_EQ(window->columnView()->model(), window->model());
    RZCollectionTreeModel *model = window->model();
    const QModelIndex reports = model->indexForNode(folder(1));
    const QModelIndex a = model->index(1, 0, reports);
    EXPECT_EQ(model->data(a).toString(), QStringLiteral("a.txt"));
    // Only the folder can be edited; setData on the file is refused as well, so a view that
    // ignored the flags still couldn't rename it.
    EXPECT_TRUE(model->flags(reports) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(a) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->setData(a, QStringLiteral("b.txt")));

    // A rename typed into any view is one undo step of the document.
    EXPECT_TRUE(model->setData(reports, QStringLiteral("Old/Reports")));
    EXPECT_EQ(folder(1)->name(), QStringLiteral("OldReports"));
    window->switchToFolder(folder(1));
    EXPECT_EQ(window->foldersPopup()->itemText(0), QStringLiteral("OldReports"));
    // The popup was filled with the new name, so the undo has to reach the window as well as the
    // folder and the model.
    document->undoManager()->undo();
    EXPECT_EQ(folder(1)->name(), QStringLiteral("Reports"));
    EXPECT_EQ(window->foldersPopup()->itemText(0), QStringLiteral("Reports"));
    EXPECT_EQ(model->data(model->indexForNode(folder(1))).toString(), QStringLiteral("Reports"));
}

TEST_F(Browser, SelectionOfAFolderAndTwoFilesInTreeOrder)
{
    window->switchToFolder(folder(2));
    // Created after the folder switch, so only the two selections below are counted.
    QSignalSpy changed(window.get(), &RZCollectionWindowController::selectedItemsChanged);
    QListView *icons = window->iconView();
    const QModelIndex root = icons->rootIndex();
    auto *selection = icons->selectionModel();
    // Row 2 is selected before row 0, yet the result must list x before file: the order follows
    // the tree, not the clicks.
    selection->select(window->model()->index(2, 0, root), QItemSelectionModel::Select);
    selection->select(window->model()->index(0, 0, root), QItemSelectionModel::Select);
    const auto nodes = window->selectedItems();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->name(), QStringLiteral("x"));
    EXPECT_EQ(nodes[1]->name(), QStringLiteral("file"));
    EXPECT_EQ(window->selectedFiles().size(), 2u);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(Browser, RemovingTheCurrentFolderFallsBackToItsParent)
{
    // Archive entered straight from the root.
    window->switchToFolder(folder(3));
    window->changeViewModeTo(RZCollectionWindowController::List);
    window->listView()->selectionModel()->select(window->model()->index(0, 0, window->listView()->rootIndex()),
                                                 QItemSelectionModel::Select);
    ASSERT_EQ(window->selectedItems().size(), 1u);
    // Removes the single file in Archive as one undo step; the row count goes from 1 to 0 and back
    // to 1.
    window->removeSelected();
    EXPECT_EQ(window->model()->rowCount(window->listView()->rootIndex()), 0);
    document->undoManager()->undo();
    EXPECT_EQ(window->model()->rowCount(window->listView()->rootIndex()), 1);

    // The folder shown goes: the window shows what held it, though that
    // was never entered.
    RZPDFPortfolioEdit(*document).removeFiles({folder(3)});
    EXPECT_FALSE(folder(3));
    EXPECT_EQ(window->currentFolder(), folder(1));
    // Archive is replaced in the popup by its parent Reports, with the root still below it.
    EXPECT_EQ(popup(), (QStringList{"Reports", document->displayName()}));
    EXPECT_EQ(window->listView()->rootIndex(), window->model()->indexForNode(folder(1)));
    document->undoManager()->undo();
    // The undo brings the folder back under the same id with its file inside. It is checked first
    // because the next line goes through the pointer.
    ASSERT_TRUE(folder(3));
    EXPECT_EQ(folder(3)->childItems().size(), 1u);
}

TEST(CollectionOpenable, DocumentsAndReadablePicturesOnly)
{
    // The case of the extension doesn't matter and only the last one counts: "A.PDF" can be
    // opened, while "x.pdf.sh" is judged as sh and can't.
    const std::vector<std::pair<QString, bool>> cases = {
        {"a.pdf", true}, {"A.PDF", true}, {"r.docx", true}, {"d.xml", true}, {"p.png", true}, {"p.jpg", true},
        {"t.txt", false}, {"s.eps", false}, {"README", false}, {"x.pdf.sh", false},
    };
    for (const auto &[name, openable] : cases)
        EXPECT_EQ(RZCollectionWindowController::isOpenable(name), openable) << name.toStdString();
}

} // namespace
