// Page navigation: paging with the scroller thresholds and facing steps,
// the link history, destinations, thumbnails, search hits, the go-to-page
// sheet and the display toggles.
#include "viewnav/NavTestSupport.h"
#include "view/ViewTestSupport.h"

#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayChanges.h"
#include "view/RZPDFDocDisplaySelection.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocScrollingView.h"

#include <QDialog>
#include <QScrollBar>
#include <QSpinBox>

#include <gtest/gtest.h>

using viewtest::Recorder;
using viewtest::ViewWindow;

namespace {

// The reset preferences decide display mode, facing start and what happens on opening, so the page
// numbers expected below hold only from this state. The helpers turn scroller positions into
// shares of the range, which keeps the checks independent of pixel sizes.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewtest::resetViewPreferences();
        navtest::resetOpeningPreferences();
    }

    static RZPDFPagePtr page(ViewWindow &w, int index) { return w.document()->pageAtIndex(index); }
    // The history stacks hold pages, not page numbers. The index must exist, which is why the
    // tests check the size of a stack first.
    static RZPDFPagePtr stacked(const QVariantList &list, int index) { return list.at(index).value<RZPDFPagePtr>(); }

    // Moves the vertical scroller to a share of its range (0 top, 1 bottom).
    static void scrollTo(ViewWindow &w, double share)
    {
        QScrollBar *bar = w.scrollView()->verticalScrollBar();
        // The result is cut to whole steps: a share of 0.5 in a range of 0 to 301 gives 150.
        bar->setValue(bar->minimum() + int(share * (bar->maximum() - bar->minimum())));
    }
    static double scrollerShare(ViewWindow &w)
    {
        const QScrollBar *bar = w.scrollView()->verticalScrollBar();
        // A page that fits the window leaves the scroller without a range. The divisor of at least
        // 1 then gives a share of 0 and avoids a division by zero.
        return double(bar->value() - bar->minimum()) / std::max(1, bar->maximum() - bar->minimum());
    }
};

TEST_F(NavigationTest, PagingAtTheEndsAndInFacingSteps)
{
    ViewWindow single(viewtest::numberedPages(3));
    RZPDFDocDisplayNavigation &nav = single.view()->navigation();
    EXPECT_FALSE(nav.canNavigateBack());
    // True stands for a click in the toolbar, which changes the page without looking at the
    // scroller. On the first page there is nowhere to go and no history entry is made.
    nav.pageUpToolbar(true);
    EXPECT_EQ(single.view()->startingPageInView(), 0);
    EXPECT_TRUE(nav.needToUpdateHighlightedOutlines());
    EXPECT_TRUE(single.view()->navigation().linkBackStack().isEmpty());
    nav.gotoPageNo(2);
    // Page 2 is the last of three, so the command is reported as unavailable and calling it anyway
    // leaves the view where it is.
    EXPECT_FALSE(nav.isPageDownOK());
    nav.pageDownToolbar(true);
    EXPECT_EQ(single.view()->startingPageInView(), 2);
    EXPECT_TRUE(nav.canNavigateBack());

    ViewWindow facing(viewtest::numberedPages(6), 1);
    RZPDFDocDisplayNavigation &pairs = facing.view()->navigation();
    struct Case {
        qint64 from;
        bool up;
        qint64 to;
    };
    // Paging moves by two and is held within 0 to 5. So 3 goes up to 1 and 2 goes down to 4, while
    // 1 - 2 = -1 becomes 0 and 4 + 2 = 6 becomes 5.
    for (const Case &c : {Case{1, true, 0}, Case{3, true, 1}, Case{0, true, 0}, Case{4, false, 5}, Case{2, false, 4},
                          Case{5, false, 5}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.from).arg(c.up ? "up" : "down").toStdString());
        pairs.gotoPageNo(c.from);
        if (c.up)
            pairs.pageUpToolbar(true);
        else
            pairs.pageDownToolbar(true);
        EXPECT_EQ(facing.view()->startingPageInView(), c.to);
    }
    pairs.gotoPageNo(3);
    // The pairs are 0-1, 2-3 and 4-5. From page 3 another pair follows; page 4 already belongs to
    // the last pair, so paging down counts as unavailable although the call above still moved from
    // 4 to 5.
    EXPECT_TRUE(pairs.isPageDownOK());
    pairs.gotoPageNo(4);
    EXPECT_FALSE(pairs.isPageDownOK());
}

