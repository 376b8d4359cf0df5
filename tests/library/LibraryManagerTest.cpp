/*
 * Runs the store of saved items on a temporary folder and icon cache, through adding, moving,
 * removing, drawing thumbnails and starting from a damaged or half-written list. Rows count from
 * 0, the newest item, and that order is kept in a manifest beside the PDF files. A test changes
 * one store and then looks at the disk, either with namesOnDisk() or through a second store on the
 * same folder, so that a change held only in memory is noticed.
 */
#include "LibraryTestSupport.h"

#include "foundation/RZPropertyList.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "library/RZLibraryFiles.h"
#include "library/RZLibraryManager.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Alert.h"
#include "support/PopupFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using librarytest::PostCounter;
using librarytest::placePicture;

namespace {

// GoogleTest builds a new fixture for each test, so folder, cache and sheet are not shared between
// tests. The sheet lends its page to the pictures made by picture().
struct LibraryFixture : ::testing::Test {
    QString folder = ledrintest::makeTempDir(QStringLiteral("library"));
    QString cache = ledrintest::makeTempDir(QStringLiteral("icons"));
    librarytest::Sheet sheet = librarytest::blankSheet();

    // Each call makes another store on the same folder, which has to read the list from disk. The
    // scale is set to 1 before starting, so thumbnail sizes do not depend on the screen of the
    // machine.
    std::unique_ptr<RZLibraryManager> started() const
    {
        auto store = std::make_unique<RZLibraryManager>(folder, cache);
        store->setScreenScale(1);
        store->localLibraryStart();
        return store;
    }
    QString manifest() const { return QDir(folder).filePath(QStringLiteral("libraryManifest.plist")); }
    // Reads the manifest without asking a store. An entry that is no dictionary gives an empty
    // name and is still counted.
    QStringList namesOnDisk() const
    {
        QStringList names;
        for (const QVariant &entry : RZPropertyList::read(readAll(manifest())).toList())
            names << entry.toMap().value(QStringLiteral("filename")).toString();
        return names;
    }
    // A file that cannot be opened gives the same empty result as an empty file; a test that
    // compares contents must first make sure there are some.
    static QByteArray readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    RZPDFImprintPtr picture(const QRectF &rect, const QColor &color = Qt::red)
    {
        return placePicture(sheet.page, color, rect);
    }
};

TEST_F(LibraryFixture, ItemsAddedMovedAndRemovedAreKeptOnDiskInOrder)
{
    auto store = started();
    store->addImprints({picture({10, 10, 40, 40}, Qt::red)});
    store->addImprints({picture({10, 10, 30, 60}, Qt::blue)});
    ASSERT_EQ(store->count(), 2);
    // The red picture was added first and has been pushed to row 1 by the blue one.
    const QString first = QFileInfo(store->itemURLAtIndex(1)).fileName();
    const QString second = QFileInfo(store->itemURLAtIndex(0)).fileName();
    // The newest first, on disk too, and read back so by a new store.
    EXPECT_EQ(namesOnDisk(), (QStringList{second, first}));
    EXPECT_EQ(started()->libraryArray(), store->libraryArray());

    store->addImprints({picture({5, 5, 20, 20}, Qt::green)});
    // The rows are now green, blue, red; taking row 2 to row 0 puts red, the oldest, in front.
    store->moveImprintsFromIndex(2, 0);
    EXPECT_EQ(namesOnDisk().first(), first);
    {
        // Out of range: nothing moves, but the list is written and announced.
        PostCounter posts(RZLibraryDidUpdateNotification);
        const QStringList before = namesOnDisk();
        // With the manifest gone, the names can only come back if the refused move writes the list
        // anew.
        QFile::remove(manifest());
        store->moveImprintsFromIndex(5, 0);
        EXPECT_EQ(namesOnDisk(), before);
        EXPECT_EQ(posts.count(), 1);
    }

    // The path is taken before the removal, since afterwards row 0 is another item.
    const QString removed = store->itemURLAtIndex(0);
    // Both scales' thumbnails go with the item.
    store->setScreenScale(2);
    ASSERT_FALSE(store->thumbnailAtIndex(0).isNull());
    store->setScreenScale(1);
    ASSERT_FALSE(store->thumbnailAtIndex(0).isNull());
    store->removeImprintsAtIndex(0);
    EXPECT_FALSE(QFileInfo::exists(removed));
    // The thumbnails of both scales carry the item's base name, so one filter finds what is left
    // of either.
    EXPECT_TRUE(QDir(cache).entryList(QDir::Files).filter(QFileInfo(removed).completeBaseName()).isEmpty());
    EXPECT_EQ(started()->count(), 2);
    {
        PostCounter posts(RZLibraryDidUpdateNotification);
        // Two items are left, so row 2 is one past the end. Unlike a move out of range, this
        // announces nothing.
        store->removeImprintsAtIndex(2);
        EXPECT_EQ(posts.count(), 0);
        EXPECT_EQ(store->count(), 2);
    }
}

TEST_F(LibraryFixture, AnItemIsItsObjectsMovedToTheOriginOnAPageOfTheirSize)
{
    auto store = started();
    store->addImprints({picture({100, 100, 50, 20}, Qt::red), picture({300, 200, 10, 10}, Qt::blue)});
    ASSERT_EQ(store->count(), 1);
    const std::optional<RZLibraryManager::Item> item = store->imprintsAtIndex(0);
    ASSERT_TRUE(item);
    // The two rectangles together reach from (100, 100) to (310, 210), which makes a page of 210 x
    // 110.
    EXPECT_EQ(item->holder->pageAtIndex(0)->bounds(), QRectF(0, 0, 210, 110));
    ASSERT_EQ(item->imprints.size(), 2u);
    // Both objects are shifted by the same (-100, -100), so their distance is kept: (300, 200)
    // becomes (200, 100).
    EXPECT_EQ(item->imprints[0]->drawnBounds(), QRectF(0, 0, 50, 20));
    EXPECT_EQ(item->imprints[1]->drawnBounds(), QRectF(200, 100, 10, 10));
    // The same objects again get the same number, made unique.
    store->addImprints({picture({100, 100, 50, 20}, Qt::red), picture({300, 200, 10, 10}, Qt::blue)});
    const QString base = QFileInfo(store->itemURLAtIndex(1)).completeBaseName();
    EXPECT_EQ(QFileInfo(store->itemURLAtIndex(0)).fileName(), base + QStringLiteral(" 1.pdf"));
    // A file deleted behind the store's back gives no objects and no picture.
    QFile::remove(store->itemURLAtIndex(0));
    EXPECT_FALSE(store->imprintsAtIndex(0));
    // The cached thumbnail has to go as well, so that no picture is left to show in place of the
    // deleted file.
    QFile::remove(store->thumbnailURLFromFileURL(store->itemURLAtIndex(0)));
    EXPECT_TRUE(store->thumbnailAtIndex(0).isNull());
}

TEST_F(LibraryFixture, APopupIsNotStoredAndItsAnnotationIsStoredWithoutIt)
{
    const auto document = librarytest::openData(ledrintest::squareWithPopup(QStringLiteral("kept note")));
    ASSERT_TRUE(document);
    // The page gives two objects, the square and its popup; the saved item below must hold one.
    const RZPDFImprintList objects = document->pageAtIndex(0)->imprints();
    ASSERT_EQ(objects.size(), 2u);
    auto store = started();
    store->addImprints(objects);
    const std::optional<RZLibraryManager::Item> item = store->imprintsAtIndex(0);
    ASSERT_TRUE(item);
    ASSERT_EQ(item->imprints.size(), 1u);
    const auto square = std::dynamic_pointer_cast<RZPDFAnnotation>(item->imprints[0]);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->contents(), QStringLiteral("kept note"));
    EXPECT_FALSE(square->pdfAnnotation()->popup());
    EXPECT_EQ(item->holder->pageAtIndex(0)->bounds().size(), QSizeF(100, 100));
}

