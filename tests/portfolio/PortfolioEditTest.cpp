// The portfolio edits of the document: each user action is one undo step.
#include "PortfolioFixture.h"
#include "PrintQString.h"

#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "model/RZPDFDocument.h"
#include "model/edits/RZPDFPortfolioEdit.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test gets a newly read document, so undo starts with nothing to take back and ids 0 to 3
// name the same folders every time. The undo pointer is borrowed from the document and must not
// outlive it.
struct PortfolioEdit : ::testing::Test {
    std::unique_ptr<RZPDFDocument> document = std::make_unique<RZPDFDocument>();
    platform::UndoManager *undo = nullptr;
    KWPDFFolder::Ptr root;

    void SetUp() override
    {
        ASSERT_TRUE(document->readFromData(portfoliotest::handMadePortfolio(), QStringLiteral("application/pdf"), nullptr));
        undo = document->undoManager();
        // With grouping by event left on, steps made in one test body could merge, and the counts
        // of undo steps checked below would mean nothing.
        ASSERT_TRUE(undo);
        // Every edit must make its own group: none is closed for it here.
        undo->setGroupsByEvent(false);
        root = document->pdfDocument()->collection()->rootFolder();
    }
    // Looks the id up afresh on each call, so a null result shows that the folder has left the
    // tree, even while a test still holds a pointer to it.
    KWPDFFolder::Ptr folder(int id) const { return document->pdfDocument()->folderWithId(id); }
    // The tree as text: folders in brackets with their contents, by name
    // (a saved file lists its files by name).
    static QString tree(const KWPDFFolder::Ptr &folder)
    {
        QStringList parts;
        for (const auto &node : folder->childItems())
            parts << (node->isFolder() ? QStringLiteral("%1#%2[%3]").arg(node->name()).arg(node->folderId()).arg(tree(node->asFolder()))
                                       : node->name());
        // Sorting at every level makes the text independent of child order. Upper case sorts
        // before lower case, so Reports gives "Archive#3[deep.txt] a.txt".
        parts.sort();
        return parts.join(QLatin1Char(' '));
    }
    // The tree after a save and a fresh read.
    QString savedTree() const
    {
        // Reads the saved bytes into a second document, so the one under test is left alone. A
        // failed read gives the text "unreadable", which fails the comparison instead of
        // dereferencing null.
        auto reread = KWPDFDocument::initWithData(document->pdfDocument()->dataRepresentationForUpdatedDocument());
        return reread && reread->collection() ? tree(reread->collection()->rootFolder()) : QStringLiteral("unreadable");
    }
};

// Images holds the names as the engine cleans them: "../x" becomes x, the absolute path becomes
// passwd and the entry without a name becomes file.
const QString original = QStringLiteral("Images#2[file passwd x] Reports#1[Archive#3[deep.txt] a.txt] top.txt");

TEST_F(PortfolioEdit, AddingFilesIsOneStepAndUnreadableOnesAreReported)
{
    QTemporaryDir dir;
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
        return f.fileName();
    };
    // The path that can't be read stands between two good ones, so two.txt arriving shows that the
    // failure doesn't stop the rest.
    const QStringList paths{write(QStringLiteral("one.txt"), "1"), dir.filePath(QStringLiteral("missing.txt")),
                            write(QStringLiteral("two.txt"), "2")};
    int announced = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFEditPortfolioChangedNotification, document.get(), [&](const platform::Notification &) { ++announced; });

    RZPDFPortfolioEdit edit(*document);
    EXPECT_EQ(edit.addFilesAtURLs(paths, folder(3)), QStringList{"missing.txt"});
    EXPECT_EQ(tree(folder(3)), QStringLiteral("deep.txt one.txt two.txt"));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(savedTree(), QStringLiteral("Images#2[file passwd x] Reports#1[Archive#3[deep.txt one.txt two.txt] a.txt] top.txt"));

    undo->undo();
    EXPECT_EQ(tree(root), original);
    // One undo took back both files and left nothing to undo, so the two adds were a single step.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(savedTree(), original);
    undo->redo();
    EXPECT_EQ(tree(folder(3)), QStringLiteral("deep.txt one.txt two.txt"));
    // Index 2 is two.txt, after deep.txt and one.txt; the redo must bring back its bytes as well
    // as its name.
    EXPECT_EQ(folder(3)->childItems()[2]->asFile()->fileData(), QByteArray("2"));
}

