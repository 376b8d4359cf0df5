// The outline tab over real documents: reading other tools' outlines, every
// edit as one undo step with exact item-model signals, drop rules, page
// bookmarks, and what other readers find in the saved file.
#include "sidebars/SidebarTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "kwpdf/KWPDFDestination.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "platform/ActionInfo.h"
#include "platform/ActionState.h"
#include "platform/UndoManager.h"
#include "sidebars/RZBookmarksOutlineModel.h"
#include "sidebars/RZBookmarksOutlineView.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "support/OtherReaders.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayNavigation.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>

using namespace windowtest;
using Ptr = std::shared_ptr<KWPDFOutline>;

namespace {

// Drives the outline tab of a real document window and compares the resulting entry tree,
// selection, undo names and page in view with expected values. A test calls open() first, since
// the helpers reach the document, its undo manager and the outline through the window made there.
// Commands go through run(), which ends the undo group, so one undo() takes back one command.
// Trees are compared as strings from shape(), and entries are looked up again by title. The model
// tester watches a model reached through the window, so it is dropped before the window in open()
// and in the destructor.
struct Outline : ::testing::Test {
    std::unique_ptr<DocumentWindow> w;
    RZBookmarksViewController *toc = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    void open(const QByteArray &pdf)
    {
        tester.reset();
        w.reset();
        w = std::make_unique<DocumentWindow>(writeFile(pdf, QStringLiteral("outline.pdf")));
        ASSERT_TRUE(w->waitForLayout());
        toc = w->controller()->bookmarksViewController();
        ASSERT_TRUE(toc);
        // Fills the outline before the tester is attached, so the tester checks only the signals
        // of later changes.
        toc->updateBookmarks();
        // Fails the test on any inconsistent structural signal.
        tester = std::make_unique<QAbstractItemModelTester>(toc->outlineModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    ~Outline() override
    {
        tester.reset();
        w.reset();
    }
    platform::UndoManager *undo() const { return w->document()->undoManager(); }
    // Asked of the model on each call, so it stays right after open() has replaced the window.
    Ptr root() const { return toc->outlineModel()->root(); }
    // Runs a command of the list as its menu item does, closing the undo step.
    void run(const QString &selector, int tag = 0)
    {
        // The action exists only for this call; it carries the tag, by which one selector covers
        // several placements of a new entry.
        QAction item;
        platform::setActionSelector(&item, selector);
        platform::setActionTag(&item, tag);
        toc->perform(selector, &item);
        undo()->endUndoGrouping();
    }
    // Page numbers count from 0 here, while default titles count from 1: onPage(2) leads to "Page
    // 3".
    void onPage(int pageNo) { w->view()->navigation().gotoPageNo(pageNo); }
    // "A(B C) D" for the titles of the tree.
    static QString shape(const Ptr &node)
    {
        // Titles are not quoted, so "Page 1 Page 3" stands for two entries. A node without
        // children gives an empty string.
        QStringList parts;
        for (const Ptr &c : node->children())
            parts << (c->childCount() ? c->title() + "(" + shape(c) + ")" : c->title());
        return parts.join(' ');
    }
    Ptr entry(const QString &title, const Ptr &from = nullptr) const
    {
        // Searches depth first, a parent before its children, and returns the first match or null.
        // Passing `from` limits the search to what lies below that entry, which helps when a title
        // occurs twice; a null `from` means the whole tree.
        for (const Ptr &c : (from ? from : root())->children()) {
            if (c->title() == title)
                return c;
            if (Ptr found = entry(title, c))
                return found;
        }
        return nullptr;
    }
    void select(const QStringList &titles)
    {
        std::vector<Ptr> entries;
        for (const QString &t : titles)
            entries.push_back(entry(t));
        toc->selectEntries(entries);
    }
    // A flat outline of entries titled by `titles`, each to the page by its number.
    void flat(const QStringList &titles)
    {
        std::vector<Ptr> list;
        for (const QString &t : titles) {
            auto dest = std::make_shared<KWPDFDestination>();
            // Every entry gets page index 0, so trees made here exercise structure and order of
            // siblings, not order by page.
            dest->setPage(w->document()->pdfDocument()->pageAtIndex(0));
            list.push_back(KWPDFOutline::outlineWithTitle(t, 0, QColor(), dest));
        }
        root()->setChildren(list);
    }
    QByteArray save()
    {
        platform::Error error;
        // A failed save comes back as empty bytes and shows up in the caller's checks on the
        // content.
        return w->document()->dataOfType(QStringLiteral("application/pdf"), &error).value_or(QByteArray());
    }
};

TEST_F(Outline, OtherToolsOutlineShowsWithItsOpenBranchesAndDestinations)
{
    open(sidebartest::outlineFixture());
    EXPECT_EQ(shape(root()), "Chapter 1(Section 1.1(Sub 1.1.1) No destination) Chapter 2");
    RZBookmarksOutlineView *list = toc->outlineView();
    RZBookmarksOutlineModel *model = toc->outlineModel();
    // The fixture gives Chapter 1 a positive /Count and Section 1.1 a negative one, which is how a
    // PDF marks open and closed branches.
    EXPECT_TRUE(list->isExpanded(model->indexOf(entry("Chapter 1"))));
    EXPECT_FALSE(list->isExpanded(model->indexOf(entry("Section 1.1"))));
    // Named destinations, directly and through an action, reach their pages.
    EXPECT_EQ(entry("Sub 1.1.1")->destination()->page()->pageIndex(), 1);
    // This entry has no /Dest of its own; the page comes from a GoTo action that names the
    // destination. Index 3 is the fourth page.
    EXPECT_EQ(entry("Chapter 2")->destination()->page()->pageIndex(), 3);
    EXPECT_FALSE(entry("No destination")->destination());

    // Selecting goes to the destination's page; an entry without one stays.
    QItemSelectionModel *sel = list->selectionModel();
    // Moves the current index together with the selection, as a click on the row does.
    const auto pick = [&](const QString &t) {
        sel->setCurrentIndex(model->indexOf(entry(t)), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    pick("Chapter 2");
    EXPECT_EQ(w->view()->startingPageInView(), 3);
    pick("No destination");
    EXPECT_EQ(w->view()->startingPageInView(), 3);
    // Undoing an edit that selects does not move the view.
    pick("Section 1.1");
    EXPECT_EQ(w->view()->startingPageInView(), 1);
    select({"Chapter 2"});
    run("removeBookmarkEntry:");
    // Leaves the view on a page other than Chapter 2's, index 3. The undo selects Chapter 2 again,
    // so a view still at 0 shows that this selection did not navigate.
    w->view()->navigation().gotoPageNo(0);
    undo()->undo();
    EXPECT_EQ(toc->selectedBookmarkEntries(), std::vector<Ptr>{entry("Chapter 2")});
    EXPECT_EQ(w->view()->startingPageInView(), 0);
}

TEST_F(Outline, EditsAreSavedAsTheSameTreeForOtherReaders)
{
    open(sidebartest::outlineFixture());
    // Demoting makes Chapter 2 the last child of Chapter 1, after "No destination".
    select({"Chapter 2"});
    run("demoteBookmarkEntry:");
    // Closing the first chapter in the list is written as a closed branch.
    toc->outlineView()->collapse(toc->outlineModel()->indexOf(entry("Chapter 1")));
    // With Section 1.1 open, four entries lie unfolded below Chapter 1: Section 1.1, Sub 1.1.1, No
    // destination and Chapter 2. That is where the 4 in the expected /Count comes from, negative
    // because Chapter 1 itself is closed.
    toc->outlineView()->expand(toc->outlineModel()->indexOf(entry("Section 1.1")));
    const QByteArray pdf = save();
    bool available = false;
    const QString tree = sidebartest::outlineByQpdf(pdf, &available);
    if (!available)
        FAIL() << "qpdf is missing";
    // Each line is title, level, state and page counted from 1. The 0 belongs to the entry without
    // a destination, and an entry without children is listed as open.
    EXPECT_EQ(tree, "Chapter 1|0|closed|1\nSection 1.1|1|open|2\nSub 1.1.1|2|open|2\nNo destination|1|open|0\n"
                    "Chapter 2|1|open|4");
    const QByteArray check = ledrintest::runOtherReader(QStringLiteral("qpdf"), {"--check", "IN"}, pdf, {}, &available);
    const QByteArray show = ledrintest::runOtherReader(QStringLiteral("mutool"), {"show", "-o", "OUT", "IN", "outline"},
                                                       pdf, QStringLiteral("outline.txt"), &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // mutool marks closed branches "+" and open ones "-".
    EXPECT_TRUE(show.contains("+\t\"Chapter 1\"")) << show.constData();
    // The second tab stands for the deeper level.
    EXPECT_TRUE(show.contains("-\t\t\"Section 1.1\"")) << show.constData();
    // /Count: open branches count what shows below them, closed ones negative.
    EXPECT_TRUE(pdf.contains("/Count -4") || pdf.contains("/Count  -4")) << "closed first chapter";
}

TEST_F(Outline, AddingGoesByPageOrderOrBesideTheSelectedEntry)
{
    open(numberedPages(6));
    for (int page : {0, 2, 4}) {
        onPage(page);
        run("addBookmarkEntry:", 8);
    }
    EXPECT_EQ(shape(root()), "Page 1 Page 3 Page 5");
    // With no entry selected, only the page can decide the place: page index 3 lands between "Page
    // 3" and "Page 5".
    toc->outlineView()->selectionModel()->clearSelection();
    onPage(3);
    run("addBookmarkEntry:", 8);
    EXPECT_EQ(shape(root()), "Page 1 Page 3 Page 4 Page 5");
    // Kept so that the check after redo can tell that the same entry object is put back, not a new
    // one with an equal title.
    const Ptr added = entry("Page 4");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Add TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "Page 1 Page 3 Page 5");
    undo()->redo();
    EXPECT_EQ(shape(root()), "Page 1 Page 3 Page 4 Page 5");
    EXPECT_EQ(entry("Page 4"), added);
    EXPECT_EQ(toc->selectedBookmarkEntries(), std::vector<Ptr>{added});

    // Child: first child of the selection; sibling of a second-level entry:
    // right after it; aunt of a third-level entry: right after its parent.
    select({"Page 3"});
    onPage(5);
    run("addBookmarkEntry:", 2);
    EXPECT_EQ(shape(root()), "Page 1 Page 3(Page 6) Page 4 Page 5");
    // Gives the entry a title of its own, because the next one is added from the same page and is
    // called "Page 6" too. Nothing is selected again before that command: it relies on the entry
    // just added being the selected one.
    entry("Page 6")->setTitle("A");
    run("addBookmarkEntry:", 1);
    EXPECT_EQ(shape(root()), "Page 1 Page 3(A Page 6) Page 4 Page 5");
    select({"A"});
    run("addBookmarkEntry:", 2);
    // Looks only below A, since a sibling of A has the same title.
    entry("Page 6", entry("A"))->setTitle("B");
    select({"B"});
    // B's parent is A, so the new entry goes right after A and before the older "Page 6".
    run("addBookmarkEntry:", 3);
    EXPECT_EQ(shape(root()), "Page 1 Page 3(A(B) Page 6 Page 6) Page 4 Page 5");
}

TEST_F(Outline, RemoveDemotePromoteMoveAndRenameAreEachOneUndoStep)
{
    open(numberedPages(2));
    flat({"1", "2", "3", "4", "5"});

    select({"2", "3", "4"});
    run("removeBookmarkEntry:");
    EXPECT_EQ(shape(root()), "1 5");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Remove TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "1 2 3 4 5");

    // Both entries go under 1, the sibling before the first of them, and stay siblings; 3 does not
    // end up under 2.
    select({"2", "3"});
    run("demoteBookmarkEntry:");
    EXPECT_EQ(shape(root()), "1(2 3) 4 5");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Demote TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "1 2 3 4 5");
    undo()->redo();
    EXPECT_EQ(shape(root()), "1(2 3) 4 5");

    select({"2", "3"});
    run("promoteBookmarkEntry:");
    EXPECT_EQ(shape(root()), "1 2 3 4 5");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Promote TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "1(2 3) 4 5");
    // Takes back the demotion as well, so that the move starts from the flat list.
    undo()->undo();

    // The first two of five dragged to before the fifth.
    toc->moveBookmarkEntries({entry("1"), entry("2")}, root(), 4);
    // The move was called directly and not through run(), so its undo group has to be closed here.
    undo()->endUndoGrouping();
    // Target row 4 was counted with 1 and 2 still in place, so it meant "before 5". Once both are
    // taken out, that same gap is row 2, between 4 and 5.
    EXPECT_EQ(shape(root()), "3 4 1 2 5");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Move TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "1 2 3 4 5");

