// The document view object: set-up, editing page, announcements and the
// lookups that find a view.
#include "ViewTestSupport.h"

#include "foundation/KWPreferencesManager.h"
#include "model/RZPDFDocument.h"
#include "platform/UserDefaults.h"
#include "support/RawPdfBuilder.h"
#include "widgets/RZView.h"
#include "view/RZCanvasViewController.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "render/RZPDFRenderSession.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocScrollingView.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

using viewtest::PageSpec;
using viewtest::Recorder;
using viewtest::ViewWindow;

namespace {

class DocDisplayTest : public ::testing::Test {
protected:
    // Tests here write to the process-wide preferences and defaults, so each one starts from a
    // reset instead of relying on the order they run in.
    void SetUp() override { viewtest::resetViewPreferences(); }
};

// Builds a document of count pages and writes the flags into the first page's own entries. The
// count must be at least 1, because pages[0] is read unconditionally.
QByteArray pagesWithFlags(int count, int flags)
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder pdf = ledrintest::RawPdfBuilder::withPages(count, &pages);
    pdf.appendEntries(pages[0], "/LedrinFlags " + QByteArray::number(flags));
    return pdf.data();
}

TEST_F(DocDisplayTest, FirstPageFlagOpensOnTheSecondPage)
{
    struct Case {
        int pages;
        int flags;
        qint64 start;
    };
    // Only the lowest bit moves the start: flags 3 opens on page 1, while flags 2 stays on page 0.
    // A single-page document stays on page 0 even with the bit set, as there is no second page to
    // open on.
    for (const Case &c : {Case{2, 1, 1}, Case{1, 1, 0}, Case{3, 2, 0}, Case{3, 3, 1}}) {
        SCOPED_TRACE(QStringLiteral("%1 pages, flags %2").arg(c.pages).arg(c.flags).toStdString());
        ViewWindow w(pagesWithFlags(c.pages, c.flags), 0, QSize(600, 400), false);
        EXPECT_EQ(w.view()->startingPageInView(), c.start);
    }
}

TEST_F(DocDisplayTest, StoredOptionsReadTrueOnlyAsTheWordTrue)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    struct Case {
        QVariant stored;
        bool shown;
    };
    // Case does not matter and a stored boolean true counts as the word, but "yes" does not. The
    // invalid QVariant stands for an option that was not set.
    for (const Case &c : {Case{QVariant(), true}, Case{QStringLiteral("TRUE"), true}, Case{QStringLiteral("yes"), false},
                          Case{QStringLiteral("false"), false}, Case{true, true}}) {
        defaults.setObject(QStringLiteral("showPageNumbers"), c.stored);
        defaults.setObject(QStringLiteral("pagesRightToLeft"), c.stored);
        ViewWindow w(viewtest::numberedPages(1), 0, QSize(600, 400), false);
        EXPECT_EQ(w.view()->drawing().showPageNumbers(), c.shown) << c.stored.toString().toStdString();
        // The two options differ only when nothing is stored: page numbers are then shown, but
        // pages do not run right to left. The isValid() test carries that difference.
        EXPECT_EQ(w.view()->layout().pagesRightToLeft, c.stored.isValid() && c.shown);
    }
}

TEST_F(DocDisplayTest, DefaultViewPreferenceChoosesTheState)
{
    const QByteArray pdf = viewtest::numberedPages(3);
    // Preferences 0 and 1 both lead to view state 0, and only 2 leads to state 1, so the
    // preference is not the state number itself.
    for (const auto &[preference, state] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 1}}) {
        auto doc = viewtest::openDocument(pdf);
        // The preference has to be set before setDocument, which makes the document view and gives
        // it its first state. The document is declared before the scrolling view, so it is
        // destroyed after it.
        KWPreferencesManager::sharedManager()->setDefaultView(preference);
        RZPDFDocScrollingView scroll;
        scroll.setDocument(doc.get());
        EXPECT_EQ(scroll.docDisplay()->layout().viewState, state) << preference;
        EXPECT_FALSE(scroll.shouldCreateDocumentView());
    }
}

TEST_F(DocDisplayTest, StartingPageIsStoredNonNegativeAndAnnounced)
{
    ViewWindow w(viewtest::numberedPages(3));
    RZPDFDocDisplay *view = w.view();
    Recorder start(RZPDFDocDisplayStartingPageInViewChanged, view);
    view->setStartingPageInView(-5);
    EXPECT_EQ(view->startingPageInView(), 0);
    ASSERT_EQ(start.count(), 1);
    // The announcement carries the corrected number, 0, and not the -5 that was passed in.
    EXPECT_EQ(start.last().value(QStringLiteral("startingPageInView")).toLongLong(), 0);

    // The page nearest the centre is announced only when it changes, and
    // not while printing.
    start.clear();
    view->setPageClosestToCenter(view->pageClosestToCenter());
    EXPECT_EQ(start.count(), 0);
    view->setPageClosestToCenter(2);
    EXPECT_EQ(start.count(), 1);
    // While printing, the new page is still stored, as the getter shows, but the count of
    // announcements stays at 1.
    view->setInPrinting(true);
    view->setPageClosestToCenter(1);
    EXPECT_EQ(view->pageClosestToCenter(), 1);
    EXPECT_EQ(start.count(), 1);
}

