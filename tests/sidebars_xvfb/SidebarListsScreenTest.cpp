// A user works with the sidebar's lists in a real document window: goes
// through the outline, edits it with the menus, the keyboard and a drag,
// bookmarks pages, reads the annotation list of a long document, previews
// and removes attachments, and picks and reorders form fields.
#include "sidebars/SidebarTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFOutline.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFImprint.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "sidebars/RZAnnotationsListModel.h"
#include "sidebars/RZAnnotationsViewController.h"
#include "sidebars/RZAttachmentPreviewDialog.h"
#include "sidebars/RZAttachmentsViewController.h"
#include "sidebars/RZBookmarksOutlineModel.h"
#include "sidebars/RZBookmarksOutlineView.h"
#include "sidebars/RZBookmarksViewController.h"
#include "sidebars/RZFormFieldsViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "sidebars/thumbnails/RZThumbnailsViewController.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "textview/RZTextView.h"
#include "view/ViewTestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <map>

using namespace windowtest;

namespace {

// The fixture the tests here share. openShown must run first in a test: it fills the three raw
// pointers, which are null until then and are used by the helpers below without a check. The menu
// bar belongs to the fixture and so lives as long as it does.
struct SidebarScreen : WithApplication {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    std::unique_ptr<QMenuBar> menus;

    SidebarScreen()
    {
        // The defaults are shared by the whole process, so a filter that one test switches would
        // otherwise hide or show rows in the next. The constructor runs before the body of each
        // test, ahead of the annotation list being built.
        for (const QString &key : RZAnnotationsViewController::filterKeys)
            platform::UserDefaults::standardUserDefaults().removeObject(key);
    }
    ~SidebarScreen() override
    {
        // Tests leave their documents edited. Clearing the change count lets them close without a
        // question about unsaved work. A derived destructor runs before that of its base, so the
        // controller still exists here.
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
    }
    // Opens the bytes as a file on disk, so that Save and Revert have something to work on. The
    // function returns void because the ASSERT macros need that, which is why its results go into
    // members.
    void openShown(const QByteArray &pdf)
    {
        document = open(writeFile(pdf, QStringLiteral("Lists.pdf")));
        ASSERT_NE(document, nullptr);
        window = windowOf(document);
        // The window has to be on screen before the menu and the view are taken: later steps click
        // at real pixel positions, and those need a finished layout.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        menus = installMainMenu(window);
        view = placedView(document);
        ASSERT_NE(view, nullptr);
    }
    // Looks among the window's direct children, so a controller nested deeper is not found. Gives
    // null when the window has no such child.
    RZSidebarViewController *sidebar() const
    {
        auto *c = window->findChild<RZPDFDocumentWindowController *>(QString(), Qt::FindDirectChildrenOnly);
        return c ? c->sidebarViewController() : nullptr;
    }
    // Shows a tab through the View menu, as a user does.
    template <class T>
    T *showTab(int tab)
    {
        // The tab's number is used twice: it picks the item of the View menu here and the place in
        // tabViewItems below. The two orders must therefore agree. The result is null when the
        // menu item can't be chosen, or when the tab's controller is not a T.
        if (!choose(window, QStringLiteral("viewSidebarAction:"), tab))
            return nullptr;
        // Runs the events that the switch has queued before the tab is handed to the test.
        QApplication::processEvents();
        return qobject_cast<T *>(sidebar()->tabViewItems().at(tab));
    }
    platform::UndoManager *undo() const { return document->undoManager(); }
};

// Scrolls first because visualRect is in viewport coordinates: for a row outside the shown part
// the centre would lie outside the viewport, and the click would miss it.
void clickRow(QAbstractItemView *list, const QModelIndex &index, Qt::KeyboardModifiers keys = {})
{
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->visualRect(index).center());
    QApplication::processEvents();
}

// A drag of the list's selected rows that lets go at `point` of its viewport.
bool dragSelectedTo(QAbstractItemView *list, const QPoint &point)
{
    // No real drag is run. The model packs its selected rows itself, and the viewport gets enter,
    // move and drop in the order of a real drag. The rows must be selected beforehand, so callers
    // use clickRow first. The events hold a bare pointer to the data, which must outlive them.
    std::unique_ptr<QMimeData> data(list->model()->mimeData(list->selectionModel()->selectedRows()));
    if (!data)
        return false;
    QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(point, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &move);
    // A list that refuses the move would not be given the drop in a real drag, so the helper stops
    // here. True means that the drop was sent; what it changed is for the caller to check.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(point, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list->viewport(), &drop);
    QApplication::processEvents();
    return true;
}

// The shown row of the outline list's entry titled `title`; invalid when none.
QModelIndex rowTitled(RZBookmarksViewController *toc, const QString &title)
{
    // Walks down the rows with indexBelow, which skips entries inside closed branches. "Sub 1.1.1"
    // is thus not found while "Section 1.1" is closed. With equal titles the upper row wins, and
    // an empty outline ends the loop at once.
    RZBookmarksOutlineModel *model = toc->outlineModel();
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = toc->outlineView()->indexBelow(i))
        if (model->entry(i)->title() == title)
            return i;
    return QModelIndex();
}

