/*
 * Walks a small folder tree with enumerateFilesAtURL and compares the offered paths, their order
 * and the returned result. SetUp builds the tree anew for each test, with hidden entries, an empty
 * folder and links that loop, repeat or lead nowhere. The walk helper turns the callback's URLs
 * into paths relative to the root and can ask for a stop after a given number.
 */
#include "foundation/RZFileManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "AppTestPrinters.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

using rzfilemanager::enumerateFilesAtURL;

namespace {

class FileWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Canonical, because links are offered as their targets: if the root's own path held a
        // link, resolved paths would not start with it and the relative paths would come out
        // wrong.
        root = QDir(ledrintest::makeTempDir(QStringLiteral("walk"))).canonicalPath();
        for (const char *d : {"sub", "sub/deeper", ".hiddendir", "empty"})
            QDir(root).mkpath(QString::fromUtf8(d));
        for (const char *f : {"a.pdf", "b.txt", "sub/c.pdf", "sub/deeper/d.pdf", ".hidden.pdf", ".hiddendir/e.pdf", "noext"})
            QFile(path(f)).open(QIODevice::WriteOnly);
        // A loop back to the top, a second way into sub, a link to a file
        // already listed, and a link to nothing.
        ASSERT_EQ(::symlink("..", qPrintable(path("sub/loop"))), 0);
        // A relative target is resolved from the link's own folder, so "sub" here is root/sub,
        // while ".." inside sub is the root.
        ASSERT_EQ(::symlink("sub", qPrintable(path("again"))), 0);
        ASSERT_EQ(::symlink("a.pdf", qPrintable(path("alias.pdf"))), 0);
        ASSERT_EQ(::symlink("gone.pdf", qPrintable(path("dangling.pdf"))), 0);
    }

    QString path(const char *rel) const { return root + QLatin1Char('/') + QString::fromUtf8(rel); }

    // Paths offered, relative to the root, in order.
    QStringList walk(const std::optional<QStringList> &types, bool *result = nullptr, int stopAfter = -1)
    {
        QStringList seen;
        platform::Error error;
        const bool ok = enumerateFilesAtURL(QUrl::fromLocalFile(root), types, &error, [&](const QUrl &url, bool *stop) {
            seen << QDir(root).relativeFilePath(url.toLocalFile());
            // stopAfter is -1 by default, which no size equals, so the walk runs to its end.
            if (seen.size() == stopAfter)
                *stop = true;
        });
        if (result)
            *result = ok;
        return seen;
    }

    QString root;
};

TEST_F(FileWalk, OffersEachMatchingFileOnce)
{
    bool ok = false;
    QStringList pdfs = walk(QStringList{"pdf"}, &ok);
    EXPECT_TRUE(ok);
    // The links alias.pdf and again would lead to a.pdf and sub/c.pdf a second time. Hidden files
    // and the dangling link are passed over without failing the walk.
    EXPECT_EQ(pdfs, (QStringList{"a.pdf", "sub/c.pdf", "sub/deeper/d.pdf"}));
}

TEST_F(FileWalk, WithoutTypesOffersFoldersAfterTheirContents)
{
    bool ok = false;
    QStringList all = walk(std::nullopt, &ok);
    EXPECT_TRUE(ok);
    // "again" leads into sub first; sub is not walked or offered a second time.
    EXPECT_EQ(all, (QStringList{"a.pdf", "sub/c.pdf", "sub/deeper/d.pdf", "sub/deeper", "sub", "b.txt",
                                "empty", "noext"}));
    EXPECT_EQ(all.removeDuplicates(), 0);
    EXPECT_TRUE(walk(QStringList{}).isEmpty()); // an empty list admits nothing
}

TEST_F(FileWalk, StopEndsTheWholeWalk)
{
    bool ok = true;
    // a.pdf comes first and sub/c.pdf second; sub/deeper/d.pdf must not follow, although the stop
    // was raised in a nested folder.
    EXPECT_EQ(walk(QStringList{"pdf"}, &ok, 2).size(), 2); // the second is inside sub
    EXPECT_FALSE(ok);
}

TEST_F(FileWalk, SingleFilesAndErrors)
{
    QStringList seen;
    auto collect = [&](const QUrl &url, bool *) { seen << url.fileName(); };
    platform::Error error;
    EXPECT_TRUE(enumerateFilesAtURL(QUrl::fromLocalFile(path("a.pdf")), QStringList{"pdf"}, &error, collect));
    // A file of another type is no error: the call returns true but offers nothing, so seen gets
    // two entries from three calls.
    EXPECT_TRUE(enumerateFilesAtURL(QUrl::fromLocalFile(path("b.txt")), QStringList{"pdf"}, &error, collect));
    EXPECT_TRUE(enumerateFilesAtURL(QUrl::fromLocalFile(path("alias.pdf")), std::nullopt, &error, collect));
    EXPECT_EQ(seen, (QStringList{"a.pdf", "a.pdf"})); // a link is offered as what it points at
    EXPECT_TRUE(error.isNull());

    EXPECT_FALSE(enumerateFilesAtURL(QUrl::fromLocalFile(path("missing")), std::nullopt, &error, collect));
    EXPECT_FALSE(error.isNull());
    // Cleared so that the next check can't pass on the old error.
    error = {};
    EXPECT_FALSE(enumerateFilesAtURL(QUrl(QStringLiteral("https://example.org/")), std::nullopt, &error, collect));
    EXPECT_FALSE(error.isNull());
    // A caller may pass no error and still gets false.
    EXPECT_FALSE(enumerateFilesAtURL(QUrl::fromLocalFile(path("dangling.pdf")), std::nullopt, nullptr, collect));
}

} // namespace