TEST_F(DocDisplayTest, EditingPagesAreCorrectedIntoRange)
{
    ViewWindow w(viewtest::numberedPages(3), 0, QSize(600, 400), false);
    RZPDFDocDisplay *view = w.view();
    // Page 7 is past the end of three pages. Once editingPages() has answered, the stored start
    // itself reads 2, so the correction reaches the view's state and not just the returned list.
    view->setStartingPageInView(7);
    ASSERT_EQ(view->editingPages().size(), 1u);
    EXPECT_EQ(view->startingPageInView(), 2);
    EXPECT_EQ(view->editingPage(), w.document()->pageAtIndex(2));

    // With no pages there is no index to correct to, so these lists must come back empty instead
    // of holding a null page.
    RZPDFDocument empty;
    RZPDFDocScrollingView scroll;
    scroll.setDocument(&empty);
    EXPECT_TRUE(scroll.docDisplay()->editingPages().empty());
    EXPECT_TRUE(scroll.docDisplay()->combinedSelectedPages().empty());
    EXPECT_TRUE(scroll.docDisplay()->visiblePages().empty());
}

TEST_F(DocDisplayTest, VisiblePagesByLayout)
{
    {
        // Paged facing, a page without partner: listed twice.
        ViewWindow w(viewtest::numberedPages(1), 1);
        const RZPDFPageList pages = w.view()->visiblePages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0], pages[1]);
    }
    {
        // Continuous, outside a window: the editing page and page 0.
        ViewWindow w(viewtest::numberedPages(4), 2, QSize(600, 400), false);
        w.view()->setStartingPageInView(2);
        const RZPDFPageList pages = w.view()->visiblePages();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1], w.document()->pageAtIndex(0));
        // The rectangle is large enough for all four pages, yet outside a window only one page is
        // returned, so the rectangle does not decide the answer there.
        EXPECT_EQ(w.view()->pagesInRect(QRectF(0, 0, 1e5, 1e5)).size(), 1u);
    }
    {
        // Continuous in a window: the pages meeting the rectangle, in order.
        ViewWindow w(viewtest::numberedPages(4), 2, QSize(600, 400));
        RZPDFDocDisplay *view = w.view();
        // Later pages have smaller y in view coordinates. The rectangle starts at the low edge of
        // page 2 and reaches 800 upwards, past that page and into page 1. The result is still
        // ordered by page number, not by y.
        const QRectF between(0, view->viewRectForPageNo(2).y(), 10, 800);
        const RZPDFPageList pages = view->pagesInRect(between);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0], w.document()->pageAtIndex(1));
        EXPECT_EQ(pages[1], w.document()->pageAtIndex(2));
    }
}

TEST_F(DocDisplayTest, CommentSpaceWidensOnceAndKeepsThePagesInPlace)
{
    for (int layout : {0, 2}) {
        SCOPED_TRACE(layout);
        ViewWindow w(viewtest::numberedPages(3), layout, QSize(700, 500));
        RZPDFDocDisplay *view = w.view();
        view->zooming().setZoom(2);
        const double width = view->bounds().width();
        // The position is taken in widget coordinates, as it appears on screen. Widening moves the
        // page within the view, so the scroll position has to make up for it.
        const QPointF onScreen = view->geometry().viewToWidget(view->viewRectForPageNo(0).topLeft());
        // The second call must change nothing: the width grows by 300 in total, which is the note
        // margin of 150 on both sides. The zoom of 2 does not multiply it.
        view->needsCommentSpace();
        view->needsCommentSpace();
        EXPECT_EQ(view->bounds().width(), width + 300);
        EXPECT_EQ(view->layout().noteMargin, 150);
        const QPointF after = view->geometry().viewToWidget(view->viewRectForPageNo(0).topLeft());
        EXPECT_NEAR(after.x(), onScreen.x(), 1);
        EXPECT_NEAR(after.y(), onScreen.y(), 1);
    }
}