TEST_F(NavigationTest, ScrollerThresholdsDecideBetweenScrollingAndPaging)
{
    // A page taller than the window.
    ViewWindow w(viewtest::numberedPages(3), 0, QSize(600, 360));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayNavigation &nav = view->navigation();
    // Without a scroller range each command would simply change the page and the thresholds would
    // go untested.
    ASSERT_GT(w.scrollView()->verticalScrollBar()->maximum(), 0);
    ASSERT_NEAR(scrollerShare(w), 0.0, 1e-9);

    // At the top page down moves on at once and shows the next page's top.
    nav.pageDownToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_LT(scrollerShare(w), 0.01);
    // Within the page it scrolls.
    scrollTo(w, 0.5);
    // False makes the scroller position count. Halfway down there is more of the page to show, so
    // the view scrolls and page 1 stays.
    nav.pageDownToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_GT(scrollerShare(w), 0.5);
    // Set back to the middle, because the page down before has moved the scroller and page up
    // should start from a known place.
    scrollTo(w, 0.5);
    nav.pageUpToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_LT(scrollerShare(w), 0.5);
    // From the very bottom page down moves on, and so does page up.
    scrollTo(w, 1.0);
    nav.pageDownToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 2);
    // The view still stands near the bottom of page 2. Going to the previous page at once, without
    // first scrolling up, is the rule being checked.
    nav.pageUpToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 1);
    // Page up shows the end of the previous page.
    EXPECT_GT(scrollerShare(w), 0.99);
    nav.pageUpToolbar(false);
    EXPECT_EQ(view->startingPageInView(), 0);
    // From the toolbar the page always changes.
    scrollTo(w, 0.5);
    nav.pageDownToolbar(true);
    EXPECT_EQ(view->startingPageInView(), 1);
}

TEST_F(NavigationTest, ContinuousPagingScrollsAScreenful)
{
    ViewWindow w(viewtest::numberedPages(4), 2, QSize(600, 400));
    RZPDFDocDisplay *view = w.view();
    const QRectF before = w.scrollView()->documentVisibleRect();
    // In continuous mode even the toolbar command scrolls and does not jump to the next page.
    view->navigation().pageDownToolbar(true);
    const QRectF after = w.scrollView()->documentVisibleRect();
    // The y coordinate of the document grows upwards, so paging down makes it smaller. The
    // difference has to be one window height, within a unit of rounding.
    EXPECT_NEAR(before.y() - after.y(), before.height(), 1.0);
    view->navigation().pageUpToolbar(false);
    EXPECT_NEAR(w.scrollView()->documentVisibleRect().y(), before.y(), 1.0);
    // Scrolling by screenfuls is not a history step.
    EXPECT_TRUE(view->navigation().linkBackStack().isEmpty());
}

TEST_F(NavigationTest, BackForwardAndANewLink)
{
    ViewWindow w(viewtest::numberedPages(8));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayNavigation &nav = view->navigation();
    // The page being left, 0, goes on the back stack before the view moves to 5.
    nav.linkForwardToPage(5);
    ASSERT_EQ(view->startingPageInView(), 5);
    nav.navigateBack(nullptr);
    EXPECT_EQ(view->startingPageInView(), 0);
    // Going back takes page 0 off the back stack and puts the page just left, 5, on the forward
    // stack.
    ASSERT_EQ(view->navigation().linkForwardStack().size(), 1);
    EXPECT_EQ(stacked(view->navigation().linkForwardStack(), 0), page(w, 5));
    EXPECT_TRUE(nav.canNavigateForward());
    nav.navigateForward(nullptr);
    EXPECT_EQ(view->startingPageInView(), 5);
    EXPECT_TRUE(view->navigation().linkForwardStack().isEmpty());

    nav.navigateBack(nullptr);
    // The forward stack holds page 5 again at this point. Following a new link drops it, since
    // that way forward no longer leads on from page 0.
    nav.linkForwardToPage(3);
    EXPECT_EQ(view->startingPageInView(), 3);
    EXPECT_TRUE(view->navigation().linkForwardStack().isEmpty());
    ASSERT_EQ(view->navigation().linkBackStack().size(), 1);
    EXPECT_EQ(stacked(view->navigation().linkBackStack(), 0), page(w, 0));

    // Outside the document nothing happens, not even a history entry.
    nav.linkForwardToPage(8);
    nav.linkForwardToPage(-1);
    EXPECT_EQ(view->startingPageInView(), 3);
    EXPECT_EQ(view->navigation().linkBackStack().size(), 1);
    // The first and last page are history steps too.
    nav.moveToEndOfDocument();
    EXPECT_EQ(view->startingPageInView(), 7);
    nav.moveToBeginningOfDocument();
    EXPECT_EQ(view->startingPageInView(), 0);
    // Page 0 from the link, then 3 on the jump to the end and 7 on the jump to the beginning make
    // three entries.
    EXPECT_EQ(view->navigation().linkBackStack().size(), 3);
}