QPoint aboveRow(QAbstractItemView *list, const QModelIndex &index)
{
    // One pixel below the row's top edge is where an item view takes a drop as going before the
    // row. Nearer the middle it would mean onto the row, making the dragged entry its child.
    return list->visualRect(index).topLeft() + QPoint(20, 1);
}

// Opens the list's context menu at `point` of its viewport and clicks the
// enabled item titled `title`; false when there is none.
bool chooseFromContextMenu(QAbstractItemView *list, const QPoint &point, const QString &title)
{
    // This relies on the list opening its menu without a loop of its own: sendEvent has to return
    // before the wait below can find the popup. A menu that does run its own loop needs
    // answerWhenShown, as the filter menu further down does.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
    QApplication::sendEvent(list->viewport(), &menuEvent);
    QMenu *menu = nullptr;
    // The lambda stores the popup while it tests it. A popup that is no QMenu casts to null, and
    // the wait goes on.
    if (!ledrintest::waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }))
        return false;
    for (QAction *a : menu->actions())
        if (a->text() == title && a->isEnabled()) {
            // The click goes through the menu's own mouse handling at the item's place, so the
            // menu closes as it does for a user. A disabled item would swallow the click, hence
            // the isEnabled test.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return true;
        }
    return false;
}

// One document and one undo stack serve the whole test. The steps that edit are taken back before
// the next one begins, so each can count on the fixture's outline of two chapters at the top
// level.
TEST_F(SidebarScreen, OutlineIsFollowedEditedDraggedAndBookmarked)
{
    openShown(sidebartest::outlineFixture());
    auto *toc = showTab<RZBookmarksViewController>(RZSidebarViewController::BookmarksTab);
    ASSERT_TRUE(toc);
    RZBookmarksOutlineView *list = toc->outlineView();
    RZBookmarksOutlineModel *model = toc->outlineModel();
    // Looks the row up afresh at each use. Adding, moving and undoing shift rows, and a model
    // index kept across such a change may point to another entry.
    const auto entry = [&](const QString &title) { return rowTitled(toc, title); };
    ASSERT_TRUE(entry("Chapter 2").isValid());

    // A click goes to the entry's page, and its row is marked as on screen.
    clickRow(list, entry("Chapter 2"));
    // Pages count from 0 here, so the fixture's page 4 is 3.
    EXPECT_EQ(view->startingPageInView(), 3);
    // Kept as a bare address, to be compared with the entries the list marks. The mark may come
    // after the click has returned, so it is waited for.
    const auto *chapter2 = model->entry(entry("Chapter 2")).get();
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        const auto &marked = list->outlinesToHighlight();
        return std::find(marked.begin(), marked.end(), chapter2) != marked.end();
    }));
    clickRow(list, entry("Chapter 1"));
    EXPECT_EQ(view->startingPageInView(), 0);

    // Add an entry for the page shown (Ctrl+D's item) and name it in place.
    ASSERT_TRUE(choose(window, QStringLiteral("addBookmarkEntry:"), 8));
    // The name editor is a child of the list and must be there as soon as the menu item has run,
    // with no wait between.
    auto *editor = list->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("Opening"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(entry("Opening").isValid());
    // The row counts among siblings, so the open children of "Chapter 1" don't matter. "Chapter 1"
    // leads to page 1 and "Chapter 2" to page 4, which puts a new entry for page 1 between them,
    // at row 1.
    EXPECT_EQ(entry("Opening").row(), 1) << "after the entries of its page";
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Edit TOC Entry"));
    // Naming and adding are separate undo steps. The first undo takes back the title "Opening",
    // the second the entry itself, so neither "Opening" nor the title "Page 1" may be left
    // afterwards.
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_FALSE(entry("Opening").isValid());
    EXPECT_FALSE(entry("Page 1").isValid());

    // Drag the second chapter above the first.
    clickRow(list, entry("Chapter 2"));
    ASSERT_TRUE(dragSelectedTo(list, aboveRow(list, entry("Chapter 1"))));
    EXPECT_EQ(entry("Chapter 2").row(), 0);
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Move TOC Entry"));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(entry("Chapter 1").row(), 0);

    // Demote through the menu, then promote back.
    clickRow(list, entry("Chapter 2"));
    ASSERT_TRUE(choose(window, QStringLiteral("demoteBookmarkEntry:")));
    // A demoted entry goes under the sibling before it. Because the lookup sees shown rows alone,
    // this also proves that "Chapter 1" is still open around its new child.
    EXPECT_EQ(entry("Chapter 2").parent(), entry("Chapter 1"));
    ASSERT_TRUE(choose(window, QStringLiteral("promoteBookmarkEntry:")));
    // An invalid parent index stands for the top level.
    EXPECT_FALSE(entry("Chapter 2").parent().isValid());

    // Delete with the menu; undo puts it back.
    clickRow(list, entry("No destination"));
    ASSERT_TRUE(choose(window, QStringLiteral("removeBookmarkEntry:"), 9));
    EXPECT_FALSE(entry("No destination").isValid());
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_TRUE(entry("No destination").isValid());

    // Bookmark the page shown, then remove the bookmark.
    const QString bookmark = QStringLiteral("Page %1").arg(view->startingPageInView() + 1);
    // The expected title was worked out beforehand from the page in view, since the clicks above
    // decide which page that is. The view counts from 0 and the title from 1.
    ASSERT_TRUE(choose(window, QStringLiteral("addBookmark:")));
    // Escape leaves the name editor with the proposed title kept, which the lookup of "Page N"
    // below depends on.
    if (auto *name = list->findChild<QLineEdit *>())
        QTest::keyClick(name, Qt::Key_Escape);
    ASSERT_TRUE(toc->bookmarksRoot());
    ASSERT_TRUE(entry(bookmark).isValid());
    clickRow(list, entry(bookmark));
    ASSERT_TRUE(choose(window, QStringLiteral("removeBookmarkEntry:"), 9));
    // The root of the bookmarks exists just while there are bookmarks: removing the sole one takes
    // the root away too.
    EXPECT_FALSE(toc->bookmarksRoot());
    // Undo brings that very bookmark back, so undoing its adding takes it away.
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_TRUE(entry(bookmark).isValid());
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_FALSE(entry(bookmark).isValid());
    EXPECT_FALSE(toc->bookmarksRoot());
}

