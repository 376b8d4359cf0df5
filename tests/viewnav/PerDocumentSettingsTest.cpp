// Per-document viewing settings: the store keyed by path and file identity,
// following replaced and moved files, and the view loading and saving its
// record.
#include "viewnav/NavTestSupport.h"
#include "view/ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "kwpdf/KWPDFDocument.h"
#include "model/RZPDFDocument.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayViewingSettings.h"
#include "view/RZPDFPerDocumentSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

using navtest::openFile;
using navtest::writeFile;
using viewtest::ViewWindow;

namespace {

// Checks the per-document settings store and the view that reads and writes it. The store holds
// two dictionaries that must agree: records keyed by path, each carrying the file's unique key,
// and an index from that key back to the path. A lookup goes by path and can fall back on the
// index, repairing both on the way, so tests inspect the dictionaries after a lookup as well as
// after a save. The later tests work through a window: a record is applied while the view opens
// and written on an explicit save or when the view's closing is announced. Each test starts with
// an empty store.
class PerDocumentSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        navtest::resetOpeningPreferences();
        navtest::clearDocSpecificStore();
    }

    // Maps a path to its record. The store is read anew on each call, so changes made by a lookup
    // or by the view are seen.
    static QVariantMap paths() { return RZPDFDocSpecificSettings::defaults()->dictionaryForKey(RZPDFDocSpecificSettings::PathsKey); }
    // Maps a unique key to the path it was last recorded for.
    static QVariantMap ids() { return RZPDFDocSpecificSettings::defaults()->dictionaryForKey(RZPDFDocSpecificSettings::IDsKey); }
    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

    // Gives the fields values that tests can recognise later, but leaves the form-field highlight
    // unset so that "not stored" can be told from "stored as false".
    static RZPDFDocSpecificSettings sample()
    {
        RZPDFDocSpecificSettings s;
        s.setViewState(1);
        s.setZoom(1.5f);
        s.setViewingScale(2);
        s.setStartPage(3);
        s.setContentSize(QSizeF(700, 500));
        s.setWindowPosition(QPointF(40, 60));
        s.setHighlightLinks(true);
        return s;
    }

    // A new file put over `path` the way a save does: written beside it,
    // then renamed, so the path names a new file.
    static void replaceFile(const QString &path)
    {
        // The copy lies in the same directory, so the rename stays within one file system. It is
        // made while the old file still exists, so the two cannot share an identity.
        const QString temp = path + QStringLiteral(".new");
        QFile::copy(path, temp);
        // The C function replaces an existing target, which QFile::rename refuses to do. A failed
        // assertion leaves just this helper; the caller notices through the unchanged key.
        ASSERT_TRUE(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0);
    }
};

// Covers the case where the path stays and the identity changes. The record must survive, and the
// lookup itself must bring the index up to date.
TEST_F(PerDocumentSettingsTest, FoundByPathAfterTheFileWasReplaced)
{
    const QString path = writeFile(viewtest::numberedPages(4));
    const QString before = RZPDFDocSpecificSettings::uniqueKeyForURL(url(path));
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(sample().saveForFileURL(url(path)));
    // The two dictionaries point at each other: key to path here, path to a record holding the key
    // on the next line.
    EXPECT_EQ(ids().value(before).toString(), path);
    EXPECT_EQ(paths().value(path).toMap().value(QStringLiteral("ukey")).toString(), before);

    replaceFile(path);
    const QString after = RZPDFDocSpecificSettings::uniqueKeyForURL(url(path));
    // Without a new identity the rest would pass without testing anything.
    ASSERT_NE(after, before);
    const std::optional<RZPDFDocSpecificSettings> found = RZPDFDocSpecificSettings::settingsForFileURL(url(path));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->viewState(), 1);
    EXPECT_FLOAT_EQ(found->zoom(), 1.5f);
    EXPECT_EQ(found->viewingScale(), 2);
    EXPECT_EQ(found->startPage(), 3u);
    EXPECT_EQ(found->contentSize(), QSizeF(700, 500));
    EXPECT_EQ(found->windowPosition(), QPointF(40, 60));
    EXPECT_EQ(found->highlightLinks(), std::optional<bool>(true));
    // The optional was not set in the sample and comes back empty instead of as false.
    EXPECT_FALSE(found->highlightFormFields());
    // The index follows the new file; the old identity is gone.
    EXPECT_EQ(ids().value(after).toString(), path);
    EXPECT_FALSE(ids().contains(before));
}

