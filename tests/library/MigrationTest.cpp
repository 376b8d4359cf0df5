/*
 * Checks how RZLibraryMigration::upgradeLibrary turns loose older files (paths under Imprints,
 * rich text under Text, images in the library folder itself) into items of an RZLibraryManager.
 * The tests write such files into a temporary folder, run the upgrade on a store over that same
 * folder, then compare the item count and the flags kept in UserDefaults. Starting another store
 * on the folder shows what reached the disk, apart from what the first store holds in memory.
 */
#include "LibraryTestSupport.h"

#include "geometry/RZPathText.h"
#include "library/RZLibraryFiles.h"
#include "library/RZLibraryManager.h"
#include "library/RZLibraryMigration.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFStrokeImprint.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

namespace {

struct MigrationFixture : ::testing::Test {
    QString folder = ledrintest::makeTempDir(QStringLiteral("oldlibrary"));
    QString cache = ledrintest::makeTempDir(QStringLiteral("oldicons"));
    // Members are initialised in the order they are declared, so `folder` has to stay above this
    // line: the defaults take their name from it, which keeps the flags of different folders
    // apart.
    platform::UserDefaults defaults{QStringLiteral("migration-") + QFileInfo(folder).fileName()};

    // A failed ASSERT leaves just this helper, and the test body runs on; it also requires the
    // void return type.
    void write(const QString &relative, const QByteArray &data) const
    {
        const QString path = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(ledrintest::writeFile(path, data));
    }
    // Unlike write(), this makes no directories, so `relative` has to name a file in a folder that
    // exists.
    void writeImage(const QString &relative, const QSize &size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(QDir(folder).filePath(relative), "PNG"));
    }
    // Every call opens a new manager on the same two folders, so a later one sees what an earlier
    // one left on disk.
    std::unique_ptr<RZLibraryManager> started() const
    {
        auto store = std::make_unique<RZLibraryManager>(folder, cache);
        store->setScreenScale(1);
        store->localLibraryStart();
        return store;
    }
    bool flag(const QString &key) const { return defaults.boolForKey(key); }
};

TEST_F(MigrationFixture, EveryOlderFileBecomesOneItemOnceAndTheStoresOwnFilesStay)
{
    write(QStringLiteral("Imprints/a"), "0 0 m\n100 0 l\n");
    write(QStringLiteral("Imprints/.hidden"), "0 0 m\n5 5 l\n");
    write(QStringLiteral("Text/3.200.50.rtf"), "{\\rtf1\\ansi Hello}");
    writeImage(QStringLiteral("picture.png"), QSize(30, 20));
    writeImage(QStringLiteral(".hidden.png"), QSize(30, 20));
    auto store = started();
    // An item the store already keeps is no older image.
    const librarytest::Sheet sheet = librarytest::blankSheet();
    ASSERT_TRUE(store->addImprints({librarytest::placePicture(sheet.page, Qt::red, {0, 0, 10, 10})}));
    // Even one whose bytes read as an image.
    writeImage(QStringLiteral("old.png"), QSize(8, 8));
    // QFile::rename does not replace an existing file, so the item's own file has to go first.
    ASSERT_TRUE(QFile::remove(store->itemURLAtIndex(0)));
    ASSERT_TRUE(QFile::rename(QDir(folder).filePath(QStringLiteral("old.png")), store->itemURLAtIndex(0)));

    platform::Error error;
    ASSERT_TRUE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error)) << error.localizedDescription().toStdString();
    // Shapes first, then images, then texts, each newer item first.
    ASSERT_EQ(store->count(), 1 + 1 + 1 + 1);
    // The four items are the red picture added above, Imprints/a, picture.png and the rich text;
    // the two dot files are passed over. What came in last has index 0, so the text is at 0, the
    // image at 1 and the shape at 2.
    const auto text = store->imprintsAtIndex(0);
    ASSERT_TRUE(text && text->imprints.size() == 1);
    EXPECT_EQ(text->imprints[0]->kind(), RZPDFImprint::Kind::Text);
    // The size comes from the file name: 3.200.50.rtf gives a page 200 wide and 50 high.
    EXPECT_EQ(text->holder->pageAtIndex(0)->bounds().size(), QSizeF(200, 50));
    EXPECT_EQ(store->imprintsAtIndex(1)->imprints.at(0)->drawnBounds().size(), QSizeF(30, 20));
    const auto shape = store->imprintsAtIndex(2);
    ASSERT_TRUE(shape && shape->imprints.size() == 1);
    const auto stroke = std::dynamic_pointer_cast<RZPDFStrokeImprint>(shape->imprints[0]);
    ASSERT_TRUE(stroke);
    // The path in Imprints/a runs from x = 0 to x = 100.
    EXPECT_EQ(RZPathText::boundsForPaths(stroke->bezierPaths(), 0).width(), 100);
    EXPECT_TRUE(flag(RZLibraryMigration::kImprintLibraryUpgraded));
    EXPECT_TRUE(flag(RZLibraryMigration::kImageLibraryUpgraded));
    EXPECT_TRUE(flag(RZLibraryMigration::kTextLibraryUpgraded));

    // All three flags are set by now, so a second run adds nothing.
    ASSERT_TRUE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error));
    EXPECT_EQ(store->count(), 4);
    // With the image flag gone nothing comes again: neither the older
    // image already brought in nor the store's own files.
    defaults.setBool(RZLibraryMigration::kImageLibraryUpgraded, false);
    ASSERT_TRUE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error));
    EXPECT_EQ(store->count(), 4);
}