TEST_F(NavigationTest, BackToADeletedPageBeeps)
{
    // Created before anything can beep, and alive until the window is gone.
    navtest::ScopedBeepCounter beeps;
    ViewWindow w(viewtest::numberedPages(4));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayNavigation &nav = view->navigation();
    nav.linkForwardToPage(2);
    const RZPDFPagePtr shown = view->editingPage();
    // The history entry for page 0 is not removed along with the page; it is only found to be dead
    // when the user goes back to it.
    ASSERT_TRUE(w.document()->removePageAtIndex(0));
    const qint64 editing = view->startingPageInView();
    // The dead entry is used up with one beep and the view stays put. The page on display still
    // goes on the forward stack, as in a normal step back.
    nav.navigateBack(nullptr);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_EQ(view->startingPageInView(), editing);
    EXPECT_TRUE(view->navigation().linkBackStack().isEmpty());
    ASSERT_EQ(view->navigation().linkForwardStack().size(), 1);
    EXPECT_EQ(stacked(view->navigation().linkForwardStack(), 0), view->editingPage());
    EXPECT_NE(shown, nullptr);
}

TEST_F(NavigationTest, DestinationsLeadToTheirPageAndTop)
{
    ViewWindow w(viewtest::numberedPages(4), 0, QSize(600, 320));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayNavigation &nav = view->navigation();

    auto toPage = std::make_shared<KWPDFDestination>();
    toPage->setPage(page(w, 2)->pdfPage());
    // The height is measured from the bottom of the page, so 500 means 500 units above its lower
    // edge.
    toPage->setTop(0, 500);
    nav.gotoDestination(toPage, false);
    EXPECT_EQ(view->startingPageInView(), 2);
    EXPECT_EQ(view->navigation().linkBackStack().size(), 1);
    const QRectF visible = w.scrollView()->documentVisibleRect();
    const QRectF pageRect = view->viewRectForPageNo(2);
    // With y growing upwards, the upper edge of the window is y plus height. It has to lie 500
    // above the bottom of page 2. The low window makes sure that this spot can be scrolled to the
    // top.
    EXPECT_NEAR(visible.y() + visible.height(), pageRect.y() + 500, 1.0);

    // A page of another file names its number.
    auto inFile = std::make_shared<KWPDFDestination>();
    // The number 3 counts from 0 like the view's own page numbers, so page 3 of the document on
    // display comes up.
    inFile->setFileURL(QStringLiteral("file:///elsewhere.pdf"), QStringLiteral("elsewhere.pdf"), 3);
    nav.gotoDestination(inFile, true);
    EXPECT_EQ(view->startingPageInView(), 3);

    // A destination whose page has gone leads nowhere.
    auto gone = std::make_shared<KWPDFDestination>();
    {
        // The copy belongs to no document and ends with this block. The test relies on the
        // destination not keeping its page alive.
        const std::shared_ptr<KWPDFPage> copy = page(w, 1)->pdfPage()->copy();
        gone->setPage(copy);
    }
    nav.gotoDestination(gone, true);
    nav.gotoDestination(nullptr, true);
    EXPECT_EQ(view->startingPageInView(), 3);
    // One entry for each of the two destinations that led somewhere. The one without a page and
    // the null one add nothing.
    EXPECT_EQ(view->navigation().linkBackStack().size(), 2);
}

