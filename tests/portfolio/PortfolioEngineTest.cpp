// The engine's portfolio model on a portfolio written by hand: reading the
// tree, nested adds, removal, renames, new folder ids, save and reopen, as
// MuPDF's tool and qpdf read the result.
#include "PortfolioFixture.h"
#include "PrintQString.h"

#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "support/PdfFixtureBuilder.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

QStringList names(const KWPDFFolder::Ptr &folder)
{
    QStringList out;
    for (const auto &node : folder->childItems())
        out << (node->isFolder() ? QStringLiteral("[%1 #%2]").arg(node->name()).arg(node->folderId()) : node->name());
    return out;
}

KWPDFFolder::Ptr folderNamed(const KWPDFFolder::Ptr &in, const QString &name)
{
    for (const auto &node : in->childItems())
        if (node->isFolder() && node->name() == name)
            return node->asFolder();
    return nullptr;
}

} // namespace

TEST(PortfolioEngine, ReadsAHandMadeTree)
{
    auto doc = KWPDFDocument::initWithData(portfoliotest::handMadePortfolio());
    ASSERT_TRUE(doc);
    auto collection = doc->collection();
    ASSERT_TRUE(collection);
    auto root = collection->rootFolder();
    EXPECT_EQ(root->folderId(), 0);
    EXPECT_EQ(names(root), (QStringList{"[Reports #1]", "[Images #2]", "top.txt"}));
    auto reports = doc->folderWithId(1);
    ASSERT_TRUE(reports);
    EXPECT_EQ(names(reports), (QStringList{"[Archive #3]", "a.txt"}));
    EXPECT_EQ(names(doc->folderWithId(3)), QStringList{"deep.txt"});
    // Stored names never name a path.
    EXPECT_EQ(names(doc->folderWithId(2)), (QStringList{"x", "passwd", "file"}));
    EXPECT_EQ(doc->folderWithId(3, reports)->parentFolder(), reports);
    EXPECT_FALSE(doc->folderWithId(2, reports));
    EXPECT_EQ(doc->folderWithId(3)->childItems()[0]->asFile()->fileData(), QByteArray("deep.txt!"));
}