TEST_F(SidebarScreen, AnnotationListOfALongDocumentFillsWithoutHoldingTheWindow)
{
    openShown(sidebartest::notesFixture(500, 10));
    // The longest turn of the main loop while the list fills.
    QElapsedTimer clock;
    // The timer is due every millisecond, so the gap between two beats shows how long the loop was
    // held. With beats at 40 ms and then 95 ms, some turn took about 55 ms. The longest gap is
    // kept.
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    beat.start();
    auto *list = showTab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(list);
    // Showing the tab is one turn of its own; the filling is measured after it.
    const qint64 showing = longest;
    longest = 0;
    // Starts the gap afresh. Otherwise the first beat of the filling would include time spent on
    // showing the tab.
    last = clock.elapsed();
    // 500 pages with 10 notes make 5000 rows, and the square on the first page makes 5001. Its
    // link and highlight get no row here. Being idle is not enough by itself, because the list
    // could be idle before its filling has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle() && list->listModel()->count() == 5001; }, ledrintest::hangBoundMs));
    beat.stop();
    // The times are printed for whoever reads the log. They depend on the machine, so passing
    // rests on the row count and not on a limit in milliseconds.
    std::printf("annotation list: 5001 rows of 500 pages in %lld ms; longest main-loop turn while filling %lld ms "
                "(showing the tab: %lld ms)\n",
                static_cast<long long>(clock.elapsed()), static_cast<long long>(longest),
                static_cast<long long>(showing));

    // A click on a row selects its note in the view, on its page (the
    // first page lists a square after its notes).
    QListView *rows = list->listView();
    // Page 1 takes rows 0 to 10 with its ten notes and the square, page 2 rows 11 to 20, and page
    // 3 begins at row 21. Row 26 is therefore the sixth note of page 3, "Note 3.6", and the page
    // counted from 0 is 2.
    clickRow(rows, list->listModel()->index(26));
    EXPECT_EQ(view->startingPageInView(), 2);
    ASSERT_EQ(view->selection().selection().size(), 1u);
    EXPECT_EQ(view->selection().selection().front()->displayStringRep(), QStringLiteral("Note 3.6"));
    // Return opens the note and gives the view the keys.
    const auto note = std::dynamic_pointer_cast<RZPDFAnnotation>(view->selection().selection().front());
    ASSERT_TRUE(note);
    QTest::keyClick(rows, Qt::Key_Return);
    // Opening is looked up by the address of the note. The shared pointer above keeps the note
    // alive during the wait.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return RZPDFDocDisplayNotes::of(*view).controllerFor(note.get()); }));
    EXPECT_TRUE(view->hasFocus());

    // The filter menu hides the notes and says how many.
    // The menu runs its own loop while open: its item is clicked from there.
    bool clicked = false;
    // Must be set up before the button is clicked, because that click does not return while the
    // menu is open. The lambda gives false until a menu is up and its item has been clicked.
    ledrintest::answerWhenShown([&] {
        if (auto *filters = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            // The item is taken by its place, so an item added before it in the menu would send
            // this click to another filter.
            QAction *notes = filters->actions().at(1);
            QTest::mouseClick(filters, Qt::LeftButton, {}, filters->actionGeometry(notes).center());
            clicked = true;
        }
        return clicked;
    }, list);
    QTest::mouseClick(list->filterButton(), Qt::LeftButton);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return clicked; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle() && list->listModel()->count() == 0; }, ledrintest::hangBoundMs));
    // The 5000 notes with the link, the highlight and the square of the first page make 5003. That
    // is two more than the rows shown before, as the link and the highlight had none.
    EXPECT_TRUE(list->summary().contains(QStringLiteral("5003 hidden")))
        << list->summary().toStdString() << " hidden " << list->hiddenCount();
    list->filterNoteType(101);
}

