// The view following its document, its saves and the preferences.
#include "viewnav/NavTestSupport.h"
#include "view/ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFEditNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocScrollingView.h"
#include "view/RZPDFPerDocumentSettings.h"

#include <QApplication>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

using viewtest::ViewWindow;

namespace {

// Every test starts from reset view and opening preferences and an empty per-document store. These
// live outside the test object, so a start page remembered in one test would otherwise decide
// where a later one opens its file.
class ChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        navtest::resetOpeningPreferences();
        navtest::clearDocSpecificStore();
    }

    // The document goes along as the sender, and the info map says what changed. Tests use this to
    // drive the view's reaction without making the edit that would normally cause the
    // notification.
    static void post(const QString &name, RZPDFDocument *document, const QVariantMap &info = {})
    {
        platform::NotificationCenter::defaultCenter().post(name, document, info);
    }

    // Something to undo, registered on the document's undo manager.
    static void registerUndo(RZPDFDocument *document)
    {
        platform::UndoManager *undo = document->undoManager();
        undo->beginUndoGrouping();
        // The action does nothing when undone; the tests only ask whether the history still holds
        // it. The group is opened and closed by hand so that a complete entry exists at once. A
        // failing ASSERT here leaves only this helper, not the calling test.
        undo->registerUndo(document, [] {});
        undo->endUndoGrouping();
        ASSERT_TRUE(undo->canUndo());
    }
};

// Counts the search recomputations the view asks for.
struct RecomputeCounter {
    // Connects on construction, so it counts only what happens from then on. Tests create it after
    // their first navigation to keep that out of the count.
    explicit RecomputeCounter(RZPDFDocDisplay *view)
    {
        QObject::connect(&view->changes(), &RZPDFDocDisplayChanges::activeResultsNeedRecomputing, &context,
                         [this](const RZPDFPagePtr &page) { pages.push_back(page); });
    }
    // Receiver of the connection. Qt drops the connection when this object is destroyed, so the
    // lambda is not called with a dead counter.
    QObject context;
    // Pages in the order of the signals. A null entry comes from a change of the whole document,
    // as the reorder test checks.
    std::vector<RZPDFPagePtr> pages;
};

TEST_F(ChangesTest, RemovingTheLastPageWhileItIsTheEditingPage)
{
    ViewWindow w(viewtest::numberedPages(3));
    RZPDFDocDisplay *view = w.view();
    view->navigation().gotoPageNo(2);
    ASSERT_EQ(view->startingPageInView(), 2);
    registerUndo(w.document());
    // Page numbers count from 0. With three pages the editing page 2 is the last one; after its
    // removal only 0 and 1 remain, so the view has to fall back to 1 and take that page as its
    // editing page.
    ASSERT_TRUE(w.document()->removePageAtIndex(2));
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_EQ(view->editingPage(), w.document()->pageAtIndex(1));
    // A change of the whole document keeps the undo history.
    EXPECT_TRUE(w.document()->undoManager()->canUndo());
}

TEST_F(ChangesTest, FieldRenameChangesNothing)
{
    ViewWindow w(viewtest::numberedPages(3));
    RZPDFDocDisplay *view = w.view();
    RecomputeCounter recompute(view);
    // The reason alone must make the view ignore the notification, whether it speaks of the whole
    // document or names a page. Both forms are posted below.
    const QVariantMap renamed{{QStringLiteral("Reason"), QStringLiteral("FieldNameRenamed")}};
    // An editing page out of range shows whether the change was taken.
    view->setStartingPageInView(5);
    post(RZPDFPagesChangedNotification, w.document(), renamed);
    QVariantMap onPage = renamed;
    onPage.insert(RZPDFPageKey, QVariant::fromValue(w.document()->pageAtIndex(2)));
    post(RZPDFPagesChangedNotification, w.document(), onPage);
    // 5 lies outside the valid range 0 to 2. Had either notification been handled as a change of
    // the document, the number would have been brought back into range.
    EXPECT_EQ(view->startingPageInView(), 5);
    EXPECT_TRUE(recompute.pages.empty());

    // The counter-check: the same notification without a reason is handled and brings 5 down to 2,
    // the last page. Without it the test would also pass if the view were not listening.
    post(RZPDFPagesChangedNotification, w.document());
    EXPECT_EQ(view->startingPageInView(), 2);
}