// The reverse case: the identity stays and the path changes, so the record can be reached only
// through the index.
TEST_F(PerDocumentSettingsTest, FollowsAMovedFile)
{
    const QString path = writeFile(viewtest::numberedPages(2));
    ASSERT_TRUE(sample().saveForFileURL(url(path)));
    const QString moved = QFileInfo(path).absolutePath() + QStringLiteral("/renamed.pdf");
    // A rename in the same directory keeps the file's identity, which is what the lookup depends
    // on.
    ASSERT_TRUE(QFile::rename(path, moved));

    const std::optional<RZPDFDocSpecificSettings> found = RZPDFDocSpecificSettings::settingsForFileURL(url(moved));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->startPage(), 3u);
    // The entry moved with the file.
    EXPECT_FALSE(paths().contains(path));
    // The lookup rewrites the store: the record now sits under the new path, and the unchanged key
    // leads there too.
    EXPECT_TRUE(paths().contains(moved));
    EXPECT_EQ(ids().value(RZPDFDocSpecificSettings::uniqueKeyForURL(url(moved))).toString(), moved);
    // Found by its path from now on.
    EXPECT_TRUE(RZPDFDocSpecificSettings::settingsForFileURL(url(moved)));
}

// An index entry alone is not proof of a move. It must lead to an existing record, and the file at
// the recorded path must no longer be there.
TEST_F(PerDocumentSettingsTest, StaleIdentitiesAreDroppedAndNeverStealSettings)
{
    const QString kept = writeFile(viewtest::numberedPages(1), QStringLiteral("kept.pdf"));
    ASSERT_TRUE(sample().saveForFileURL(url(kept)));
    const QString other = writeFile(viewtest::numberedPages(1), QStringLiteral("other.pdf"));
    // This file has no record of its own, so any settings found for it would have come through the
    // planted index entry.
    const QString otherKey = RZPDFDocSpecificSettings::uniqueKeyForURL(url(other));
    const std::unique_ptr<platform::UserDefaults> store = RZPDFDocSpecificSettings::defaults();

    struct Case {
        const char *what;
        QString indexedPath;
    };
    // An identity pointing at a path without an entry, and one pointing at
    // another file that is still there (its identity was freed and reused).
    for (const Case &c : {Case{"no entry", QStringLiteral("/nowhere/gone.pdf")}, Case{"other file", kept}}) {
        SCOPED_TRACE(c.what);
        // Plants the misleading entry. It has to be done on each pass because the lookup that
        // follows removes it.
        RZPDFDocSpecificSettings::saveToDefaultsToUniqueKeyWithPathKey(*store, otherKey, c.indexedPath);
        EXPECT_FALSE(RZPDFDocSpecificSettings::settingsForFileURL(url(other)));
        EXPECT_FALSE(ids().contains(otherKey));
        // The refused lookup leaves the other file's record in place and, as the next line checks,
        // creates none for this file.
        EXPECT_TRUE(paths().contains(kept));
        EXPECT_FALSE(paths().contains(other));
    }
    EXPECT_FALSE(RZPDFDocSpecificSettings::settingsForFileURL(QUrl()));
    // A file that cannot be examined has no identity: nothing is stored.
    EXPECT_FALSE(sample().saveForFileURL(url(QStringLiteral("/nowhere/missing.pdf"))));
}