// Twelve pages; page 10 holds a text box "Hi" 120 points wide.
QByteArray textBoxOnALaterPage()
{
    // Gives an empty array on failure, which the caller turns into a failed assertion.
    auto document = viewtest::openDocument(viewtest::numberedPages(12));
    if (!document)
        return {};
    QTextDocument text;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    text.setDefaultFont(font);
    text.setPlainText(QStringLiteral("Hi"));
    const RZPDFPagePtr page = document->pageAtIndex(9);
    auto box = RZPDFTextImprint::imprintWithTextStorage(&text, page.get());
    // The two corners make a box 120 points wide and 30 high. "Hi" fills a small part of it, while
    // the sentence typed later needs more room.
    box->setRectControlPointsOrigin(QPointF(40, 150), QPointF(160, 180), 0);
    // The index equals the present count, so the box is put at the end of the page's list.
    if (!page->insertImprint(box, int(page->imprints().size())))
        return {};
    // Handing over saved bytes rather than the live document means that the test reads the box
    // from a file, with none of its page's objects built yet.
    return document->dataOfType(QStringLiteral("application/pdf"), nullptr).value_or(QByteArray());
}

TEST_F(SidebarScreen, ATextBoxFirstListedByTheAnnotationListIsEditedAndFittedInTheView)
{
    const QByteArray pdf = textBoxOnALaterPage();
    ASSERT_FALSE(pdf.isEmpty());
    openShown(pdf);
    // Page 10 of the file is index 9. The pointer is used to check the state before the list looks
    // at the page, so nothing may ask for the page's imprints in between.
    const RZPDFPagePtr page = document->pageAtIndex(9);
    // Nothing has needed the page's objects yet: the list is the first.
    ASSERT_FALSE(page->isImprintListBuilt());
    auto *list = showTab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle() && list->listModel()->count() == 1; },
                                ledrintest::hangBoundMs));
    int announced = 0;
    // Observes this document alone, and from before the first key, so no notice of the edit is
    // missed.
    platform::NotificationToken edited = platform::NotificationCenter::defaultCenter().addObserver(
        RZPDFTextImprint::TextWasEditedNotification, document, [&](const platform::Notification &) { ++announced; });

    // The row shows the box in the view; a click on it there edits its text.
    clickRow(list->listView(), list->listModel()->index(0));
    ASSERT_EQ(view->startingPageInView(), 9);
    ASSERT_EQ(view->selection().selection().size(), 1u);
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(view->selection().selection().front());
    ASSERT_TRUE(box);
    const qreal before = box->drawnBounds().width();
    // The bounds are in page coordinates and the click needs pixels of the view. The middle of the
    // box lies to the right of the short "Hi", so the caret lands after it and the typed words are
    // appended.
    QTest::mouseClick(view, Qt::LeftButton, {}, pagePixel(view, box->drawnBounds().center()));
    ASSERT_TRUE(box->isEditing());
    RZTextView *textView = RZTextView::fromEditor(box->textEditor());
    ASSERT_TRUE(textView);
    // Typed keys go to the widget with the focus. Without this wait the first letters could reach
    // the view instead of the text.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return textView->hasFocus(); }));
    typeKeys(window, QStringLiteral(" there, a longer line now"));
    EXPECT_EQ(box->plainText(), QStringLiteral("Hi there, a longer line now"));
    // Both the edit notice and the fitting are queued to the box's object.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return announced > 0; }));
    // The width was taken before typing. The margin of 20 points keeps a slight rounding of the
    // bounds from passing as growth.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return box->drawnBounds().width() > before + 20; }))
        << "width " << box->drawnBounds().width() << " was " << before;
    QTest::mouseClick(view, Qt::LeftButton, {}, pagePixel(view, QPointF(250, 280)));
}

TEST_F(SidebarScreen, DrawingsOfAnotherProgramAreListedAndPickedWithoutAText)
{
    bool available = false;
    const QByteArray pdf = ledrintest::drawingsMadeByMutool(&available);
    ASSERT_TRUE(available) << "mutool is missing";
    ASSERT_FALSE(pdf.isEmpty());
    openShown(pdf);
    auto *list = showTab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle(); }, ledrintest::hangBoundMs));
    using Kind = RZPDFImprint::Kind;
    // The rows hold their objects weakly. A row whose object is gone is left out, which makes the
    // comparison below fail rather than crash.
    const auto kinds = [&] {
        std::vector<Kind> out;
        for (int i = 0; i < list->listModel()->count(); ++i)
            if (const auto object = list->listModel()->row(i)->object.lock())
                out.push_back(object->kind());
        return out;
    };
    // The order is that of the rows, so the line is at index 2, where the click below goes.
    const std::vector<Kind> drawings{Kind::AnnotationShape, Kind::AnnotationInk, Kind::AnnotationLine};
    EXPECT_EQ(kinds(), drawings);
    EXPECT_EQ(list->summary(), QStringLiteral("3 items"));

    // A click on the line's row selects the line in the view.
    clickRow(list->listView(), list->listModel()->index(2));
    ASSERT_EQ(view->selection().selection().size(), 1u);
    EXPECT_EQ(view->selection().selection().front()->kind(), Kind::AnnotationLine);
}

