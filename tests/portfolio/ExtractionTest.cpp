// Extraction writes only inside the chosen folder, asks about conflicts once
// per node (or once for all) and can be stopped.
#include "PortfolioFixture.h"
#include "PrintQString.h"

#include "kwpdf/KWPDFCollection.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFFolder.h"
#include "platform/FileKind.h"
#include "portfolio/RZCollectionExtraction.h"
#include "support/NonFilePaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

namespace {

using Answer = RZCollectionExtraction::Answer;

// A file that can't be opened reads as "<missing>", so a comparison with it fails visibly instead
// of mistaking an absent file for an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opening with WriteOnly empties a file that is already there, so the conflict test can call this
// again to reset a name to "old". It returns void because ASSERT_TRUE needs that; a failure ends
// only this helper, and the calling test goes on.
void put(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
}

// The members are initialised from one another in the order they are declared: the temporary
// folder gives the absolute path, which gives the expected bytes and the portfolio. Reordering
// them would read a member before it exists. The chosen folder lies two levels below the outer
// one, so a name that climbs one or two steps still lands where everything() can see it.
struct Extraction : ::testing::Test {
    QTemporaryDir outer;
    // Stored as an absolute path outside the chosen folder.
    const QString absolute = outer.filePath(QStringLiteral("a/passwd"));
    // The expected bytes of a file are its stored name followed by "!", so the content tells which
    // node was written even after its name was shortened: the node stored as "../x" holds "../x!"
    // in the file x.
    const QByteArray absoluteData = absolute.toUtf8() + "!";
    KWPDFDocument::Ptr doc = KWPDFDocument::initWithData(portfoliotest::handMadePortfolio(absolute));
    QString chosen;

    void SetUp() override
    {
        ASSERT_TRUE(doc && doc->collection());
        ASSERT_TRUE(QDir(outer.path()).mkpath(QStringLiteral("a/b/chosen")));
        chosen = outer.filePath(QStringLiteral("a/b/chosen"));
    }
    // The first node is the one written as x, and the single-node tests rely on that.
    std::vector<RZCollectionExtraction::NodePtr> images() const { return doc->folderWithId(2)->childItems(); }
    // Every file under the outer folder, relative to it.
    QStringList everything() const
    {
        // Collects paths relative to the outer folder, so that expected lists such as
        // "a/b/chosen/x" don't depend on where the temporary folder is.
        QStringList out;
        const QDir dir(outer.path());
        std::function<void(const QString &)> walk = [&](const QString &at) {
            // System is needed for broken links and FIFOs to be listed, and Hidden for dot files;
            // without them a stray one would go unnoticed.
            for (const QFileInfo &info : QDir(at).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System
                                                                | QDir::Hidden)) {
                out << dir.relativeFilePath(info.filePath());
                // A link to a folder is listed but not entered, which keeps the walk inside the
                // outer folder and free of loops.
                if (info.isDir() && !info.isSymLink())
                    walk(info.filePath());
            }
        };
        walk(outer.path());
        // Sorted so that the result can be compared with a literal list whatever order the file
        // system gives.
        out.sort();
        return out;
    }
};

TEST_F(Extraction, StoredNamesNeverLeaveTheChosenFolder)
{
    const QString folder = QStringLiteral("/tmp/f");
    // Only the last component of a stored name counts, with both kinds of slash as separators:
    // "../x" gives x, "/etc/passwd" gives passwd and "..\..\y" gives y.
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QStringLiteral("../x")), QStringLiteral("/tmp/f/x"));
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QStringLiteral("/etc/passwd")), QStringLiteral("/tmp/f/passwd"));
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QStringLiteral("..\\..\\y")), QStringLiteral("/tmp/f/y"));
    // The explicit length of 3 keeps the NUL inside the string; without it the text would end
    // after "a" and the case would test nothing. The NUL is dropped and the letters around it join
    // up.
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QString::fromUtf8("a\0b", 3)), QStringLiteral("/tmp/f/ab"));
    // A name with nothing usable left in it, be it ".." or an empty one, becomes "file".
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QStringLiteral("..")), QStringLiteral("/tmp/f/file"));
    EXPECT_EQ(RZCollectionExtraction::destinationInFolder(folder, QString()), QStringLiteral("/tmp/f/file"));

    // The files of the hand-made portfolio, and the folder holding them.
    int asked = 0;
    auto result = RZCollectionExtraction::extractTo(images(), chosen, [&](const KWPDFFSNode &, bool, bool *) {
        ++asked;
        return Answer::Replace;
    });
    // The chosen folder was empty and the three nodes get different names, so there was no
    // conflict to ask about.
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(result.failures.isEmpty());
    // The whole tree is compared, not just the chosen folder: following "../x" would have added
    // a/b/x, and following the absolute name would have added a/passwd.
    EXPECT_EQ(everything(), (QStringList{"a", "a/b", "a/b/chosen", "a/b/chosen/file", "a/b/chosen/passwd", "a/b/chosen/x"}));
    EXPECT_EQ(contents(chosen + QStringLiteral("/x")), QByteArray("../x!"));
    EXPECT_EQ(contents(chosen + QStringLiteral("/passwd")), absoluteData);

    // Here the folder itself is the node, so its files go into a new Images subfolder beside the
    // three already written. Nothing named Images exists yet, so no conflict callback is needed.
    result = RZCollectionExtraction::extractTo({doc->folderWithId(2)}, chosen, {});
    // The result lists the path of the node that was handed over, not the files inside it.
    EXPECT_EQ(result.written, QStringList{chosen + QStringLiteral("/Images")});
    EXPECT_EQ(contents(chosen + QStringLiteral("/Images/x")), QByteArray("../x!"));
    EXPECT_FALSE(everything().join(' ').contains(QStringLiteral("etc")));
}