TEST_F(PerDocumentSettingsTest, RecordsFromStoredDictionaries)
{
    // The key is passed in by the caller, so a record can be written out without any file behind
    // it.
    const QVariantMap plist = sample().plistRepresentationAndUniqueKey(QStringLiteral("1:2"));
    EXPECT_EQ(plist.value(QStringLiteral("ukey")).toString(), QStringLiteral("1:2"));
    // An unset option is left out of the dictionary, which lets it come back as empty later.
    EXPECT_FALSE(plist.contains(QStringLiteral("highlightFormFields")));
    EXPECT_TRUE(plist.value(QStringLiteral("highlightLinks")).toBool());

    // The older store: a content size only with its width.
    const RZPDFDocSpecificSettings old = RZPDFDocSpecificSettings::settingsFromOldFormatPlist(
        {{QStringLiteral("startPage"), 4}, {QStringLiteral("viewState"), 1}, {QStringLiteral("zoom"), 2.0},
         {QStringLiteral("viewingScale"), 1}, {QStringLiteral("contentHeight"), 300.0}});
    EXPECT_EQ(old.startPage(), 4u);
    EXPECT_EQ(old.viewState(), 1);
    EXPECT_FLOAT_EQ(old.zoom(), 2.0f);
    EXPECT_EQ(old.viewingScale(), 1);
    // A height of 300 without a width gives an empty size, not 0 by 300.
    EXPECT_EQ(old.contentSize(), QSizeF(0, 0));
    const RZPDFDocSpecificSettings sized = RZPDFDocSpecificSettings::settingsFromOldFormatPlist(
        {{QStringLiteral("contentWidth"), 400.0}, {QStringLiteral("contentHeight"), 300.0}});
    EXPECT_EQ(sized.contentSize(), QSizeF(400, 300));
}

// Shows what the view puts into a record, first as an object and then as it is stored under the
// document's path.
TEST_F(PerDocumentSettingsTest, ViewRecordsItsStateWithTheScaleTruncated)
{
    ViewWindow w(openFile(writeFile(viewtest::numberedPages(5))), 0, QSize(700, 500), false);
    RZPDFDocDisplay *view = w.view();
    view->setStartingPageInView(2);
    // Deliberately fractional: the record holds a whole number, and 1.5 must become 1, where
    // rounding would give 2.
    view->zooming().setViewingScale(1.5f);
    view->zooming().setZoom(2.0f);
    QWidget window;
    window.resize(640, 480);
    // The content size comes from the window passed in, here a separate 640 by 480 widget, and not
    // from the one that holds the view.
    const RZPDFDocSpecificSettings s = view->viewingSettings().docSpecificSettingsWithWindow(&window);
    EXPECT_EQ(s.viewingScale(), 1);
    EXPECT_FLOAT_EQ(s.zoom(), 2.0f);
    EXPECT_EQ(s.startPage(), 2u);
    EXPECT_EQ(s.contentSize(), QSizeF(640, 480));
    EXPECT_EQ(s.highlightLinks(), std::optional<bool>(view->drawing().highlightLinks()));
    EXPECT_TRUE(s.lastAccess().isValid());
    // A null window is allowed and leaves the content size at 0 by 0.
    EXPECT_EQ(view->viewingSettings().docSpecificSettingsWithWindow(nullptr).contentSize(), QSizeF(0, 0));
    ASSERT_TRUE(view->viewingSettings().saveDocumentViewingDefaultsWithWindow(&window));
    // The stored key is "viewScale", while the older dictionaries spell it "viewingScale".
    EXPECT_EQ(paths().value(w.document()->filePath()).toMap().value(QStringLiteral("viewScale")).toInt(), 1);
}