TEST_F(LibraryFixture, ThumbnailsAre24Or48HighAndNeverNarrowerThanHigh)
{
    auto store = started();
    store->addImprints({picture({0, 0, 100, 50})});
    store->addImprints({picture({0, 0, 50, 100})});
    const QString wide = store->itemURLAtIndex(1);
    // 100 x 50 at a height of 24 is 48 wide. The next one, 50 x 100, would be only 12 wide and is
    // widened to 24.
    EXPECT_EQ(store->thumbnailAtIndex(1).size(), QSize(48, 24));
    EXPECT_EQ(store->thumbnailAtIndex(0).size(), QSize(24, 24));
    store->setScreenScale(2);
    EXPECT_TRUE(store->thumbnailURLFromFileURL(wide).endsWith(QStringLiteral("_thumb@2x.png")));
    EXPECT_EQ(store->thumbnailAtIndex(1).size(), QSize(96, 48));
    // The picture shows the item (red), not an empty page.
    const QImage picture = store->thumbnailAtIndex(1);
    // (48, 24) is the middle of the 96 x 48 picture. A white page would fail on green, an undrawn
    // black one on red.
    EXPECT_GT(QColor(picture.pixel(48, 24)).red(), 240);
    EXPECT_LT(QColor(picture.pixel(48, 24)).green(), 40);
}

