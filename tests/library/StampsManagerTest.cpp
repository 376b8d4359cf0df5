/*
 * Checks RZStampsManager, which keeps stamps as PDF files of one annotation and the user's own
 * stamps, family 4, also in a property list. The tests change stamps through a manager and then
 * look at the outcome from up to three sides: the manager's answers, the PDF read back through
 * stampIn(), and a second manager started on the same folder. The signing name comes from the
 * shared KWPreferencesManager, and changes travel through the default NotificationCenter, so both
 * are state beyond a single fixture.
 */
#include "LibraryTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "foundation/RZPropertyList.h"
#include "kwpdf/KWPDFAnnotationStamp.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "library/RZStampsManager.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using librarytest::PostCounter;

namespace {

struct StampsFixture : ::testing::Test {
    QString folder = ledrintest::makeTempDir(QStringLiteral("stamps"));
    QString cache = ledrintest::makeTempDir(QStringLiteral("stampicons"));
    std::vector<std::shared_ptr<KWPDFDocument>> opened;

    std::unique_ptr<RZStampsManager> started() const
    {
        auto store = std::make_unique<RZStampsManager>(folder, cache);
        store->setScreenScale(1);
        store->localStampsStart();
        return store;
    }
    // The list a manager reads when it starts; tests overwrite or delete it to see what is read
    // and what is written again.
    QString list() const { return QDir(folder).filePath(QStringLiteral("userDefinedStamps.plist")); }
    // With the default type the stamp's file name starts with `Box-`.
    static std::shared_ptr<KWPDFAnnotationStamp> custom(const QString &label, int type = 35, int color = 1)
    {
        auto stamp = KWPDFAnnotationStamp::annotationWithContents(label, QRectF(), type, QString(), nullptr);
        stamp->setStampColor(color);
        return stamp;
    }
    // The stamp a stamp file holds (its document kept while the test runs).
    std::shared_ptr<KWPDFAnnotation> stampIn(const QString &path)
    {
        const auto document = KWPDFDocument::initWithURL(path);
        // Stored before the null check, so opened.back() belongs to the latest call and is null if
        // that file did not open.
        opened.push_back(document);
        const auto page = document ? document->pageAtIndex(0) : nullptr;
        if (!page || page->annotationImprints().size() != 1)
            return nullptr;
        return page->annotationImprints().front();
    }
};

TEST_F(StampsFixture, StampFilesAreNamedByTypeAndLabel)
{
    EXPECT_EQ(RZStampsManager::fileNameForItem({{"type", "Approved"}}), QStringLiteral("Approved.pdf"));
    // The label follows the type after a dash, and its slash turns into two dashes, so a label
    // cannot lead into a subfolder.
    EXPECT_EQ(RZStampsManager::fileNameForItem({{"type", "Box"}, {"label", "In/Out"}}), QStringLiteral("Box-In--Out.pdf"));
    // Names no stamp: no file.
    EXPECT_TRUE(RZStampsManager::fileNameForItem({{"type", "../../x"}, {"label", "a"}}).isEmpty());
    // A long label is cut short, two of them still told apart.
    const QString a = RZStampsManager::fileNameForItem({{"type", "Box"}, {"label", QString(300, QChar(0x4e2d)) + "a"}});
    const QString b = RZStampsManager::fileNameForItem({{"type", "Box"}, {"label", QString(300, QChar(0x4e2d)) + "b"}});
    // The label's 300 characters take three UTF-8 bytes apiece, 900 in all, while many file
    // systems allow 255 for a name. The two labels differ in their last character alone, so a
    // plain cut would make the names equal.
    EXPECT_LE(a.toUtf8().size(), 255);
    EXPECT_NE(a, b);

    auto store = started();
    ASSERT_GT(store->countForStampFamily(1), 0);
    EXPECT_EQ(QFileInfo(store->itemURLAtIndex(0, 1)).fileName(),
              KWPDFAnnotationStamp::namesForStampFamily(1).first() + QStringLiteral(".pdf"));
    // The file holds just the stamp, the page cut to it.
    const auto stamp = stampIn(store->itemURLAtIndex(0, 1));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(opened.back()->pageAtIndex(0)->mediaBox(), stamp->rect());
    EXPECT_FALSE(stamp->rect().isEmpty());
}

TEST_F(StampsFixture, UserStampsKeepFilesOfTheirOwnAndTheListInStep)
{
    auto store = started();
    // Type and label are the same for both, so a name built from these two alone would make the
    // stamps share one file, and removing one would take the other's away.
    store->addStamp(*custom(QStringLiteral("Same")));
    store->addStamp(*custom(QStringLiteral("Same")));
    ASSERT_EQ(store->countForStampFamily(4), 2);
    // The newest stamp stands at index 0.
    const QString newer = store->itemURLAtIndex(0, 4);
    const QString older = store->itemURLAtIndex(1, 4);
    EXPECT_NE(newer, older);
    EXPECT_TRUE(QFileInfo(newer).fileName().startsWith(QStringLiteral("Box-Same")));
    // The index counts within the user's own stamps, the same order as family 4.
    store->removeStampAtIndex(0);
    EXPECT_FALSE(QFileInfo::exists(newer));
    EXPECT_TRUE(QFileInfo::exists(older));
    EXPECT_EQ(started()->countForStampFamily(4), 1);

    // Entries that are no stamp are dropped, so index 1 is the second stamp.
    QVariantList entries{QVariantMap{{"type", "Box"}, {"label", "First"}, {"color", "Red"}}, QStringLiteral("junk"),
                         QVariantMap{{"type", "Nonsense"}, {"label", "x"}},
                         QVariantMap{{"type", "Arrow"}, {"label", "Second"}, {"color", "Blue"}}};
    ASSERT_TRUE(ledrintest::writeFile(list(), RZPropertyList::write(entries)));
    auto reread = started();
    ASSERT_EQ(reread->countForStampFamily(4), 2);
    ASSERT_EQ(reread->userDefinedStampsArray().size(), 2);
    // `Second` is at 3 in the list as written and at 1 once the two bad entries are gone. File
    // lookup and removal have to count the same way, or the wrong stamp would be deleted.
    const QString second = reread->itemURLAtIndex(1, 4);
    EXPECT_EQ(stampIn(second)->contents(), QStringLiteral("Second"));
    reread->removeStampAtIndex(1);
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_EQ(stampIn(reread->itemURLAtIndex(0, 4))->contents(), QStringLiteral("First"));
    EXPECT_EQ(started()->userDefinedStampsArray().size(), 1);
}

TEST_F(StampsFixture, APreferenceChangeSignsEveryStampAgain)
{
    KWPreferencesManager *preferences = KWPreferencesManager::sharedManager();
    // The preferences manager is shared by the whole process, so the old name and setting are kept
    // here to be put back at the end.
    const QString oldName = preferences->name();
    const bool oldAdd = preferences->addNameToAnnotations();
    preferences->setAddNameToAnnotations(true);
    // Set before the store starts, so that its stamps are signed with this name from the outset.
    preferences->setName(QStringLiteral("Ann Author"));
    auto store = started();
    store->addStamp(*custom(QStringLiteral("Mine")));
    EXPECT_EQ(stampIn(store->itemURLAtIndex(0, 4))->title(), QStringLiteral("Ann Author"));

    preferences->setName(QStringLiteral("Bob Builder"));
    // Created after addStamp(), so a post from adding the stamp is not counted, just those that
    // answer the preference change below.
    PostCounter posts(RZStampsDidUpdateNotification);
    platform::NotificationCenter::defaultCenter().post(KWPreferencesDidChangeNotification, preferences);
    // One post covers the whole renewal, however many stamps are signed again, and it has arrived
    // by the time post() returns.
    EXPECT_EQ(posts.count(), 1);
    // Families 1 to 3 are walked as well as the user's own, since stamps that were not added by
    // hand are signed too.
    for (int family = 1; family <= 4; ++family)
        for (int i = 0; i < store->countForStampFamily(family); ++i)
            EXPECT_EQ(stampIn(store->itemURLAtIndex(i, family))->title(), QStringLiteral("Bob Builder"))
                << family << " " << i;
    // The custom stamp keeps its colour and label.
    const auto mine = std::dynamic_pointer_cast<KWPDFAnnotationStamp>(stampIn(store->itemURLAtIndex(0, 4)));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->contents(), QStringLiteral("Mine"));
    // The colour 1 is the default that custom() gave the stamp.
    EXPECT_EQ(mine->stampColor(), 1);
    preferences->setName(oldName);
    preferences->setAddNameToAnnotations(oldAdd);
}