TEST_F(ChangesTest, PageChangesOfTheEditingPageAndOfOthers)
{
    ViewWindow w(viewtest::numberedPages(3));
    RZPDFDocDisplay *view = w.view();
    view->navigation().gotoPageNo(1);
    RecomputeCounter recompute(view);
    // Taken before the change, to show that a content change of one page does not alter the size
    // of the view.
    const QRectF bounds = view->bounds();
    // Another page: redisplayed only.
    post(RZPDFPagesChangedNotification, w.document(),
         {{RZPDFPageKey, QVariant::fromValue(w.document()->pageAtIndex(0))}});
    EXPECT_TRUE(recompute.pages.empty());
    EXPECT_EQ(view->bounds(), bounds);
    // The editing page itself: its search results are found again.
    w.document()->pageAtIndex(1)->pageChanged();
    // An ASSERT, because front() on an empty vector is undefined. Exactly one signal is expected
    // for one page change.
    ASSERT_EQ(recompute.pages.size(), 1u);
    EXPECT_EQ(recompute.pages.front(), w.document()->pageAtIndex(1));
    EXPECT_EQ(view->startingPageInView(), 1);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    // The filter sees the widget's events before the widget does. Qt removes it by itself when
    // this object is destroyed.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a paint event and 0 for any other.
        paints += event->type() == QEvent::Paint;
        // False lets the event go on to the widget, so it still paints as usual while being
        // counted.
        return false;
    }
    int paints = 0;
};

// A change of the objects, content or text of a page out of sight (Redact
// All changes every page of a long document) repaints nothing; a change of
// a page in sight, or of any page's frame, repaints the view.
TEST_F(ChangesTest, ChangesOutOfSightRepaintNothing)
{
    // Shown as facing pairs, so that a second page is in sight beside the editing page. Twelve
    // pages leave the last one well out of sight.
    ViewWindow w(viewtest::numberedPages(12), 1);
    RZPDFDocDisplay *view = w.view();
    view->navigation().gotoPageNo(4);
    RZPDFDocument *document = w.document();
    const RZPDFPagePtr editing = view->editingPage(), far = document->pageAtIndex(11);
    const RZPDFPageList inSight = view->visiblePages();
    // The cases in sight use a page other than the editing page. With the editing page itself, a
    // repaint could come from its special handling and not from being visible.
    const auto partner = std::find_if(inSight.begin(), inSight.end(), [&](const auto &p) { return p != editing; });
    ASSERT_NE(partner, inSight.end());
    ASSERT_EQ(std::find(inSight.begin(), inSight.end(), far), inSight.end());
    // Placed before the counter exists, so the repaints that adding the picture may cause are not
    // counted.
    const std::shared_ptr<RZPDFImprint> object = viewtest::placePicture(far.get(), Qt::red, QRectF(10, 10, 50, 50));
    ASSERT_TRUE(object);
    const QRectF box(10, 10, 50, 50);
    struct Case {
        const char *name;
        QString notification;
        QVariantMap info;
        bool repaints;
    };
    const QString pagesChanged = RZPDFPagesChangedNotification, textChanged = RZPDFEditPageTextChangedNotification;
    // The frame case differs from the object case by carrying the two rectangles without an
    // object: the page itself goes from 200 x 300 to 300 x 200. Such a change can shift other
    // pages in the layout, so it has to repaint even when the page is out of sight.
    const Case cases[] = {
        {"content out of sight", pagesChanged, {{RZPDFPageKey, QVariant::fromValue(far)}}, false},
        {"object out of sight",
         pagesChanged,
         {{RZPDFPageKey, QVariant::fromValue(far)},
          {RZPDFImprintKey, QVariant::fromValue(object)},
          {RZPDFImprintRectKey, box},
          {RZPDFImprintPrevRectKey, box.translated(5, 5)}},
         false},
        {"text out of sight", textChanged, {{RZPDFEditPageKey, QVariant::fromValue(far)}}, false},
        {"frame out of sight",
         pagesChanged,
         {{RZPDFPageKey, QVariant::fromValue(far)},
          {RZPDFImprintRectKey, QRectF(0, 0, 300, 200)},
          {RZPDFImprintPrevRectKey, QRectF(0, 0, 200, 300)}},
         true},
        {"content in sight", pagesChanged, {{RZPDFPageKey, QVariant::fromValue(*partner)}}, true},
        {"text in sight", textChanged, {{RZPDFEditPageKey, QVariant::fromValue(*partner)}}, true},
    };
    PaintCounter counter(view);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Pending work from opening the window or from the case before is finished first, and only
        // then is the count set to 0. Otherwise a late repaint would be blamed on this case.
        ASSERT_TRUE(viewtest::waitUntilSettled(view));
        QCoreApplication::sendPostedEvents();
        counter.paints = 0;
        post(c.notification, document, c.info);
        // Qt queues an update and may merge several into one paint. The queue therefore has to run
        // before the count is read, and only zero or more than zero is compared.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(counter.paints > 0, c.repaints);
    }
}