TEST_F(NavigationTest, ATopOutsideItsPageStopsAtThePageEdge)
{
    // Continuous, so there is a page above and below to overshoot into.
    ViewWindow w(viewtest::numberedPages(4), 2, QSize(600, 320));
    RZPDFDocDisplay *view = w.view();
    // The page is 792 high. A top of 5000 is held at 792, its upper edge, and -300 at 0, its lower
    // edge.
    for (const auto &[top, shownTop] : {std::pair{5000.0, 792.0}, std::pair{-300.0, 0.0}}) {
        SCOPED_TRACE(top);
        auto outside = std::make_shared<KWPDFDestination>();
        outside->setPage(page(w, 2)->pdfPage());
        outside->setTop(0, top);
        view->navigation().gotoDestination(outside, false);
        // Holding the top at the lower edge puts page 3 into view below it, yet the page named by
        // the destination stays the editing page.
        EXPECT_EQ(view->startingPageInView(), 2);
        const QRectF seen = w.scrollView()->documentVisibleRect();
        EXPECT_NEAR(seen.y() + seen.height(), view->viewRectForPageNo(2).y() + shownTop, 1.0);
    }
}

TEST_F(NavigationTest, ThumbnailChoices)
{
    ViewWindow w(viewtest::numberedPages(5));
    RZPDFDocDisplay *view = w.view();
    RZPDFDocDisplayNavigation &nav = view->navigation();
    // -1 stands for page 1.
    nav.setPageFromThumbNoResign(-1);
    EXPECT_EQ(view->startingPageInView(), 1);
    // A second -1 stays on page 1, which shows that the value is a fixed choice and not a step
    // backwards.
    nav.setPageFromThumbNoResign(-1);
    EXPECT_EQ(view->startingPageInView(), 1);
    nav.setPageFromThumbNoResign(3);
    EXPECT_EQ(view->startingPageInView(), 3);
    nav.setPageFromThumb(0, false);
    EXPECT_EQ(view->startingPageInView(), 0);
    // None of the thumbnail choices adds to the link history.
    EXPECT_TRUE(view->navigation().linkBackStack().isEmpty());
}

TEST_F(NavigationTest, SearchHitShowsItsPageWithTheTextSelected)
{
    ViewWindow w(viewtest::numberedPages(3), 0, QSize(600, 300));
    RZPDFDocDisplay *view = w.view();
    // Away from the top, where the word is.
    scrollTo(w, 1.0);
    // The arguments are the page, the first character and the length. Four characters from 0 give
    // a selection whose last character is 3, as the end is inclusive.
    view->navigation().gotoPageIndex(2, 0, 4);
    EXPECT_EQ(view->startingPageInView(), 2);
    EXPECT_EQ(view->selection().textRange().startPage, 2);
    EXPECT_EQ(view->selection().textRange().startChar, 0);
    EXPECT_EQ(view->selection().textRange().endPage, 2);
    EXPECT_EQ(view->selection().textRange().endChar, 3);
    EXPECT_TRUE(view->navigation().linkBackStack().isEmpty());
    // The word ("Page" near the top of the page) is in sight.
    const RZPDFPagePtr shown = page(w, 2);
    // The check of the position below only makes sense if the text really begins with this word.
    ASSERT_EQ(shown->pdfPage()->pageString().left(4), QStringLiteral("Page"));
    const QRectF visible = w.scrollView()->documentVisibleRect();
    // The offsets lead from the lower left corner of the page to the word; the point tested lies
    // at 82, 610 on the page.
    const QRectF word = view->viewRectForPageNo(2).adjusted(72, 600, 0, 0);
    EXPECT_TRUE(visible.contains(QPointF(word.x() + 10, word.y() + 10)));

    // Centring a selection on another page goes there.
    view->selection().setTextRange({-1, -1, 1, 3});
    // The view still shows page 2 from the search hit, so arriving at page 1 can only come from
    // the new selection.
    view->navigation().centerSelectionInVisibleArea();
    EXPECT_EQ(view->startingPageInView(), 1);
}