TEST_F(DocDisplayTest, PagesArePreparedOnceAndOnlyInAWindow)
{
    ViewWindow w(viewtest::numberedPages(3), 1, QSize(700, 500), false);
    RZPDFDocDisplay *view = w.view();
    // Outside a window this call does nothing, which is why the same call is repeated after
    // show().
    view->prepareForDrawing();
    EXPECT_TRUE(view->preparedPages().empty());
    w.show();
    view->prepareForDrawing();
    view->prepareForDrawing();
    ASSERT_EQ(view->preparedPages().size(), 2u); // the editing page and its partner
    // Resigning drops the prepared pages, so the list does not keep them once the view gives them
    // up.
    view->resignViews();
    EXPECT_TRUE(view->preparedPages().empty());
}

TEST_F(DocDisplayTest, CentrePageTieGoesToTheEarlierPage)
{
    // Two equal pages; the visible centre exactly between theirs.
    ViewWindow w(viewtest::numberedPages(2), 2, QSize(700, 400));
    RZPDFDocDisplay *view = w.view();
    // Halfway between the two page centres, both pages are equally far away, and the lower page
    // number must win.
    const double middle = (view->viewRectForPageNo(0).center().y() + view->viewRectForPageNo(1).center().y()) / 2;
    const QRectF visible = w.scrollView()->documentVisibleRect();
    // An even height makes half of it a whole number. The next assertion then confirms that the
    // scroll landed exactly on the middle, as a rounded position would break the tie and test
    // nothing.
    ASSERT_EQ(int(visible.height()) % 2, 0);
    view->scrollToPoint(QPointF(0, middle - visible.height() / 2));
    ASSERT_EQ(w.scrollView()->documentVisibleRect().center().y(), middle);
    EXPECT_EQ(view->pageNoCurrentlyClosestToCenter(), 0);
    // One unit less in y brings the visible centre nearer to page 1, which lies lower, so the
    // answer changes at once.
    view->scrollToPoint(QPointF(0, middle - visible.height() / 2 - 1));
    EXPECT_EQ(view->pageNoCurrentlyClosestToCenter(), 1);
}

TEST_F(DocDisplayTest, ViewOfADocumentFromAnyThread)
{
    // What a worker reads of the view showing a document: its render
    // session's sequence, carried with the work.
    auto readOnWorker = [](const std::shared_ptr<const RZPDFRenderSession::Sequence> &sequence) {
        // Both start with values that the checks would reject: true where false is expected, and
        // -1 where a number of at least 1 is. A passing result must therefore come from the
        // worker's own read.
        bool shown = true;
        int seq = -1;
        std::thread worker([&] {
            shown = sequence->isShown();
            seq = sequence->number();
        });
        worker.join(); // the main thread blocks: the read must not need it
        return std::pair{shown, seq};
    };

    ViewWindow w(viewtest::numberedPages(2), 0, QSize(600, 400), false);
    // This shared pointer is held until the end of the test, so the sequence can still be read
    // after the view and its session are gone.
    const auto sequence = w.view()->renderSession()->sequence();
    // Not yet in a window: none, on either thread.
    EXPECT_EQ(RZPDFRenderSession::sessionFor(w.document()), nullptr);
    EXPECT_FALSE(readOnWorker(sequence).first);

    w.show();
    EXPECT_EQ(RZPDFRenderSession::sessionFor(w.document()).get(), w.view()->renderSession());
    // Clearing the cache advances the number, so the worker has something other than the starting
    // 0 to read.
    w.view()->drawing().clearZoomedRenderCache();
    const auto [shown, seq] = readOnWorker(sequence);
    EXPECT_TRUE(shown);
    EXPECT_EQ(seq, w.view()->renderSession()->renderingSeq());
    EXPECT_GE(seq, 1);

    const RZPDFDocument *doc = w.document();
    // Deleting the scrolling view takes the document view with it. The lookup by document must
    // then find no session, and the sequence must report that it is no longer shown.
    delete w.scrollView();
    EXPECT_EQ(RZPDFRenderSession::sessionFor(doc), nullptr);
    EXPECT_FALSE(readOnWorker(sequence).first);
}

TEST_F(DocDisplayTest, RenderingSequenceWrapsAtAThousand)
{
    RZPDFRenderSession session(nullptr, nullptr);
    // operator[] inserts an entry under a null page, so the emptiness check below proves that
    // clearing drops the entries as well as advancing the number.
    session.pageSectionsCached[std::shared_ptr<RZPDFPage>()];
    // Each clear adds one, so 999 clears give 999 and the next gives 0. The number stays within 0
    // to 999 and comes round again, so a larger number does not always mean a later one.
    for (int i = 0; i < 999; ++i)
        session.clearZoomedRenderCache();
    EXPECT_EQ(session.renderingSeq(), 999);
    EXPECT_TRUE(session.pageSectionsCached.empty());
    session.clearZoomedRenderCache();
    EXPECT_EQ(session.renderingSeq(), 0);
}