TEST_F(ChangesTest, FirstPageFlagMovesAWholeDocumentChangeToTheSecondPage)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder pdf = ledrintest::RawPdfBuilder::withPages(2, &pages);
    // The flag goes into the dictionary of the first page; `pages` holds the object numbers the
    // builder gave out. The view then opens at page 1 and not at 0.
    pdf.appendEntries(pages[0], "/LedrinFlags 1");
    ViewWindow w(pdf.data());
    RZPDFDocDisplay *view = w.view();
    ASSERT_EQ(view->startingPageInView(), 1);
    // Page 0 can still be chosen by hand; the flag does not block it.
    view->navigation().gotoPageNo(0);
    ASSERT_EQ(view->startingPageInView(), 0);
    // Index 2 is past the last page, so the blank page is appended and page 0 remains a valid
    // choice. The move to 1 below therefore comes from the flag and not from a page number out of
    // range.
    ASSERT_TRUE(w.document()->insertPage(RZPDFPage::blankPageWithRect(QRectF(0, 0, 612, 792), w.document()), 2));
    EXPECT_EQ(view->startingPageInView(), 1);
}

TEST_F(ChangesTest, ReorderKeepsUndoAndClampsTheEditingPage)
{
    ViewWindow w(viewtest::numberedPages(4));
    RZPDFDocDisplay *view = w.view();
    view->navigation().gotoPageNo(3);
    RecomputeCounter recompute(view);
    registerUndo(w.document());
    // The first two of four pages are kept. The editing page 3 no longer exists, so the view
    // settles on 1, the last one left.
    RZPDFPageList kept(w.document()->pages().begin(), w.document()->pages().begin() + 2);
    ASSERT_TRUE(w.document()->setPages(kept, {}));
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_TRUE(w.document()->undoManager()->canUndo());
    ASSERT_FALSE(recompute.pages.empty());
    // Null means that no single page is concerned and all results have to be found again. Only the
    // last signal is checked, so earlier ones do no harm.
    EXPECT_EQ(recompute.pages.back(), nullptr);
}