TEST_F(NavigationTest, GoToPageSheet)
{
    ViewWindow w(viewtest::numberedPages(12));
    RZPDFDocDisplay *view = w.view();
    view->navigation().gotoPageNo(4);
    int shownValue = 0, shownMaximum = 0;
    {
        // Answers the sheet in place of a user and notes what it showed. If the number field is
        // missing it rejects, and the recorded zeros then fail the checks below.
        navtest::ScopedSheetResponder sheets([&](QDialog *dialog) {
            auto *field = dialog->findChild<QSpinBox *>();
            if (!field)
                return int(QDialog::Rejected);
            shownValue = field->value();
            shownMaximum = field->maximum();
            field->setValue(7);
            return int(QDialog::Accepted);
        });
        view->navigation().goToPage();
        EXPECT_EQ(sheets.count(), 1);
    }
    // The sheet counts pages from 1 and the view from 0: page 4 is shown as 5, the maximum is the
    // page count 12, and the 7 entered leads to page 6.
    EXPECT_EQ(shownValue, 5);
    EXPECT_EQ(shownMaximum, 12);
    EXPECT_EQ(view->startingPageInView(), 6);
    ASSERT_EQ(view->navigation().linkBackStack().size(), 1);
    EXPECT_EQ(stacked(view->navigation().linkBackStack(), 0), page(w, 4));

    // Installed after the first responder has gone out of scope, so the two do not mix. It enters
    // a number and then cancels; the view must stay on page 6 and ignore the 2.
    navtest::ScopedSheetResponder cancel([](QDialog *dialog) {
        if (auto *field = dialog->findChild<QSpinBox *>())
            field->setValue(2);
        return int(QDialog::Rejected);
    });
    view->navigation().goToPage();
    EXPECT_EQ(view->startingPageInView(), 6);
}

TEST_F(NavigationTest, DisplayTogglesAndTheUndoHistory)
{
    ViewWindow w(viewtest::numberedPages(4), 1);
    RZPDFDocDisplay *view = w.view();
    platform::UndoManager *undo = w.document()->undoManager();
    const auto registerUndo = [&] {
        undo->beginUndoGrouping();
        undo->registerUndo(w.document(), [] {});
        undo->endUndoGrouping();
    };
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    // Counts the notifications sent by this view from here on.
    Recorder changed(RZPDFDocDisplayMultiplePagesChangedNotification, view);

    registerUndo();
    // Read and not assumed, so the test holds whichever way the preference starts out.
    const bool numbers = view->drawing().showPageNumbers();
    view->navigation().viewPageNumbers();
    EXPECT_NE(view->drawing().showPageNumbers(), numbers);
    // The preference is stored as the text "true" or "false", and it has to be the opposite of the
    // state before the toggle.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("showPageNumbers")).toString(),
              numbers ? QStringLiteral("false") : QStringLiteral("true"));
    EXPECT_EQ(changed.count(), 1);
    // Page numbers change only the drawing, so the undo history survives. Changing the reading
    // direction lays the pages out anew and empties it, as checked below.
    EXPECT_TRUE(undo->canUndo());

    view->navigation().pagesRightToLeft();
    EXPECT_TRUE(view->layout().pagesRightToLeft);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("pagesRightToLeft")).toString(), QStringLiteral("true"));
    EXPECT_FALSE(undo->canUndo());
    // The pair is laid out right to left: page 1 left of page 0.
    EXPECT_LT(view->viewRectForPageNo(1).x(), view->viewRectForPageNo(0).x());
}

TEST_F(NavigationTest, KeyWindowShowsRecognitionProgressAgain)
{
    // Declared before the window, so it is destroyed after it and stays registered for as long as
    // the view exists.
    navtest::FakeRecognitionOffer offer;
    ViewWindow w(viewtest::numberedPages(2));
    RZPDFDocDisplay *view = w.view();
    // Any value other than -1 will do; it shows later whether the cache was reset.
    view->selection().setLastPageStartingCache(1);
    view->navigation().keyWindowChanged();
    EXPECT_EQ(offer.progressSheets, 0);
    // Becoming the key window brings up the progress sheet only while the document is being
    // recognised. The call before this one showed nothing.
    w.document()->setPerformingOCR(true);
    view->navigation().keyWindowChanged();
    // An ASSERT, because without a sheet `lastEnded` would be empty and calling it would throw.
    ASSERT_EQ(offer.progressSheets, 1);
    EXPECT_EQ(view->selection().lastPageStartingCache(), 1);
    // Plays the end of the recognition. Only then is the remembered page reset to -1, so the image
    // lock preference is applied afresh to the page.
    offer.lastEnded();
    EXPECT_EQ(view->selection().lastPageStartingCache(), -1);
    w.document()->setPerformingOCR(false);
}

} // namespace
