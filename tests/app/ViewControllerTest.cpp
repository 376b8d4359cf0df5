/*
 * Tests the view controllers that hold panes or tabs: how a window's frame follows a collapsing
 * pane, how a document is passed down and how children are looked up by class. The frame
 * arithmetic is a static function and is checked with plain rectangles first, then through a real
 * window. A represented object set on the outer controller travels through nested ones to the
 * innermost child, including children added afterwards. Asking for a child with the wrong class
 * throws, while a missing one gives null.
 */
#include "widgets/RZSplitViewController.h"
#include "widgets/RZTabViewController.h"
#include "widgets/RZViewController.h"
#include "platform/Document.h"
#include "platform/DocumentController.h" // Document.h needs it complete

#include <gtest/gtest.h>

#include "AppTestPrinters.h"
#include "AppTestSupport.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>

#include <stdexcept>

// GoogleTest finds this through the argument's type, so it has to stand in the global namespace
// beside QRect and not in the unnamed one below.
inline void PrintTo(const QRect &r, std::ostream *os)
{
    *os << '(' << r.x() << ", " << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

namespace {

// Makes the protected hook visible to the test by counting its calls.
class CountingController : public RZViewController {
public:
    int initialCalls = 0;

protected:
    void viewWillAppearInitially() override { ++initialCalls; }
};

// Fixes the screen at 1920 x 1080 so that the rows list only what varies.
QRect frameAfter(QRect window, int delta, Qt::Orientation orientation, bool first)
{
    return RZSplitViewController::windowFrameForCollapse(window, QRect(0, 0, 1920, 1080), delta, orientation, first);
}

} // namespace

TEST(ViewControllerTest, CollapseArithmetic)
{
    // A positive delta is the room a collapsing pane gives up, a negative one the room an
    // expanding pane needs. first tells whether it is the left or top pane.
    struct Row {
        const char *what;
        QRect window;
        int delta;
        Qt::Orientation orientation;
        bool first;
        QRect expected;
    };
    // The new size is worked out first, then the frame is moved back onto the screen. Near the
    // right edge 800 + 300 gives 1100, and 1920 - 1100 puts the left edge at 820. Near the left
    // edge 50 - 200 would be -150 and becomes 0, with the full width of 1000. A width of 2200 is
    // cut to 1920.
    const Row rows[] = {
        {"first pane collapses: left edge moves right", {300, 100, 1000, 700}, 200, Qt::Horizontal, true,
         {500, 100, 800, 700}},
        {"last pane collapses: left edge stays", {300, 100, 1000, 700}, 200, Qt::Horizontal, false,
         {300, 100, 800, 700}},
        {"first pane expands: left edge moves left", {300, 100, 1000, 700}, -200, Qt::Horizontal, true,
         {100, 100, 1200, 700}},
        {"near the right edge the grown window moves left", {1000, 100, 800, 700}, -300, Qt::Horizontal, false,
         {820, 100, 1100, 700}},
        {"near the left edge the first pane cannot push it off", {50, 100, 800, 700}, -200, Qt::Horizontal, true,
         {0, 100, 1000, 700}},
        {"never wider than the screen", {0, 0, 1800, 700}, -400, Qt::Horizontal, false, {0, 0, 1920, 700}},
        {"stacked: top edge stays", {300, 100, 800, 700}, 200, Qt::Vertical, false, {300, 100, 800, 500}},
        {"stacked expand near the bottom moves up", {300, 500, 800, 500}, -200, Qt::Vertical, false,
         {300, 380, 800, 700}},
    };
    for (const Row &r : rows)
        EXPECT_EQ(frameAfter(r.window, r.delta, r.orientation, r.first), r.expected) << r.what;

    // A screen that does not start at 0 (a second monitor).
    EXPECT_EQ(RZSplitViewController::windowFrameForCollapse({1930, 0, 500, 400}, {1920, 0, 1280, 1024}, -300,
                                                            Qt::Horizontal, true),
              QRect(1920, 0, 800, 400));
}

TEST(ViewControllerTest, CollapsingAPaneFollowsTheModifiers)
{
    RZSplitViewController split;
    auto *sidebar = new QLabel(QStringLiteral("sidebar"));
    auto *canvas = new QLabel(QStringLiteral("canvas"));
    split.addSplitViewItem(sidebar);
    // The second argument marks the canvas as a pane that cannot collapse, which the last step
    // relies on.
    split.addSplitViewItem(canvas, false);
    // Well inside the (800 x 600) offscreen screen, so nothing is clamped.
    split.setGeometry(300, 50, 400, 300);
    split.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split, ledrintest::hangBoundMs));
    // The splitter may adjust these sizes to make room for its divider, so the sidebar's real
    // width is read back below.
    split.splitView()->setSizes({150, 250});
    QCoreApplication::processEvents();
    const QRect start = split.geometry();
    const int sidebarWidth = split.splitView()->sizes().at(0);
    ASSERT_GT(sidebarWidth, 0);

    // Alt: the pane collapses, the window keeps its frame; Shift animates.
    split.makeSplitViewItem(0, true, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(split.isItemCollapsed(0));
    // The collapse counts as done at once, but the animated pane may take a while to disappear.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return !sidebar->isVisibleTo(&split); }));
    EXPECT_EQ(split.geometry(), start);
    // Already collapsed: nothing changes.
    split.makeSplitViewItem(0, true, Qt::NoModifier);
    EXPECT_EQ(split.geometry(), start);

    // Expanding without modifiers grows the window to the left by the pane.
    split.makeSplitViewItem(0, false, Qt::NoModifier);
    // Lets pending layout and resize events run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(split.isItemCollapsed(0));
    EXPECT_TRUE(sidebar->isVisibleTo(&split));
    const QRect grown = split.geometry();
    // The divider disappears together with the pane, so the window has to make room for both.
    const int withDivider = sidebarWidth + split.splitView()->handleWidth();
    // The left edge moves by the same amount as the width grows, so the right edge stays where it
    // was and the canvas keeps its place.
    EXPECT_EQ(grown, QRect(start.x() - withDivider, start.y(), start.width() + withDivider, start.height()));
    EXPECT_EQ(split.splitView()->sizes().at(0), sidebarWidth);

    // Collapsing it again without modifiers gives the window its frame back.
    split.makeSplitViewItem(0, true, Qt::NoModifier);
    QCoreApplication::processEvents();
    // The collapse takes off exactly what the expansion added, so repeated toggling does not let
    // the window creep.
    EXPECT_EQ(split.geometry(), start);

    // A pane that cannot collapse stays.
    split.makeSplitViewItem(1, true, Qt::NoModifier);
    EXPECT_FALSE(split.isItemCollapsed(1));
}