// The alert listed only the system's words ("Not a directory", "File name
// too long") without the files they were about: each failure names its file.
TEST_F(Extraction, EachFailureNamesItsFile)
{
    // An ordinary file stands where the folder should be, so each of the three nodes fails on its
    // own.
    const QString notAFolder = outer.filePath(QStringLiteral("plain"));
    put(notAFolder, "x");
    const auto result = RZCollectionExtraction::extractTo(images(), notAFolder, {});
    EXPECT_TRUE(result.written.isEmpty());
    QStringList named;
    // A failure starts with the file name in quotation marks, then a colon and the reason. Cutting
    // at the closing mark leaves the opening one and the name, as in “x, and so leaves out wording
    // that depends on the system.
    for (const QString &failure : result.failures)
        named << failure.section(QStringLiteral("”: "), 0, 0);
    named.sort();
    EXPECT_EQ(named, (QStringList{QStringLiteral("“file"), QStringLiteral("“passwd"), QStringLiteral("“x")}))
        << result.failures.join('|').toStdString();
}

TEST_F(Extraction, ConflictsAskOnceWithApplyToAllAndStopEndsIt)
{
    // One answer with its apply-to-all choice, then the number of questions expected and what the
    // three files hold afterwards.
    struct Case {
        Answer answer;
        bool applyToAll;
        int asks;
        QByteArray x, passwd, file;
    };
    // With three conflicts, Replace asks once if it applies to all and three times if it doesn't.
    // Stop asks once without apply to all, because the first answer ends the run and the remaining
    // files keep "old".
    const std::vector<Case> cases = {
        {Answer::Replace, true, 1, "../x!", absoluteData, "!"},
        {Answer::Replace, false, 3, "../x!", absoluteData, "!"},
        {Answer::DontReplace, true, 1, "old", "old", "old"},
        {Answer::Stop, false, 1, "old", "old", "old"},
    };
    for (const Case &c : cases) {
        // Each case needs three conflicts again, and the Replace cases leave new contents behind,
        // so the files are reset every time.
        for (const QString &name : {QStringLiteral("x"), QStringLiteral("passwd"), QStringLiteral("file")})
            put(chosen + QLatin1Char('/') + name, "old");
        int asks = 0;
        bool several = false;
        // The second argument says whether several nodes are being extracted, and the callback
        // hands its apply-to-all choice back through the third.
        auto result = RZCollectionExtraction::extractTo(images(), chosen, [&](const KWPDFFSNode &, bool s, bool *all) {
            ++asks;
            several = s;
            *all = c.applyToAll;
            return c.answer;
        });
        SCOPED_TRACE(int(c.answer));
        EXPECT_EQ(asks, c.asks);
        EXPECT_TRUE(several);
        EXPECT_EQ(result.stopped, c.answer == Answer::Stop);
        EXPECT_EQ(contents(chosen + QStringLiteral("/x")), c.x);
        EXPECT_EQ(contents(chosen + QStringLiteral("/passwd")), c.passwd);
        EXPECT_EQ(contents(chosen + QStringLiteral("/file")), c.file);
    }

    // One node: no Stop or Apply to All to offer.
    bool several = true;
    // The last case left "old" in x, so this node does meet a conflict. The flag starts as true,
    // so finding it false also proves that the callback ran.
    RZCollectionExtraction::extractTo({images()[0]}, chosen, [&](const KWPDFFSNode &, bool s, bool *) {
        several = s;
        return Answer::DontReplace;
    });
    EXPECT_FALSE(several);
}

TEST_F(Extraction, ALinkInTheWayIsReplacedNotFollowed)
{
    const QString elsewhere = outer.filePath(QStringLiteral("a/elsewhere"));
    // The target doesn't exist, so the link dangles. Writing through it would create the file
    // elsewhere, outside the chosen folder.
    ASSERT_TRUE(QFile::link(elsewhere, chosen + QStringLiteral("/x")));
    int asks = 0;
    auto result = RZCollectionExtraction::extractTo({images()[0]}, chosen, [&](const KWPDFFSNode &, bool, bool *) {
        ++asks;
        return Answer::Replace;
    });
    // The link counts as a conflict although its target is missing; a plain existence check
    // follows links and would have reported a free name.
    EXPECT_EQ(asks, 1);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(QFileInfo(chosen + QStringLiteral("/x")).isSymLink());
    EXPECT_EQ(contents(chosen + QStringLiteral("/x")), QByteArray("../x!"));
}