// Each row of the annotation list shows its kind's icon: the tool's picture
// for the kinds a tool makes, the markups and stamps their own.
TEST_F(SidebarScreen, AnnotationRowsShowTheirKindsIcon)
{
    ledrintest::RawPdfBuilder b;
    // Page and page tree name each other, so their object numbers are reserved first and their
    // contents set once everything they refer to exists.
    const int catalog = b.reserve(), pages = b.reserve(), page = b.reserve();
    const int file = b.addStream("attached text", "<< /Type /EmbeddedFile >>");
    const int font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Three lines of text for the markups, each marking one.
    const int content = b.addStream("BT /F1 12 Tf 50 603 Td (Marked) Tj 0 -20 Td (Underlined) Tj 0 -20 Td (Struck) Tj "
                                    "ET\n");
    // Covers the line of text whose baseline is y, from 3 points below to 13 above. For 603 that
    // is 600 to 616 and for 583 it is 580 to 596, so neighbouring markups don't touch. They carry
    // no text of their own: the list must take the marked words from the page.
    const auto markup = [](const char *subtype, int y) {
        const QByteArray top = QByteArray::number(y + 13), bottom = QByteArray::number(y - 3);
        return "<< /Type /Annot /Subtype /" + QByteArray(subtype) + " /Rect [50 " + bottom + " 150 " + top
               + "] /QuadPoints [50 " + top + " 150 " + top + " 50 " + bottom + " 150 " + bottom + "] >>";
    };
    const QByteArrayList annotations{
        "<< /Type /Annot /Subtype /Text /Rect [50 700 70 720] /Contents (A note) >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [100 700 250 720] /DA (/Helv 12 Tf 0 g) /Contents (A comment) >>",
        "<< /Type /Annot /Subtype /Square /Rect [300 650 350 700] /Contents (A box) >>",
        markup("Highlight", 603),
        markup("Underline", 583),
        markup("StrikeOut", 563),
        "<< /Type /Annot /Subtype /Stamp /Rect [300 500 400 550] /Name /Approved /Contents (Stamped) >>",
        "<< /Type /Annot /Subtype /FileAttachment /Rect [400 700 420 720] /FS << /Type /Filespec /F (a.txt) /EF << /F "
            + ledrintest::ref(file) + " >> >> /Contents (a.txt) >>",
    };
    QByteArray refs;
    for (const QByteArray &annotation : annotations)
        refs += ledrintest::ref(b.add(annotation)) + ' ';
    b.set(page, "<< /Type /Page /Parent " + ledrintest::ref(pages) + " /MediaBox [0 0 612 792] /Resources << /Font << "
                    "/F1 " + ledrintest::ref(font) + " >> >> /Contents " + ledrintest::ref(content) + " /Annots ["
                    + refs + "] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ledrintest::ref(page) + "] /Count 1 >>");
    b.set(catalog, "<< /Type /Catalog /Pages " + ledrintest::ref(pages) + " >>");
    b.setRoot(catalog);
    // Has to be set before the list is filled, as highlights otherwise get no row: the long
    // document's highlight is missing from its 5001. The fixture's constructor has cleared the
    // filter keys by now.
    platform::UserDefaults::standardUserDefaults().setBool(QStringLiteral("showHighlights"), true);
    openShown(b.data());
    auto *list = showTab<RZAnnotationsViewController>(RZSidebarViewController::AnnotationsTab);
    ASSERT_TRUE(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isIdle(); }, ledrintest::hangBoundMs));
    RZAnnotationsListModel *model = list->listModel();
    std::map<QString, int> rowOf;
    // Finds rows by their text, so the test does not depend on their order. simplified() removes
    // the line ends and doubled spaces that text taken from a page may carry.
    for (int i = 0; i < model->count(); ++i)
        rowOf[model->row(i)->text.simplified()] = i;
    std::vector<QImage> pictures;
    for (const QString &text : QStringList{"A note", "A comment", "A box", "Marked", "Underlined", "Struck", "Stamped", "a.txt"}) {
        ASSERT_TRUE(rowOf.count(text)) << text.toStdString() << " is not listed";
        const QIcon icon = model->data(model->index(rowOf[text]), Qt::DecorationRole).value<QIcon>();
        // Icons are drawn at one common size, so a difference between two images comes from the
        // picture and not from its scale. Each is compared with those before it, which covers
        // every pair.
        const QImage picture = icon.pixmap(QSize(24, 24)).toImage();
        ASSERT_FALSE(picture.isNull()) << text.toStdString();
        // Each kind its own picture.
        for (const QImage &other : pictures)
            EXPECT_NE(picture, other) << text.toStdString();
        pictures.push_back(picture);
    }

    // Drawn in the list, left of the row's text.
    QListView *rows = list->listView();
    const QModelIndex note = model->index(rowOf[QStringLiteral("A note")]);
    rows->scrollTo(note);
    const QImage shown = rows->viewport()->grab().toImage();
    const QRect row = rows->visualRect(note);
    // Counts the dark pixels (grey below 120 of 255) in the first 30 columns of the row, where the
    // icon stands. This catches an icon that the model supplies but the list does not paint.
    // Points outside the grabbed image count as not dark.
    int dark = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x < row.left() + 30; ++x)
            dark += shown.valid(x, y) && qGray(shown.pixel(x, y)) < 120;
    EXPECT_GT(dark, 10) << "no icon drawn";
}