// A stored page may no longer exist, so it is brought into range on opening. With four pages,
// numbered 0 to 3, page 2 is kept, 9 becomes 3 and -1 becomes 0.
TEST_F(PerDocumentSettingsTest, ViewOpensWithStoredSettingsClamped)
{
    const QString path = writeFile(viewtest::numberedPages(4));
    struct Case {
        qint64 stored;
        qint64 opened;
    };
    for (const Case &c : {Case{2, 2}, Case{9, 3}, Case{-1, 0}}) {
        SCOPED_TRACE(c.stored);
        RZPDFDocSpecificSettings s = sample();
        // The field is unsigned, so -1 is stored as 18446744073709551615. It must still open at
        // page 0; clamping it as a huge unsigned number would give page 3.
        s.setStartPage(quint64(c.stored));
        // Saving again under the same path replaces the record of the previous pass.
        ASSERT_TRUE(s.saveForFileURL(url(path)));
        ViewWindow w(openFile(path), 0, QSize(700, 500), false);
        RZPDFDocDisplay *view = w.view();
        ASSERT_TRUE(view->viewingSettings().loadedDocSpecificSettings());
        EXPECT_EQ(view->startingPageInView(), c.opened);
        EXPECT_EQ(view->layout().viewState, 1);
        EXPECT_FLOAT_EQ(view->zooming().zoom(), 1.5f);
        EXPECT_TRUE(view->drawing().highlightLinks());
        // Position and size are kept by the settings object for whoever places the window; the
        // view does not have to match them here.
        EXPECT_EQ(view->viewingSettings().startingWindowPosition(), QPointF(40, 60));
        EXPECT_EQ(view->viewingSettings().savedContentSize(), QSizeF(700, 500));
    }
}

TEST_F(PerDocumentSettingsTest, StoredStartPageOverridesTheFirstPageFlag)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder pdf = ledrintest::RawPdfBuilder::withPages(3, &pages);
    // With this entry on the first page and no record, the view starts at page 1, the second page,
    // as the block below confirms.
    pdf.appendEntries(pages[0], "/LedrinFlags 1");
    const QString path = writeFile(pdf.data());
    {
        ViewWindow w(openFile(path), 0, QSize(700, 500), false);
        EXPECT_EQ(w.view()->startingPageInView(), 1);
    }
    RZPDFDocSpecificSettings s;
    // Only the zoom is set and the start page keeps its default of 0. The mere presence of a
    // record is enough to overrule the flag.
    s.setZoom(1);
    ASSERT_TRUE(s.saveForFileURL(url(path)));
    ViewWindow w(openFile(path), 0, QSize(700, 500), false);
    EXPECT_EQ(w.view()->startingPageInView(), 0);
}

// An entry in the older store, keyed by the document's permanent ID, is used when the file has no
// newer record, and is then taken out.
TEST_F(PerDocumentSettingsTest, OldStoreEntryIsConvertedOnce)
{
    const QString path = writeFile(viewtest::numberedPages(4));
    std::unique_ptr<RZPDFDocument> document = openFile(path);
    // The older key is the ID in hex, so the document needs an ID first. It is added to the
    // document in memory, and that same object is handed to the view below.
    ASSERT_TRUE(document->pdfDocument()->addIDIfNecessary());
    const QString key = QString::fromLatin1(document->pdfDocument()->permanentID().toHex());
    ASSERT_FALSE(key.isEmpty());
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // The second entry belongs to no open document; it is there to show that converting one entry
    // leaves the others alone.
    defaults.setObject(RZPDFDocDisplayViewingSettings::DocMemoryKey,
                       QVariantMap{{key, QVariantMap{{QStringLiteral("startPage"), 2}, {QStringLiteral("zoom"), 0.5}}},
                                   {QStringLiteral("other"), QVariantMap{}}});
    ViewWindow w(std::move(document), 0, QSize(700, 500), false);
    EXPECT_EQ(w.view()->startingPageInView(), 2);
    EXPECT_FLOAT_EQ(w.view()->zooming().zoom(), 0.5f);
    const QVariantMap memory = defaults.dictionaryForKey(RZPDFDocDisplayViewingSettings::DocMemoryKey);
    EXPECT_FALSE(memory.contains(key));
    EXPECT_TRUE(memory.contains(QStringLiteral("other")));
}