TEST(PortfolioEngine, EditsSurviveASaveWithTheirFolderIds)
{
    auto doc = KWPDFDocument::initWithData(portfoliotest::handMadePortfolio());
    ASSERT_TRUE(doc && doc->collection());
    auto root = doc->collection()->rootFolder();
    auto archive = doc->folderWithId(3);
    auto images = doc->folderWithId(2);
    ASSERT_TRUE(archive && images);

    // A file into a nested folder; one out of another.
    ASSERT_TRUE(doc->addFile(KWPDFFile::fileWithData(QStringLiteral("new.txt"), "new")));
    auto added = root->childItems().back()->asFile();
    ASSERT_TRUE(archive->addChild(added));   // moved along before the save
    auto fresh = KWPDFFile::fileWithData(QStringLiteral("nested.txt"), "nested");
    archive->addChild(fresh);
    archive->removeFSNode(fresh);
    ASSERT_TRUE(doc->addFile(fresh));   // parentFolderId says where it goes
    EXPECT_EQ(fresh->parentFolder(), archive);
    ASSERT_TRUE(doc->removeFile(images->childItems()[0]->asFile()));

    // A rename gets a complying name; the folder's own name is not in its way.
    const QString complying = root->complyingSubfolderNameFromName(QStringLiteral("../Im\x01" "ages"));
    EXPECT_EQ(complying, QStringLiteral("..Images"));
    EXPECT_EQ(root->complyingSubfolderNameFromName(QStringLiteral("images")), QStringLiteral("images 2"));
    EXPECT_EQ(root->complyingSubfolderNameFromName(QStringLiteral("images"), images.get()), QStringLiteral("images"));
    images->setName(complying);

    // A removed folder keeps its id for an undo: a new folder never takes it.
    ASSERT_TRUE(root->removeFSNode(images));
    auto kept = root->createSubfolder();
    ASSERT_TRUE(root->addSubfolder(kept));
    ASSERT_TRUE(root->removeFSNode(kept));
    auto made = root->createSubfolder();
    EXPECT_GT(made->folderId(), kept->folderId());
    ASSERT_TRUE(root->addSubfolder(made));
    auto second = made->createSubfolder();
    EXPECT_GT(second->folderId(), made->folderId());
    ASSERT_TRUE(made->addSubfolder(second));
    ASSERT_TRUE(root->addSubfolder(images));
    EXPECT_EQ(doc->folderWithId(2), images);

    const QByteArray pdf = doc->dataRepresentationForUpdatedDocument();
    ASSERT_FALSE(pdf.isEmpty());
    bool available = false;
    QString output;
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available, &output)) << output.toStdString();
    EXPECT_TRUE(available) << "qpdf is missing";

    // What another reader finds: the folders with their ids and names, and
    // the files keyed by their folder in the name tree.
    const QString objects = portfoliotest::objectsWithMutool(pdf);
    for (const QString &folder : {QStringLiteral("/ID 1/Name(Reports)"), QStringLiteral("/ID 2/Name(..Images)"),
                                  QStringLiteral("/ID 3/Name(Archive)")})
        EXPECT_TRUE(objects.contains(folder)) << folder.toStdString() << "\n" << objects.toStdString();
    const QString tree = portfoliotest::pathWithMutool(pdf, QStringLiteral("Root/Names/EmbeddedFiles"));
    for (const QString &key : {QStringLiteral("(<3>new.txt)"), QStringLiteral("(<3>nested.txt)"),
                               QStringLiteral("(<3>deep.txt)"), QStringLiteral("(<1>a.txt)"), QStringLiteral("(top.txt)")})
        EXPECT_TRUE(tree.contains(key)) << key.toStdString() << "\n" << tree.toStdString();
    EXPECT_FALSE(tree.contains(QStringLiteral("(<2>x)"))) << tree.toStdString();

    auto reread = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(reread && reread->collection());
    auto again = reread->collection()->rootFolder();
    EXPECT_EQ(names(again), (QStringList{"[Reports #1]", QStringLiteral("[Untitled Folder #%1]").arg(made->folderId()),
                                         "[..Images #2]", "top.txt"}));
    // Files come back in the order of their keys.
    EXPECT_EQ(names(reread->folderWithId(3)), (QStringList{"deep.txt", "nested.txt", "new.txt"}));
    EXPECT_EQ(names(reread->folderWithId(2)), (QStringList{"file", "passwd"}));
    auto reMade = folderNamed(again, QStringLiteral("Untitled Folder"));
    ASSERT_TRUE(reMade);
    EXPECT_EQ(names(reMade), QStringList{QStringLiteral("[Untitled Folder #%1]").arg(second->folderId())});
    // New folders after reopening go on from the largest id read.
    EXPECT_GT(again->createSubfolder()->folderId(), second->folderId());
}

TEST(PortfolioEngine, ARootFileNamedLikeAFolderKeyStaysInTheRoot)
{
    auto doc = KWPDFDocument::initWithData(portfoliotest::handMadePortfolio());
    ASSERT_TRUE(doc && doc->collection());
    ASSERT_TRUE(doc->addFile(KWPDFFile::fileWithData(QStringLiteral("<1>odd.txt"), "odd")));
    const QByteArray pdf = doc->dataRepresentationForUpdatedDocument();
    EXPECT_TRUE(portfoliotest::pathWithMutool(pdf, QStringLiteral("Root/Names/EmbeddedFiles")).contains(QStringLiteral("(<0><1>odd.txt)")));
    auto reread = KWPDFDocument::initWithData(pdf);
    ASSERT_TRUE(reread && reread->collection());
    EXPECT_EQ(names(reread->collection()->rootFolder()),
              (QStringList{"[Reports #1]", "[Images #2]", "<1>odd.txt", "top.txt"}));
    EXPECT_EQ(names(reread->folderWithId(1)), (QStringList{"[Archive #3]", "a.txt"}));
}