TEST_F(StampsFixture, ThumbnailsAndMovesOutOfRange)
{
    auto store = started();
    store->addStamp(*custom(QStringLiteral("One")));
    store->addStamp(*custom(QStringLiteral("Two")));
    // The scale of 2 is what puts `@2x` into the thumbnail's name.
    store->setScreenScale(2);
    const QString path = store->itemURLAtIndex(0, 4);
    EXPECT_TRUE(store->thumbnailURLFromFileURL(path).endsWith(QStringLiteral("_thumb@2x.png")));
    const QImage thumbnail = store->thumbnailAtIndex(0, 4);
    EXPECT_EQ(thumbnail.height(), 48);
    EXPECT_GE(thumbnail.width(), 48);

    // Written out as bytes, the whole list can be compared in one step, order and values alike.
    const QByteArray before = RZPropertyList::write(store->userDefinedStampsArray());
    // With the file gone, finding it again below proves that the move saved the list.
    QFile::remove(list());
    PostCounter posts(RZStampsDidUpdateNotification);
    // Two stamps have the indexes 0 and 1, so 2 is just past the end. The order stays as it was,
    // yet the list is still saved and one update posted.
    store->moveStampFromIndex(0, 2);
    EXPECT_EQ(posts.count(), 1);
    EXPECT_EQ(RZPropertyList::write(store->userDefinedStampsArray()), before);
    EXPECT_TRUE(QFileInfo::exists(list()));
    // `Two` was added last and stood at 0; moving 1 to 0 puts `One` in front, in this store and in
    // the saved list.
    store->moveStampFromIndex(1, 0);
    EXPECT_EQ(stampIn(store->itemURLAtIndex(0, 4))->contents(), QStringLiteral("One"));
    EXPECT_EQ(started()->userDefinedStampsArray().first().toMap().value("label"), QStringLiteral("One"));
}

} // namespace