TEST(ViewControllerTest, TheInitialHookRunsOnceAndTheTitleIsNeverNull)
{
    CountingController controller;
    // Tested apart from the comparison below, because a null QString also equals an empty one.
    EXPECT_FALSE(controller.title().isNull());
    EXPECT_EQ(controller.title(), QStringLiteral(""));
    controller.show();
    controller.hide();
    // The second show must not run the hook again; hiding in between does not reset it.
    controller.show();
    EXPECT_EQ(controller.initialCalls, 1);
    EXPECT_TRUE(controller.viewDidAppearInitially());
}

TEST(ViewControllerTest, TheDocumentReachesEveryChild)
{
    // Both documents are declared before the controllers, so they are destroyed after them and the
    // pointers the controllers hold stay valid.
    platform::Document document;
    platform::Document other;
    RZSplitViewController split;
    auto *sidebar = new RZTabViewController;
    auto *thumbnails = new RZViewController;
    // Set before the controller is added, as the tab takes its text from the title.
    thumbnails->setTitle(QStringLiteral("Thumbnails"));
    sidebar->addTabViewItem(thumbnails);
    auto *canvas = new RZViewController;
    split.addSplitViewItem(sidebar);
    split.addSplitViewItem(canvas);

    // One call on the outermost controller has to reach thumbnails through the sidebar, two levels
    // down.
    split.setRepresentedObject(&document);
    EXPECT_EQ(sidebar->representedObject(), &document);
    EXPECT_EQ(thumbnails->representedObject(), &document);
    EXPECT_EQ(canvas->representedObject(), &document);
    EXPECT_EQ(sidebar->tabView()->tabText(0), QStringLiteral("Thumbnails"));

    // Children added later get the current document too.
    auto *bookmarks = new RZViewController;
    sidebar->addTabViewItem(bookmarks);
    EXPECT_EQ(bookmarks->representedObject(), &document);

    // Shows that a child added late also hears of later changes, not just of the document current
    // when it was added.
    split.setRepresentedObject(&other);
    EXPECT_EQ(bookmarks->representedObject(), &other);
}

TEST(ViewControllerTest, ChildLookupChecksTheClass)
{
    RZSplitViewController split;
    split.addSplitViewItem(new RZTabViewController);
    split.addSplitViewItem(new QLabel);

    EXPECT_NE(split.splitViewItemAtIndex<RZTabViewController>(0), nullptr);
    // An index past the end is not an error and does not throw, unlike a pane of another class.
    EXPECT_EQ(split.splitViewItemAtIndex<RZTabViewController>(5), nullptr);
    // Written out instead of using EXPECT_THROW so that the message can be compared: it has to
    // name the class found and the class asked for.
    try {
        split.splitViewItemAtIndex<RZTabViewController>(1);
        FAIL() << "a pane of the wrong class must not pass";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "[self.splitViewItems[1] viewController] is QLabel (should be: RZTabViewController)");
    }

    RZTabViewController tabs;
    tabs.addTabViewItem(new QLabel);
    // The tab controller keeps the same rule as the split view controller.
    EXPECT_THROW(tabs.tabViewItemAtIndex<RZViewController>(0), std::logic_error);

    // More children than expected are only logged.
    apptest::StderrCapture capture;
    // The number of panes is checked when the controller is shown, so the capture has to be in
    // place before.
    split.show();
    const QString log = capture.text();
    EXPECT_TRUE(log.contains(QStringLiteral("RZSplitViewController has more split view items then expected:")));
    EXPECT_TRUE(log.contains(QStringLiteral("Not expecting split view item at index 1 (with view controller class: QLabel)")));
}