TEST_F(ChangesTest, SavingPassesWithoutMovingTheView)
{
    // The document comes from a real file, because its settings are stored under its path. Display
    // mode 2 scrolls continuously through the pages.
    ViewWindow w(navtest::openFile(navtest::writeFile(viewtest::numberedPages(6))), 2, QSize(600, 400));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayChanges &changes = view->changes();
    // Continuous scrolling: the page nearest the centre is what reopens.
    view->scrollRectToVisible(view->viewRectForPageNo(4));
    // The page nearest the centre may lag behind the scrolling, so the test waits for it before it
    // announces the save.
    ASSERT_TRUE(ledrintest::waitUntil([view] { return view->pageClosestToCenter() == 4; }));
    post(RZPDFPreSaveNotification, w.document());
    EXPECT_TRUE(changes.duringSave());
    EXPECT_EQ(view->startingPageInView(), 4);
    // Read back from the settings store and not from the view, which shows that the pre-save step
    // has already written the page down.
    const QVariantMap entry = RZPDFDocSpecificSettings::defaults()
                                  ->dictionaryForKey(RZPDFDocSpecificSettings::PathsKey)
                                  .value(w.document()->filePath())
                                  .toMap();
    EXPECT_EQ(entry.value(QStringLiteral("startPage")).toInt(), 4);

    // During the save a whole-document change does not move the view;
    // afterwards it brings the editing page back into sight.
    view->scrollRectToVisible(view->viewRectForPageNo(1));
    // Page 1 is now in sight while the editing page is still 4. That gap is what makes a jump of
    // the view noticeable in the next checks.
    const QRectF visible = w.scrollView()->documentVisibleRect();
    post(RZPDFPagesChangedNotification, w.document());
    EXPECT_EQ(w.scrollView()->documentVisibleRect(), visible);
    // The end of the save lifts the hold. The same notification that left the view alone a moment
    // ago now scrolls back to page 4.
    post(RZPDFPostSaveNotification, w.document());
    EXPECT_FALSE(changes.duringSave());
    post(RZPDFPagesChangedNotification, w.document());
    EXPECT_TRUE(w.scrollView()->documentVisibleRect().intersects(view->viewRectForPageNo(4)));
    EXPECT_FALSE(w.scrollView()->documentVisibleRect().intersects(view->viewRectForPageNo(1)));

    // A save that never wrote (its panel cancelled) ends with the turn.
    post(RZPDFPreSaveNotification, w.document());
    EXPECT_TRUE(changes.duringSave());
    // No post-save notification follows here. One run of the event loop has to clear the flag,
    // otherwise a cancelled save would leave the view ignoring document changes.
    QApplication::processEvents();
    EXPECT_FALSE(changes.duringSave());
}

TEST_F(ChangesTest, RealSaveKeepsTheViewAndFindsTheSettingsAgain)
{
    const QString path = navtest::writeFile(viewtest::numberedPages(4));
    // Kept so that the test can show further down that saving gives the file another key.
    const QString before = RZPDFDocSpecificSettings::uniqueKeyForURL(QUrl::fromLocalFile(path));
    {
        // The inner block closes the window and its document before the file is opened a second
        // time.
        ViewWindow w(navtest::openFile(path), 0, QSize(600, 400));
        w.view()->navigation().gotoPageNo(2);
        platform::Error error;
        // Saves over the file it was opened from, through the document's own save path and not by
        // posted notifications.
        ASSERT_TRUE(w.document()->saveToUrl(QUrl::fromLocalFile(path), w.document()->fileType(),
                                            platform::Document::SaveOperation, &error))
            << error.localizedDescription().toStdString();
        EXPECT_FALSE(w.view()->changes().duringSave());
        EXPECT_EQ(w.view()->startingPageInView(), 2);
    }
    // If the key had stayed the same, finding page 2 again would say nothing about settings
    // surviving a save. Hence an ASSERT before the file is reopened.
    ASSERT_NE(RZPDFDocSpecificSettings::uniqueKeyForURL(QUrl::fromLocalFile(path)), before);
    ViewWindow again(navtest::openFile(path), 0, QSize(600, 400));
    EXPECT_EQ(again.view()->startingPageInView(), 2);
}

TEST_F(ChangesTest, PreferenceChanges)
{
    ViewWindow w(viewtest::numberedPages(4), 1);
    RZPDFDocDisplay *view = w.view();
    KWPreferencesManager *prefs = KWPreferencesManager::sharedManager();
    // The last step expects this to turn false, so it must be true to begin with.
    ASSERT_TRUE(view->layout().facingPageOne);

    // The grid spacing is taken, whether the grid shows or not.
    prefs->setGridlineEvery(24);
    EXPECT_FLOAT_EQ(view->drawing().lastGridValue(), 24);
    // A spacing of 0 is not taken over; the view falls back to 18.
    prefs->setGridlineEvery(0);
    EXPECT_FLOAT_EQ(view->drawing().lastGridValue(), 18);

    // Another facing start lays the pairs out anew and empties undo.
    registerUndo(w.document());
    prefs->setGridlineEvery(30);
    // A grid change leaves the history alone. This shows that the emptying below is due to the new
    // facing start.
    EXPECT_TRUE(w.document()->undoManager()->canUndo());
    prefs->setFacingPagesStart(1);
    EXPECT_FALSE(view->layout().facingPageOne);
    EXPECT_FALSE(w.document()->undoManager()->canUndo());
}