TEST_F(DocDisplayTest, SetUpBeforeTheWindowAnnouncesSafely)
{
    // The set-up announces before any window exists; observers asking the
    // view about itself then get sane answers.
    auto doc = viewtest::openDocument(viewtest::numberedPages(2));
    // -1 is no page number, so finding 0 at the end also shows that the observer ran and got past
    // its null check.
    qint64 centre = -1;
    RZPDFPageList visible;
    // The sender is left open with nullptr because the view does not exist yet: setDocument makes
    // it further down. The token is declared after the variables the lambda captures and before
    // the scrolling view, so anything announced during teardown still finds them alive.
    platform::NotificationToken token = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFDocDisplayStartingPageInViewChanged, nullptr, [&](const platform::Notification &note) {
            auto *view = qobject_cast<RZPDFDocDisplay *>(note.object());
            if (!view)
                return;
            centre = view->pageNoCurrentlyClosestToCenter();
            visible = view->reallyVisiblePages();
        });
    RZPDFDocScrollingView scroll;
    scroll.setDocument(doc.get());
    EXPECT_EQ(centre, 0);
    EXPECT_FALSE(scroll.docDisplay()->isInWindow());
}

TEST_F(DocDisplayTest, ClassDefaultsAndInteractionTime)
{
    RZPDFDocDisplay::registerDefaults();
    const QVariantMap registered = platform::UserDefaults::standardUserDefaults().registeredDefaults();
    EXPECT_EQ(registered.value(QStringLiteral("Snap to Guides")), QVariant(true));
    EXPECT_EQ(registered.value(QStringLiteral("HighlightLinks")), QVariant(false));
    EXPECT_EQ(registered.value(QStringLiteral("HighlightFormFields")), QVariant(false));

    // The time is static and shared by all views, and it may be set away from the main thread.
    // Joining first makes sure the write is finished before it is read.
    std::thread worker([] { RZPDFDocDisplay::setLastInteractionTime(1234.5); });
    worker.join();
    EXPECT_EQ(RZPDFDocDisplay::lastInteractionTime(), 1234.5);
}

TEST_F(DocDisplayTest, CanvasMakesTheViewWhenGivenItsDocument)
{
    auto doc = viewtest::openDocument(viewtest::numberedPages(2));
    RZCanvasViewController canvas;
    RZPDFDocScrollingView *scroll = canvas.docScrollingView();
    // The canvas has its scrolling view from the start, but the document view inside it appears
    // only with setRepresentedObject.
    ASSERT_TRUE(scroll);
    EXPECT_EQ(rzview::tag(scroll), 111);
    EXPECT_EQ(scroll->docDisplay(), nullptr);
    canvas.setRepresentedObject(doc.get());
    ASSERT_TRUE(scroll->docDisplay());
    EXPECT_EQ(rzview::tag(scroll->docDisplay()), 110);
    // The lookup climbs from the document view to an ancestor by tag, so 110 and 111 must stay
    // distinct for it to find the scrolling view.
    EXPECT_EQ(rzview::superviewWithTag(scroll->docDisplay(), 111), scroll);
    EXPECT_EQ(scroll->docDisplay()->document(), doc.get());
}

TEST_F(DocDisplayTest, PagePointsToOtherWidgetsAndBack)
{
    ViewWindow w(viewtest::pdfWithPages({PageSpec{QSizeF(612, 792), 90, QRectF(), {}}, PageSpec{}}), 2,
                 QSize(700, 500));
    RZPDFDocDisplay *view = w.view();
    view->zooming().setZoom(1.5f);
    // Zoom and scroll are both moved off their defaults, so a conversion that left either out
    // would miss the expected values.
    view->scrollToPoint(QPointF(40, 900));
    const QRectF onPage(100, 200, 30, 20);
    // Into the window's coordinates, and the window point back onto page 0.
    const QRectF inWindow = view->convertRectOnPageNoToView(onPage, 0, w.window());
    // At zoom 1.5 the 30 by 20 rectangle becomes 45 by 30.
    EXPECT_NEAR(inWindow.width(), 45, 1e-6);
    EXPECT_NEAR(inWindow.height(), 30, 1e-6);
    // Page y grows upwards and window y downwards, so the page rectangle's origin (100, 200) is
    // the bottom left corner in the window, not the top left.
    const QPointF back = view->pageConvertPointFromView(inWindow.bottomLeft(), nullptr);
    EXPECT_NEAR(back.x(), 100, 1e-6);
    EXPECT_NEAR(back.y(), 200, 1e-6);
    // The widget itself: the rectangle's top edge is higher on screen.
    const QRectF inView = view->convertRectOnPageNoToView(onPage, 0, view);
    EXPECT_LT(inView.top(), view->geometry().pageToWidget(QPointF(100, 200), view->viewRectForPageNo(0)).y());
}

} // namespace