    // Renaming through the list.
    RZBookmarksOutlineModel *model = toc->outlineModel();
    model->setData(model->indexOf(entry("3")), QStringLiteral("Three"));
    undo()->endUndoGrouping();
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Edit TOC Entry"));
    undo()->undo();
    EXPECT_EQ(shape(root()), "1 2 3 4 5");
    undo()->redo();
    EXPECT_EQ(shape(root()), "1 2 Three 4 5");
}

TEST_F(Outline, DropsOntoItselfItsParentItsDescendantsOrItsOwnPlaceAreRefused)
{
    open(numberedPages(2));
    flat({"1", "2", "3"});
    // Two demotions build the nesting: first 1(2 3), then 3 goes under its remaining earlier
    // sibling, giving 1(2(3)).
    select({"2", "3"});
    run("demoteBookmarkEntry:");
    select({"3"});
    run("demoteBookmarkEntry:");
    ASSERT_EQ(shape(root()), "1(2(3))");
    RZBookmarksOutlineModel *model = toc->outlineModel();
    const auto at = [&](const QString &t) { return model->indexOf(entry(t)); };

    // validateDrop() receives only the target, so the dragged entries must have been set by
    // startDrag() beforehand.
    ASSERT_TRUE(model->startDrag({at("2")}));
    // Row -1 means onto the parent itself, row n means before its child n, and an invalid parent
    // is the top level. Entry 2 is row 0 of 1, so rows 0 and 1 there both leave it where it is.
    // The indexes are not persistent, so the tree must not change until the loop is done.
    struct Case {
        const char *what;
        QModelIndex parent;
        int row;
        bool allowed;
    } cases[] = {
        {"onto itself", at("2"), -1, false},
        {"onto its parent", at("1"), -1, false},
        {"into its child", at("3"), 0, false},
        {"just above itself", at("1"), 0, false},
        {"just below itself", at("1"), 1, false},
        {"to the top level", {}, 1, true},
        {"onto the empty list area", {}, -1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toc->validateDrop(c.parent, c.row), c.allowed) << c.what;

    // A bookmarks branch at the very top keeps the first place.
    onPage(1);
    run("addBookmark:");
    root()->insertChild(toc->bookmarksRoot(), 0);
    // The drag of 2 is still the current one, and 2 may go to the top level at row 1, so it is the
    // place above the bookmarks branch that is refused.
    EXPECT_FALSE(toc->validateDrop({}, 0));
    EXPECT_FALSE(toc->validateDrop(model->indexOf(toc->bookmarksRoot()), 0)) << "among bookmarks";
    EXPECT_FALSE(model->startDrag({model->indexOf(toc->bookmarksRoot()->childAtIndex(0))})) << "bookmarks stay";
}

TEST_F(Outline, PageBookmarksKeepPageOrderAndTheirBranchComesAndGoesWithThem)
{
    open(numberedPages(9));
    onPage(2);
    run("addBookmark:");
    ASSERT_TRUE(toc->bookmarksRoot());
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 3");
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Add Bookmark"));
    // The first bookmark created the branch too, and one undo has to remove both.
    undo()->undo();
    EXPECT_FALSE(toc->bookmarksRoot());
    EXPECT_EQ(root()->childCount(), 0);

    // Visited out of order on purpose: the branch must come out sorted by page, not by time of
    // adding.
    for (int page : {4, 1, 8}) {
        onPage(page);
        run("addBookmark:");
    }
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 2 Page 5 Page 9");
    // A page that has one: its bookmark is selected, nothing added.
    onPage(1);
    run("addBookmark:");
    EXPECT_EQ(toc->bookmarksRoot()->childCount(), 3);
    EXPECT_EQ(toc->selectedBookmarkEntry()->title(), QStringLiteral("Page 2"));
    // The bookmarks branch is never selected.
    toc->outlineView()->selectionModel()->select(toc->outlineModel()->indexOf(toc->bookmarksRoot()),
                                                 QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(toc->selectedBookmarkEntries().empty());

    // Renamed, removed, put back: with the new name.
    select({"Page 5"});
    toc->outlineModel()->setData(toc->outlineModel()->indexOf(entry("Page 5")), QStringLiteral("Five"));
    undo()->endUndoGrouping();
    select({"Five"});
    run("removeBookmarkEntry:");
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 2 Page 9");
    undo()->undo();
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 2 Five Page 9");

    // Two removed together come back with one Undo.
    select({"Page 2", "Page 9"});
    // One command is one undo group, so both bookmarks return together, each to its side of
    // "Five".
    run("removeBookmarkEntry:");
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Five");
    undo()->undo();
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 2 Five Page 9");

    // The branch is marked in the file and known again after reopening.
    const QByteArray pdf = save();
    // Replaces the window, and `toc` with it; entries fetched before this belong to the old
    // document.
    open(pdf);
    ASSERT_TRUE(toc->bookmarksRoot());
    EXPECT_EQ(shape(toc->bookmarksRoot()), "Page 2 Five Page 9");
    EXPECT_TRUE(toc->bookmarksRoot()->childAtIndex(0)->isBookmark());
}

TEST_F(Outline, SelectionKeepsSiblingsOrTheShallowestLevelAndCopiesAsText)
{
    open(sidebartest::outlineFixture());
    RZBookmarksOutlineModel *model = toc->outlineModel();
    QItemSelectionModel *sel = toc->outlineView()->selectionModel();
    const auto at = [&](const QString &t) { return model->indexOf(entry(t)); };
    // The state set here also decides the first expand and collapse answers further down, where
    // Section 1.1 must be open.
    toc->outlineView()->expandAll();

    // A new selection over a parent and its children keeps the parent.
    QItemSelection s(at("Chapter 1"), at("Chapter 1"));
    // A selection range covers rows of one parent, so the children need a second range beside the
    // one for Chapter 1.
    s.select(at("Section 1.1"), at("No destination"));
    sel->select(s, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(toc->selectedBookmarkEntries(), std::vector<Ptr>{entry("Chapter 1")});

    // Extending two siblings over their parent keeps the siblings.
    select({"Section 1.1", "No destination"});
    // The same three rows are asked for as above, but Select adds to what is there instead of
    // replacing it. The earlier selection therefore decides which level wins.
    sel->select(at("Chapter 1"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(toc->selectedBookmarkEntries(), (std::vector<Ptr>{entry("Section 1.1"), entry("No destination")}));

    run("copy:");
    // Sub 1.1.1 was not selected but is copied as part of its branch, with one tab for each level
    // below the selected entry.
    EXPECT_EQ(QApplication::clipboard()->text(), "Section 1.1\n\tSub 1.1.1\nNo destination\n");

    // Expand is offered while a selected branch is closed, collapse while one is open.
    RZBookmarksOutlineView *list = toc->outlineView();
    const auto enabled = [&](const char *selector) {
        platform::ActionState s;
        s.selector = QString::fromLatin1(selector);
        list->validate(s.selector, s);
        return s.enabled;
    };
    // Of the two selected entries only Section 1.1 has children, so its state alone gives both
    // answers.
    EXPECT_FALSE(enabled("expandSelectedItems:"));
    EXPECT_TRUE(enabled("collapseSelectedItems:"));
    list->perform(QStringLiteral("collapseSelectedItems:"), nullptr);
    EXPECT_TRUE(enabled("expandSelectedItems:"));
    EXPECT_FALSE(enabled("collapseSelectedItems:"));
    EXPECT_FALSE(entry("Section 1.1")->isExpanded()) << "the entry keeps the state it will be saved with";
    // Unlike the command before, this one reaches Chapter 1, which is not selected.
    list->perform(QStringLiteral("collapseAllItems:"), nullptr);
    EXPECT_FALSE(list->isExpanded(model->indexOf(entry("Chapter 1"))));
}

TEST_F(Outline, TheSectionsOnScreenAreMarked)
{
    open(numberedPages(4, QSizeF(300, 300)));
    RZPDFDocDisplay *view = w->view();
    QAction item;
    platform::setActionSelector(&item, QStringLiteral("viewSidebarAction:"));
    platform::setActionTag(&item, 1);
    w->controller()->perform(QStringLiteral("viewSidebarAction:"), &item);
    // Lets the pending layout and visibility changes happen before the tab and the view are asked
    // about them.
    QApplication::processEvents();
    ASSERT_TRUE(toc->isVisible());
    view->navigation().gotoPageNo(1);
    view->zooming().setZoom(4);
    QApplication::processEvents();
    // The visible part of the second page, in its own points.
    const QRectF page2 = view->viewRectForPageNo(1);
    const QRectF seen = view->visibleRect().intersected(page2).translated(0, -page2.top());
    ASSERT_GT(seen.height(), 10);
    // Page coordinates grow upwards, so seen.bottom() is the upper edge of the visible part.
    // Staying under 295 on a page 300 high leaves room for the entry placed 5 points above that
    // edge.
    ASSERT_LT(seen.top() + seen.height(), 295) << "the page's top is out of sight";
    const auto at = [&](int page, double top) {
        auto dest = std::make_shared<KWPDFDestination>();
        dest->setPage(w->document()->pdfDocument()->pageAtIndex(page));
        dest->setTop(0, top);
        return dest;
    };
    const Ptr first = KWPDFOutline::outlineWithTitle("1", 0, QColor(), at(0, 200));
    const Ptr above = KWPDFOutline::outlineWithTitle("2 above", 0, QColor(), at(1, seen.bottom() + 5));
    const Ptr inside = KWPDFOutline::outlineWithTitle("2 inside", 0, QColor(), at(1, seen.center().y()));
    const Ptr fourth = KWPDFOutline::outlineWithTitle("4", 0, QColor(), at(3, 200));
    const Ptr none = KWPDFOutline::outlineWithTitle("none", 0, QColor(), nullptr);
    // The order is mixed so that the result cannot come from the order in the tree, and one entry
    // has no destination at all.
    root()->setChildren({none, fourth, inside, first, above});
    // The children were set straight on the root, so the cached destinations have to be built
    // again before asking what is on screen.
    toc->performCacheDestinations();
    const auto marked = [&] {
        std::vector<const KWPDFOutline *> m = toc->outlineItemsCurrentlyOnScreen();
        QStringList titles;
        for (const KWPDFOutline *e : m)
            titles << e->title();
        return titles;
    };
    // The entry in sight and the section the top of the view is in.
    EXPECT_EQ(marked(), (QStringList{"2 inside", "2 above"}));
    // Nothing in sight: the nearest earlier entry is the section.
    view->navigation().gotoPageNo(2);
    // No entry points to the third page. By position the entries run 1, 2 above, 2 inside, 4, so
    // the last one before this page is "2 inside", the lower of the two on page two.
    view->zooming().setZoom(4);
    QApplication::processEvents();
    EXPECT_EQ(marked(), QStringList{"2 inside"});
}

} // namespace