// The red pixels of a thumbnail: where its item shows.
QRect redBox(const QImage &image)
{
    // Starts as a null rectangle, which leaves a union unchanged; an image without red gives 0 x 0
    // and fails the least size. The loose colour limits let softened edges count.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.alpha() > 128 && c.red() > 128 && c.green() < 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A thin item (a line, a row of text) keeps its proportions in a thumbnail
// a cell shows whole: neither stretched into a square nor so wide that the
// cell shrinks it to a dot.
TEST_F(LibraryFixture, ThumbnailsOfThinItemsKeepTheirProportions)
{
    auto store = started();
    // At a height of 24 the wide item would need 7200 pixels, so the width stops at 240, ten times
    // the height. There 300 x 1 shrinks by 0.8 and its line must still cover at least one pixel
    // row. The tall item at 24 high would be 0.08 wide, and likewise must stay visible.
    const struct {
        const char *what;
        QRectF rect;
        QSize thumbnail;
        QSize leastShown, mostShown;
    } cases[] = {
        {"wide", {0, 0, 300, 1}, {240, 24}, {236, 1}, {240, 4}},
        {"tall", {0, 0, 1, 300}, {24, 24}, {1, 24}, {4, 24}},
        {"square", {0, 0, 30, 30}, {24, 24}, {24, 24}, {24, 24}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(store->addImprints({picture(c.rect)}));
        const QImage thumbnail = store->thumbnailAtIndex(0);
        EXPECT_EQ(thumbnail.size(), c.thumbnail);
        const QRect shown = redBox(thumbnail);
        EXPECT_TRUE(shown.width() >= c.leastShown.width() && shown.height() >= c.leastShown.height()
                    && shown.width() <= c.mostShown.width() && shown.height() <= c.mostShown.height())
            << shown.width() << "x" << shown.height();
        // Centred.
        EXPECT_LE((shown.center() - thumbnail.rect().center()).manhattanLength(), 2);
    }
}

TEST_F(LibraryFixture, EntriesNamingFilesOutsideTheFolderAreDropped)
{
    // One level above the store's folder, where a name joined to the folder without a check would
    // lead.
    const QString outside = QDir(folder).filePath(QStringLiteral("../victim.pdf"));
    ASSERT_TRUE(ledrintest::writeFile(outside, "keep me"));
    ASSERT_TRUE(ledrintest::writeFile(QDir(folder).filePath(QStringLiteral("good.pdf")), "%PDF"));
    QVariantList entries;
    // The manifest itself lies in the folder but is no item; listed as one, removing its row would
    // delete the list.
    for (const QString &name : {QStringLiteral("../victim.pdf"), QStringLiteral("sub/victim.pdf"),
                                QStringLiteral("libraryManifest.plist"), QStringLiteral("good.pdf")})
        entries << QVariantMap{{QStringLiteral("filename"), name}};
    entries << QStringLiteral("not a dictionary");
    ASSERT_TRUE(ledrintest::writeFile(manifest(), RZPropertyList::write(entries)));
    auto store = started();
    ASSERT_EQ(store->count(), 1);
    EXPECT_EQ(QFileInfo(store->itemURLAtIndex(0)).fileName(), QStringLiteral("good.pdf"));
    // Removing a row deletes its file, which is why the dropped names matter: only good.pdf may
    // go.
    store->removeImprintsAtIndex(0);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(manifest()));
}

TEST_F(LibraryFixture, ADamagedListIsSetAsideAndAFreshOneRecordsNewItems)
{
    ASSERT_TRUE(ledrintest::writeFile(manifest(), "<plist><array><dict><key>filename"));
    QStringList told;
    // The responder answers the alert in place of a user and notes its text. It holds a reference
    // to the local list, so it is taken out again before the test returns.
    platform::Alert::setResponder([&](const platform::Alert &alert) {
        told << alert.messageText;
        return 0;
    });
    auto store = started();
    EXPECT_EQ(store->count(), 0);
    EXPECT_FALSE(store->lastError().isNull());
    // The damaged bytes are kept unchanged under another name, which leaves the manifest's own
    // name free for the new list.
    EXPECT_EQ(readAll(manifest() + QStringLiteral(".damaged")), "<plist><array><dict><key>filename");
    store->addImprints({picture({0, 0, 20, 20})});
    EXPECT_EQ(namesOnDisk().size(), 1);
    // Waited for, because the message need not be out by the time started() returns.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !told.isEmpty(); }));
    platform::Alert::setResponder({});
}

TEST_F(LibraryFixture, AWriteEndedHalfwayLeavesTheOldList)
{
    auto store = started();
    store->addImprints({picture({0, 0, 20, 20})});
    const QByteArray before = readAll(manifest());
    ASSERT_FALSE(before.isEmpty());
    // The program ends in the middle of writing the list.
    EXPECT_EXIT(
        {
            RZLibraryFiles::setInterruptionForTesting([] { ::_exit(7); });
            store->addImprints({picture({0, 0, 30, 30})});
        },
        ::testing::ExitedWithCode(7), "");
    // EXPECT_EXIT runs its block in a child process, so the hook and the early end do not touch
    // this one, while files the child wrote would be seen here. Equal bytes mean the new list
    // never took the old one's place.
    EXPECT_EQ(readAll(manifest()), before);
    EXPECT_EQ(started()->count(), 1);
}

} // namespace