TEST_F(MigrationFixture, AMalformedFileChangesNothingAndSaysWhich)
{
    write(QStringLiteral("Imprints/good"), "0 0 m\n100 0 l\n");
    // The length 17 is given because the data holds NUL bytes; without it the array would end
    // after the first four.
    const QList<std::pair<QString, QByteArray>> bad{
        {QStringLiteral("Imprints/garbage"), QByteArray("\x89PNG\0\0 not a path", 17)},
        {QStringLiteral("Text/notes.rtf"), "{\\rtf1 no size in the name}"},
        {QStringLiteral("Text/1.200.50.rtf"), "plain words, no rich text"},
    };
    // The good shape is present in every round, so a count of 0 shows that one bad file holds back
    // the sound ones too.
    for (const auto &[name, data] : bad) {
        SCOPED_TRACE(name.toStdString());
        write(name, data);
        auto store = started();
        platform::Error error;
        EXPECT_FALSE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error));
        EXPECT_TRUE(error.localizedDescription().contains(QFileInfo(name).fileName()));
        EXPECT_EQ(store->count(), 0);
        EXPECT_EQ(started()->count(), 0);
        EXPECT_FALSE(flag(RZLibraryMigration::kImprintLibraryUpgraded));
        EXPECT_FALSE(flag(RZLibraryMigration::kTextLibraryUpgraded));
        EXPECT_FALSE(flag(RZLibraryMigration::kImageLibraryUpgraded));
        // Removed so that the next round meets its own bad file alone, and the name in the error
        // can be told apart.
        QFile::remove(QDir(folder).filePath(name));
    }
}

TEST_F(MigrationFixture, AStoreThatCannotRecordLeavesTheFlagsUnset)
{
    write(QStringLiteral("Imprints/a"), "0 0 m\n100 0 l\n");
    // localLibraryStart() is not called on this store, which is what makes the upgrade fail.
    RZLibraryManager unstarted(folder, cache);
    platform::Error error;
    EXPECT_FALSE(RZLibraryMigration::upgradeLibrary(unstarted, defaults, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(flag(RZLibraryMigration::kImprintLibraryUpgraded));
    // With the flag still unset, the same file and defaults work on a started store: the failed
    // try used nothing up.
    auto store = started();
    ASSERT_TRUE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error));
    EXPECT_EQ(store->count(), 1);
}

TEST_F(MigrationFixture, ARunEndedHalfwayIsFinishedWithoutBringingAnyFileInTwice)
{
    write(QStringLiteral("Imprints/a"), "0 0 m\n100 0 l\n");
    write(QStringLiteral("Imprints/b"), "0 0 m\n50 0 l\n");
    write(QStringLiteral("Imprints/c"), "0 0 m\n25 0 l\n");
    writeImage(QStringLiteral("one.png"), QSize(30, 20));
    writeImage(QStringLiteral("two.png"), QSize(20, 30));
    // The program ends while recording the second shape, then while
    // recording the second image.
    for (const int writes : {2, 4}) {
        // EXPECT_EXIT runs its block in a child process, so the child's hook and its changes to
        // the store in memory vanish with it. What it wrote to disk stays, and the next round
        // starts a store from that.
        auto store = started();
        EXPECT_EXIT(
            {
                auto count = std::make_shared<int>(0);
                RZLibraryFiles::setInterruptionForTesting([count, writes] {
                    // _exit ends the process at once, without destructors or exit handlers, so
                    // nothing gets a chance to tidy up.
                    if (++*count == writes)
                        ::_exit(7);
                });
                platform::Error error;
                RZLibraryMigration::upgradeLibrary(*store, defaults, &error);
            },
            ::testing::ExitedWithCode(7), "");
    }
    auto store = started();
    // Round one keeps one shape before its second write ends it. Round two keeps the other two
    // shapes and one image before its fourth: 1 + 3 = 4.
    EXPECT_EQ(store->count(), 4);
    platform::Error error;
    ASSERT_TRUE(RZLibraryMigration::upgradeLibrary(*store, defaults, &error));
    // The last run adds just the missing image; a file brought in again would push the count past
    // 5.
    EXPECT_EQ(store->count(), 3 + 2);
    EXPECT_EQ(started()->count(), 3 + 2);
    EXPECT_TRUE(flag(RZLibraryMigration::kImprintLibraryUpgraded));
    EXPECT_TRUE(flag(RZLibraryMigration::kImageLibraryUpgraded));
}

} // namespace