TEST_F(PortfolioEdit, RemovingAFolderTakesAllBelowAndOneUndoBringsItBack)
{
    RZPDFPortfolioEdit edit(*document);
    // Index 2 is top.txt because the root lists its two folders, Reports and Images, before its
    // files.
    edit.removeFiles({folder(1), root->childItems()[2]});   // Reports and top.txt
    EXPECT_EQ(tree(root), QStringLiteral("Images#2[file passwd x]"));
    EXPECT_EQ(savedTree(), QStringLiteral("Images#2[file passwd x]"));
    // The root itself is never removed.
    edit.removeFiles({root});
    EXPECT_EQ(tree(root), QStringLiteral("Images#2[file passwd x]"));

    undo->undo();
    // Had the refused removal of the root recorded a step, that one would have been undone first
    // and this would be true.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(tree(root), original);
    EXPECT_EQ(folder(3)->childItems()[0]->asFile()->fileData(), QByteArray("deep.txt!"));
    EXPECT_EQ(savedTree(), tree(root));
    undo->redo();
    EXPECT_EQ(tree(root), QStringLiteral("Images#2[file passwd x]"));
    undo->undo();
    EXPECT_TRUE(folder(3));
}

TEST_F(PortfolioEdit, NewFolderUndoRedoKeepsItsId)
{
    RZPDFPortfolioEdit edit(*document);
    auto made = edit.addNewFolder(folder(1));
    ASSERT_TRUE(made);
    const int id = made->folderId();
    // The largest id in the fixture is 3, so a new folder must get a higher one.
    EXPECT_GT(id, 3);
    EXPECT_EQ(made->parentFolder(), folder(1));
    undo->undo();
    EXPECT_FALSE(folder(id));
    // Made again while the first waits for a redo: a different id.
    auto other = edit.addNewFolder(root);
    ASSERT_TRUE(other);
    EXPECT_NE(other->folderId(), id);
    undo->undo();
    EXPECT_FALSE(folder(other->folderId()));
    EXPECT_EQ(tree(root), original);
}

TEST_F(PortfolioEdit, RenamesAreOneRecordEachAndComply)
{
    RZPDFPortfolioEdit edit(*document);
    auto reports = folder(1);
    // A rename to the present name reports false and leaves no undo step behind.
    EXPECT_FALSE(edit.renameFolder(reports, QStringLiteral("Reports")));
    EXPECT_FALSE(undo->canUndo());

    // Its own name is not taken; a sibling's is; separators go.
    EXPECT_TRUE(edit.renameFolder(reports, QStringLiteral("reports")));
    EXPECT_EQ(reports->name(), QStringLiteral("reports"));
    EXPECT_TRUE(edit.renameFolder(reports, QStringLiteral("images")));
    // The clash with Images is found regardless of case, and " 2" is added to the name asked for.
    EXPECT_EQ(reports->name(), QStringLiteral("images 2"));
    EXPECT_TRUE(edit.renameFolder(reports, QStringLiteral("../a/b")));
    EXPECT_EQ(reports->name(), QStringLiteral("..ab"));

    undo->undo();
    EXPECT_EQ(reports->name(), QStringLiteral("images 2"));
    undo->redo();
    EXPECT_EQ(reports->name(), QStringLiteral("..ab"));
    // The redo put all three records back, so these two undos take off "..ab" and then "images 2".
    undo->undo();
    undo->undo();
    EXPECT_EQ(reports->name(), QStringLiteral("reports"));
    undo->undo();
    EXPECT_EQ(reports->name(), QStringLiteral("Reports"));
    EXPECT_FALSE(undo->canUndo());
    // A record whose folder is gone changes nothing.
    EXPECT_FALSE(edit.renameFolderID(99, QStringLiteral("x")));
}

} // namespace