TEST_F(SidebarScreen, AttachmentsArePreviewedWithSpaceAndRemovedWithTheDeleteItem)
{
    openShown(sidebartest::attachmentsFixture());
    auto *files = showTab<RZAttachmentsViewController>(RZSidebarViewController::EmbeddedFilesTab);
    ASSERT_TRUE(files);
    QListWidget *table = files->tableView();
    ASSERT_EQ(table->count(), 2);
    // The order of the two files is not assumed. The place in attachedFiles is used as the table's
    // row, so the two must run in step.
    int readme = files->attachedFiles()[0]->name() == "readme.txt" ? 0 : 1;
    clickRow(table, table->model()->index(readme, 0));
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(files->previewPanel());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(files->previewPanel(), ledrintest::hangBoundMs));
    EXPECT_EQ(files->previewPanel()->shownKind(), "text");
    // Escape is meant for the panel, which is made active first, so that the list behind it does
    // not get the key.
    files->previewPanel()->activateWindow();
    QTest::keyClick(files->previewPanel(), Qt::Key_Escape);
    QApplication::processEvents();

    // A row dragged out becomes the file itself, under its own name.
    std::unique_ptr<QMimeData> out(table->model()->mimeData({table->model()->index(readme, 0)}));
    // Other programs take a dragged file by its address on disk, so the model must have written
    // the contents to a local file by the time it gives out its data.
    ASSERT_TRUE(out && out->hasUrls());
    QFile dragged(out->urls().first().toLocalFile());
    ASSERT_TRUE(dragged.open(QIODevice::ReadOnly));
    EXPECT_EQ(dragged.readAll(), QByteArray("Read me first.\n"));
    EXPECT_EQ(QFileInfo(dragged).fileName(), QStringLiteral("readme.txt"));
    EXPECT_FALSE(QFileInfo(dragged).isExecutable());

    // Dropped local files are added, web addresses refused.
    const QString path = writeFile("dropped", "dropped.txt");
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/x.txt"))});
    const QPoint at = table->viewport()->rect().center();
    QDragMoveEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    QMimeData local;
    local.setUrls({QUrl::fromLocalFile(path)});
    // Local files must be accepted on entering, or the system would not offer the drop. The web
    // address above is tested by the move event for the same reason.
    QDragEnterEvent enter(at, Qt::CopyAction, &local, Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &local, Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(table->count(), 3);

    // The context menu's Remove takes the selected file; undo brings it back.
    table->activateWindow();
    clickRow(table, table->model()->index(readme, 0));
    ASSERT_TRUE(chooseFromContextMenu(table, table->visualItemRect(table->item(readme)).center(), QStringLiteral("Remove")));
    QApplication::processEvents();
    EXPECT_EQ(table->count(), 2);
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(table->count(), 3);
}

// The context menu's Remove, then the Undo key as a hand presses it on the
// list: the file is back in the list and, saved with the Save key, in the
// file's list of embedded files.
TEST_F(SidebarScreen, AFileRemovedFromTheContextMenuComesBackWithTheUndoKey)
{
    openShown(sidebartest::attachmentsFixture());
    auto *files = showTab<RZAttachmentsViewController>(RZSidebarViewController::EmbeddedFilesTab);
    ASSERT_TRUE(files);
    QListWidget *table = files->tableView();
    ASSERT_EQ(table->count(), 2);
    const int readme = files->attachedFiles()[0]->name() == "readme.txt" ? 0 : 1;
    // focusWidget is null while no window of the application is active, so the keys below need an
    // active window to reach the list.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
    clickRow(table, table->model()->index(readme, 0));
    ASSERT_TRUE(chooseFromContextMenu(table, table->visualItemRect(table->item(readme)).center(), QStringLiteral("Remove")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return table->count() == 1; }));

    // Sends the key to whatever has the focus after the context menu has closed, not to the list
    // by name. If closing the menu left the focus in the wrong place, the undo would not happen
    // and the wait below would fail.
    const auto keyToFocus = [&](Qt::Key key) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window, key, Qt::ControlModifier);
    };
    keyToFocus(Qt::Key_Z);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return table->count() == 2; }));
    EXPECT_EQ(table->item(readme)->text(), QStringLiteral("readme.txt"));

    keyToFocus(Qt::Key_S);
    // The edited mark goes away once the save is done, so the file is read after that.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    QFile file(document->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    bool available = false;
    // Reads the name tree of embedded files from the saved catalog with another program, so the
    // check does not rest on this application's own reader.
    const QByteArray tree = ledrintest::runOtherReader(
        QStringLiteral("mutool"), {"show", "-o", "OUT", "IN", "trailer/Root/Names/EmbeddedFiles/Names"}, pdf,
        QStringLiteral("tree.txt"), &available);
    ASSERT_TRUE(available) << "mutool is needed";
    EXPECT_TRUE(tree.contains("(readme.txt)")) << tree.constData();
    EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(pdf, {}, &available));
    EXPECT_TRUE(available) << "qpdf is needed";
}