// Fills both stores, switches remembering off, and then tries each way of reading or writing.
// Neither store may change.
TEST_F(PerDocumentSettingsTest, NothingReadOrWrittenWithoutTheOptionOrAFile)
{
    const QString path = writeFile(viewtest::numberedPages(4));
    ASSERT_TRUE(sample().saveForFileURL(url(path)));
    // Snapshots are taken after the save, so the comparison further down covers whole dictionaries
    // and not just one entry.
    const QVariantMap storedPaths = paths();
    const QVariantMap storedIds = ids();
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    const QVariantMap memory{{QStringLiteral("abcd"), QVariantMap{{QStringLiteral("startPage"), 1}}}};
    defaults.setObject(RZPDFDocDisplayViewingSettings::DocMemoryKey, memory);

    KWPreferencesManager::sharedManager()->setRememberDocs(false);
    {
        ViewWindow w(openFile(path), 0, QSize(700, 500));
        RZPDFDocDisplay *view = w.view();
        EXPECT_FALSE(view->viewingSettings().loadedDocSpecificSettings());
        // The stored record asks for page 3, so page 0 shows that it was not applied.
        EXPECT_EQ(view->startingPageInView(), 0);
        // Moves off the recorded page, so that a write that slipped through would alter the record
        // and be noticed.
        view->setStartingPageInView(1);
        EXPECT_FALSE(view->viewingSettings().saveDocumentViewingDefaultsWithWindow(w.window()));
        // Saving and closing are announced by notifications; both are posted by hand so that
        // whatever listens to them gets its chance to write.
        platform::NotificationCenter::defaultCenter().post(RZPDFPreSaveNotification, w.document());
        platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayDocumentClosed, view,
                                                           {{RZPDFDocDisplayWindowKey,
                                                             QVariant::fromValue<QObject *>(w.window())}});
    }
    // Compared after the block has ended, so taking down the window is covered as well.
    EXPECT_EQ(paths(), storedPaths);
    EXPECT_EQ(ids(), storedIds);
    EXPECT_EQ(defaults.dictionaryForKey(RZPDFDocDisplayViewingSettings::DocMemoryKey), memory);

    // A document that was never saved has no file to keep settings for.
    KWPreferencesManager::sharedManager()->setRememberDocs(true);
    // With the option on again, the missing file is the one reason left for storing nothing. The
    // store is emptied so that a single new entry would show.
    navtest::clearDocSpecificStore();
    ViewWindow untitled(viewtest::numberedPages(2));
    EXPECT_FALSE(untitled.view()->viewingSettings().saveDocumentViewingDefaultsWithWindow(untitled.window()));
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayDocumentClosed, untitled.view(),
                                                       {{RZPDFDocDisplayWindowKey,
                                                         QVariant::fromValue<QObject *>(untitled.window())}});
    EXPECT_TRUE(paths().isEmpty());
    EXPECT_TRUE(ids().isEmpty());
}

// Both views are alive when each notification goes out, so a view has to check the sender before
// it saves.
TEST_F(PerDocumentSettingsTest, ClosingTheWindowStoresOnlyForItsOwnView)
{
    const QString path = writeFile(viewtest::numberedPages(4));
    ViewWindow w(openFile(path), 0, QSize(700, 500));
    ViewWindow other(openFile(writeFile(viewtest::numberedPages(2), QStringLiteral("b.pdf"))), 0, QSize(700, 500));
    // Gives the record a page other than the default, so the value read back at the end must come
    // from this view.
    w.view()->navigation().gotoPageNo(3);
    // Another view closing leaves this document's settings alone.
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayDocumentClosed, other.view(),
                                                       {{RZPDFDocDisplayWindowKey,
                                                         QVariant::fromValue<QObject *>(other.window())}});
    // Nothing was stored for this path earlier, so an entry at this point would mean the view
    // reacted to another view's closing.
    EXPECT_FALSE(paths().contains(path));
    platform::NotificationCenter::defaultCenter().post(RZPDFDocDisplayDocumentClosed, w.view(),
                                                       {{RZPDFDocDisplayWindowKey,
                                                         QVariant::fromValue<QObject *>(w.window())}});
    const QVariantMap entry = paths().value(path).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("startPage")).toInt(), 3);
    // The size is stored flat under a dotted key, not as a nested dictionary, and holds the width
    // of the window named in the notification.
    EXPECT_EQ(entry.value(QStringLiteral("contentSize.w")).toDouble(), w.window()->width());
}

} // namespace