TEST_F(ChangesTest, ImagesLockedByPreference)
{
    const std::unique_ptr<RZPDFDocument> document = viewtest::openDocument(viewtest::numberedPages(2));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    // Both corners are offset by 10, so the arguments are the true size of the picture. Inserting
    // at the current count appends it. The check is an EXPECT because ASSERT cannot be used in a
    // lambda that returns a value.
    const auto addImage = [&page](double width, double height) {
        const RZPDFImprintPtr image = RZPDFImprint::imprintWithImageRep(QImage(4, 4, QImage::Format_RGB32), page.get());
        image->setRectControlPointsOrigin(QPointF(10, 10), QPointF(10 + width, 10 + height), 0);
        EXPECT_TRUE(page->insertImprint(image, int(page->imprints().size())));
        return image;
    };
    // 70 % and 10 % of a 612 x 792 page.
    const RZPDFImprintPtr large = addImage(560, 606);
    const RZPDFImprintPtr small = addImage(200, 242);

    // Mode 1 locks by size. The page measures 612 x 792 = 484704; the large picture covers 560 x
    // 606 = 339360, about 0.70 of it, the small one 200 x 242 = 48400, just under 0.10.
    RZPDFDocDisplaySelection::lockImagesInPage(page, 1);
    EXPECT_TRUE(large->locked());
    EXPECT_FALSE(small->locked());
    // Locked by hand to show that mode 1 only adds locks: a picture too small for it keeps the
    // lock it has.
    small->setLocked(true);
    RZPDFDocDisplaySelection::lockImagesInPage(page, 1);
    EXPECT_TRUE(small->locked());
    // A value outside 0 to 2 leaves the existing lock of the large picture in place.
    RZPDFDocDisplaySelection::lockImagesInPage(page, 7);
    EXPECT_TRUE(large->locked());
    // Mode 0 unlocks both pictures, including the one locked by hand; mode 2 then locks both
    // whatever their size.
    RZPDFDocDisplaySelection::lockImagesInPage(page, 0);
    EXPECT_FALSE(large->locked());
    EXPECT_FALSE(small->locked());
    RZPDFDocDisplaySelection::lockImagesInPage(page, 2);
    EXPECT_TRUE(large->locked());
    EXPECT_TRUE(small->locked());
}

TEST_F(ChangesTest, ImagesAreLockedOncePerEditingPage)
{
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    const RZPDFPagePtr page = w.document()->pageAtIndex(0);
    const RZPDFImprintPtr image = RZPDFImprint::imprintWithImageRep(QImage(4, 4, QImage::Format_RGB32), page.get());
    image->setRectControlPointsOrigin(QPointF(0, 0), QPointF(600, 780), 0);
    ASSERT_TRUE(page->insertImprint(image, 0));
    // With 2 the picture is locked regardless of its size.
    KWPreferencesManager::sharedManager()->setLockImages(2);
    view->selection().lockImagesPreferentially();
    EXPECT_TRUE(image->locked());
    // The selection remembers the page it last handled, here page 0. As long as that matches the
    // editing page, a further call changes nothing.
    EXPECT_EQ(view->selection().lastPageStartingCache(), 0);
    // The user unlocks it: working on the same page again leaves it so.
    image->setLocked(false);
    view->selection().lockImagesPreferentially();
    EXPECT_FALSE(image->locked());
    // After a save the preference applies again.
    post(RZPDFPagesSavedOrRevertedNotification, w.document());
    // -1 matches no page, so the next call applies the preference again even though the editing
    // page is the same.
    EXPECT_EQ(view->selection().lastPageStartingCache(), -1);
    view->selection().lockImagesPreferentially();
    EXPECT_TRUE(image->locked());
}

} // namespace