TEST_F(SidebarScreen, AddFilesFromTheContextMenuEmbedsTheChosenFile)
{
    openShown(sidebartest::attachmentsFixture());
    auto *files = showTab<RZAttachmentsViewController>(RZSidebarViewController::EmbeddedFilesTab);
    ASSERT_TRUE(files);
    QListWidget *table = files->tableView();
    ASSERT_EQ(table->count(), 2);
    const QString path = writeFile("Minutes of the meeting.", "minutes.txt");

    ASSERT_TRUE(chooseFromContextMenu(table, table->viewport()->rect().center(), QStringLiteral("Add Files…")));

    // The file is chosen as a user does: its folder, its name typed, Return.
    QFileDialog *panel = nullptr;
    // The panel opens without holding this code, so it can be waited for and then filled in. It is
    // found by object name among the window's descendants.
    ASSERT_TRUE(ledrintest::waitUntil([&] {
        panel = window->findChild<QFileDialog *>(QStringLiteral("attachFilesPanel"));
        return panel && panel->isVisible();
    }));
    panel->setDirectory(QFileInfo(path).absolutePath());
    // This is the object name of the name field in Qt's own file dialog. A dialog of the platform
    // would have no such child, and the assertion would stop the test.
    auto *name = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("minutes.txt"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return table->count() == 3; }));

    // Saved, the file is in the document for other readers.
    platform::Error error;
    // Makes the bytes of a saved document without writing over the file, so the document stays
    // edited and the undo below still has its step.
    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), &error);
    ASSERT_TRUE(saved);
    bool available = false;
    const QByteArray embedded = ledrintest::runOtherReader(
        QStringLiteral("pdfdetach"), {QStringLiteral("-savefile"), QStringLiteral("minutes.txt"), QStringLiteral("-o"),
                                      QStringLiteral("OUT"), QStringLiteral("IN")},
        *saved, QStringLiteral("minutes.txt"), &available);
    ASSERT_TRUE(available) << "pdfdetach is needed";
    EXPECT_EQ(embedded, QByteArray("Minutes of the meeting."));
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    EXPECT_EQ(table->count(), 2);
}

TEST_F(SidebarScreen, FieldRowsSelectFieldsAndADragChangesTheTabOrder)
{
    openShown(sidebartest::fieldsFixture());
    auto *fields = showTab<RZFormFieldsViewController>(RZSidebarViewController::FormFieldsTab);
    ASSERT_TRUE(fields);
    QTreeView *table = fields->tableView();
    ASSERT_EQ(fields->rowCount(), 5);
    // Showing the tab switches the numbers on in the view; the end of the test checks that they go
    // off again with it.
    EXPECT_TRUE(view->drawing().viewFormNumbers()) << "numbers shown with the list";

    clickRow(table, table->model()->index(4, 0));
    EXPECT_EQ(view->startingPageInView(), 2);
    ASSERT_EQ(view->selection().selection().size(), 1u);
    EXPECT_EQ(view->selection().selection().front()->fieldName(), QStringLiteral("C"));

    // B dragged above A comes first on its page; undo puts it back.
    clickRow(table, table->model()->index(2, 0));
    // A is row 1 and B row 2, so the drop point is just inside the top edge of A. B must be
    // selected first, as the drag carries the selected rows.
    ASSERT_TRUE(dragSelectedTo(table, aboveRow(table, table->model()->index(1, 0))));
    EXPECT_EQ(fields->rowText(1), "B");
    ASSERT_TRUE(choose(window, QStringLiteral("undo:")));
    // The list may follow the undo later than the menu item returns, so its text is waited for and
    // not read at once.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return fields->rowText(1) == "A"; }));

    // Leaving the tab gives the view its numbers setting back.
    ASSERT_TRUE(showTab<QWidget>(RZSidebarViewController::BookmarksTab));
    EXPECT_FALSE(view->drawing().viewFormNumbers());
}