// Replacing a FIFO or a device node in the chosen folder turned it into a
// regular file: such a node is left as it was, and the failure names it.
TEST_F(Extraction, AFifoInTheWayIsLeftAsItWas)
{
    const QString fifo = chosen + QStringLiteral("/x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO can block until its other end is opened, so the guard is in place before
    // extraction starts and stays until the test ends.
    const ledrintest::FifoHangGuard guard(fifo);
    const auto result = RZCollectionExtraction::extractTo({images()[0]}, chosen,
                                                          [](const KWPDFFSNode &, bool, bool *) { return Answer::Replace; });
    EXPECT_TRUE(result.written.isEmpty());
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].contains(QStringLiteral("FIFO"))) << result.failures[0].toStdString();
    // The kind is checked instead of the contents, because reading would open the FIFO and could
    // wait for a writer.
    EXPECT_EQ(platform::FileKind::of(fifo), platform::FileKind::Fifo);
}

TEST_F(Extraction, LinksInsideAReplacedFolderAreReplacedNotFollowed)
{
    // What the links lead to, outside the chosen folder.
    const QString elsewhereFile = outer.filePath(QStringLiteral("a/keep.txt"));
    const QString elsewhereFolder = outer.filePath(QStringLiteral("a/keepdir"));
    put(elsewhereFile, "keep");
    ASSERT_TRUE(QDir().mkpath(elsewhereFolder));
    // A Reports folder already there, its file and its subfolder links.
    const QString reports = chosen + QStringLiteral("/Reports");
    ASSERT_TRUE(QDir().mkpath(reports));
    ASSERT_TRUE(QFile::link(elsewhereFile, reports + QStringLiteral("/a.txt")));
    // This link has the name of a subfolder of Reports. If it were followed, deep.txt would land
    // in keepdir, which must stay empty.
    ASSERT_TRUE(QFile::link(elsewhereFolder, reports + QStringLiteral("/Archive")));

    int asks = 0;
    const auto result = RZCollectionExtraction::extractTo({doc->folderWithId(1)}, chosen,
                                                          [&](const KWPDFFSNode &, bool, bool *) {
                                                              ++asks;
                                                              return Answer::Replace;
                                                          });
    // The one question is about Reports itself; the links found inside it are replaced under that
    // answer without further questions.
    EXPECT_EQ(asks, 1);
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(' ').toStdString();
    EXPECT_EQ(contents(elsewhereFile), QByteArray("keep"));
    EXPECT_TRUE(QDir(elsewhereFolder).isEmpty());
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("Archive")})
        EXPECT_FALSE(QFileInfo(reports + QLatin1Char('/') + name).isSymLink()) << name.toStdString();
    EXPECT_EQ(contents(reports + QStringLiteral("/a.txt")), QByteArray("a.txt!"));
    EXPECT_EQ(contents(reports + QStringLiteral("/Archive/deep.txt")), QByteArray("deep.txt!"));
}

TEST(ExtractionNames, AFolderPrefixInAStoredNameIsNeitherShownNorWritten)
{
    auto doc = KWPDFDocument::initWithData(portfoliotest::keyNamedPortfolio());
    ASSERT_TRUE(doc && doc->collection());
    auto root = doc->collection()->rootFolder();
    auto archive = doc->folderWithId(3);
    // Checked before use, since the lines below go through the pointer.
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->childItems().size(), 1u);
    EXPECT_EQ(archive->childItems()[0]->name(), QStringLiteral("deep.txt"));

    QTemporaryDir dir;
    const auto result = RZCollectionExtraction::extractTo(root->childItems(), dir.path(), {});
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join(' ').toStdString();
    // The data still carries the prefix "<3>", the id of the Archive folder, while the name on
    // disk doesn't. Files of the root folder carry "<0>" in the same way.
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("Archive/deep.txt"))), QByteArray("<3>deep.txt"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("top.txt"))), QByteArray("<0>top.txt"));
}

TEST(ExtractAs, AddsTheNodesExtensionOnlyWhenTheChosenNameHasNone)
{
    // The extension taken from the node is lowercased, so "Report.PDF" adds ".pdf".
    EXPECT_EQ(RZCollectionExtraction::extractAsPath(QStringLiteral("/d/out"), QStringLiteral("Report.PDF")), QStringLiteral("/d/out.pdf"));
    EXPECT_EQ(RZCollectionExtraction::extractAsPath(QStringLiteral("/d/out.txt"), QStringLiteral("Report.PDF")), QStringLiteral("/d/out.txt"));
    EXPECT_EQ(RZCollectionExtraction::extractAsPath(QStringLiteral("/d/out"), QStringLiteral("README")), QStringLiteral("/d/out"));
    // The extension comes from the last path component only: "x.sh/../a.png" adds ".png", and
    // nothing before the final slash gets into the path.
    EXPECT_EQ(RZCollectionExtraction::extractAsPath(QStringLiteral("/d/out"), QStringLiteral("x.sh/../a.png")), QStringLiteral("/d/out.png"));
}

} // namespace