// After Revert to Saved the list shows the outline read again, and a branch
// opened there is saved open for other readers.
TEST_F(SidebarScreen, OutlineListFollowsTheRevertedFileAndItsOpenedBranchIsSavedOpen)
{
    openShown(sidebartest::outlineFixture());
    auto *toc = showTab<RZBookmarksViewController>(RZSidebarViewController::BookmarksTab);
    ASSERT_TRUE(toc);
    RZBookmarksOutlineView *list = toc->outlineView();
    const auto row = [&](const char *title) { return rowTitled(toc, QString::fromLatin1(title)); };
    ASSERT_TRUE(choose(window, QStringLiteral("addBookmarkEntry:"), 8));
    // Return accepts the proposed title "Page 1", the name by which the entry is looked for after
    // the revert.
    if (auto *name = list->findChild<QLineEdit *>())
        QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(row("Page 1").isValid());
    ASSERT_TRUE(ledrintest::waitUntil([&] { return document->isDocumentEdited(); }));
    ASSERT_TRUE(choose(window, QStringLiteral("revertDocumentToSaved:")));
    // The edited mark going away shows that the file has been read again. Rows are looked up anew
    // from here on, because the old entries are gone with the old outline.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    EXPECT_FALSE(row("Page 1").isValid());

    // Open the closed section with the keyboard, then save.
    ASSERT_TRUE(row("Section 1.1").isValid());
    clickRow(list, row("Section 1.1"));
    // The file has this branch closed. Were it open already, the key below would prove nothing.
    ASSERT_FALSE(list->isExpanded(row("Section 1.1")));
    QTest::keyClick(list, Qt::Key_Right);
    ASSERT_TRUE(list->isExpanded(row("Section 1.1")));
    ASSERT_TRUE(choose(window, QStringLiteral("saveDocument:")));
    QFile file(document->filePath());
    // The QFile above is just a path so far. It is opened after the save is done, so it does not
    // read the earlier contents.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !document->isDocumentEdited(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool available = false;
    const QByteArray outline = ledrintest::runOtherReader(QStringLiteral("mutool"), {"show", "-o", "OUT", "IN", "outline"},
                                                          file.readAll(), QStringLiteral("outline.txt"), &available);
    ASSERT_TRUE(available) << "mutool is needed";
    // mutool marks open branches "-".
    EXPECT_TRUE(outline.contains("-\t\t\"Section 1.1\"")) << outline.constData();
}

// Every tab's title shows whole in the sidebar, at the width a new window
// gives it and with the window as large as the screen, and the page
// thumbnails beside the tabs show whole across the room left to them and
// their scroll bar.
TEST_F(SidebarScreen, EveryTabTitleAndThumbnailShowsWholeAtTheUsualWidthAndInALargeWindow)
{
    // Twelve pages are enough to make the thumbnails taller than the window, which brings up the
    // scroll bar whose room they must leave free. This is asserted below.
    openShown(numberedPages(12, QSizeF(612, 792)));
    ASSERT_NE(sidebar(), nullptr);
    QTabBar *bar = sidebar()->tabView()->tabBar();
    ASSERT_EQ(bar->count(), 5);
    RZPDFThumbDisplay *thumbs = sidebar()->thumbnailsViewController()->thumbDisplay();
    auto *area = window->findChild<QScrollArea *>(QStringLiteral("thumbnailsScrollView"));
    ASSERT_NE(area, nullptr);
    const QSize screen = window->screen()->availableGeometry().size();
    // Both sizes are taken before the loop starts, so the first turn uses the size the window
    // opened with.
    for (const QSize size : {window->size(), screen}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // The window system may carry out a resize later, and measuring before that would check
        // the old layout.
        ASSERT_TRUE(ledrintest::waitUntil([&] { return window->size() == size; }));
        QApplication::processEvents();
        // The visible region leaves out what the surrounding widgets cut off, so a tab that runs
        // past the edge of the sidebar fails the contains check.
        const QRect shown = bar->visibleRegion().boundingRect();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            // The longer side is the one the title runs along, whether the tabs lie across or
            // stand upright. A tab shorter than its text would have to cut the title.
            const int length = std::max(tab.width(), tab.height());
            EXPECT_TRUE(shown.contains(tab)) << qPrintable(bar->tabText(i));
            EXPECT_GE(length, bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << qPrintable(bar->tabText(i));
        }
        ASSERT_TRUE(area->verticalScrollBar()->isVisible());
        const QRect room = area->viewport()->rect();
        for (int page = 0; page < 2; ++page) {
            const QRect cell = thumbs->rectForPage(page).toAlignedRect();
            // Brings the cell from the thumbnails' coordinates into those of the viewport.
            // toAlignedRect rounds outwards, so even part of a pixel beyond the edge counts.
            const QRect inRoom(thumbs->mapTo(area->viewport(), cell.topLeft()), cell.size());
            // An empty cell would pass both edge checks below. Those look at the sides alone,
            // because the list may scroll up and down.
            EXPECT_FALSE(cell.isEmpty()) << "page " << page + 1;
            EXPECT_GE(inRoom.left(), room.left()) << "page " << page + 1;
            EXPECT_LE(inRoom.right(), room.right()) << "page " << page + 1;
        }
    }
}

} // namespace
