// A user selects, reorders, copies, deletes, rotates and inserts pages in the
// thumbnails sidebar of real document windows, drags pages to another window
// and to a folder, and resizes the sidebar.
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "app/RZPDFDocumentWindowController.h"
#include "kwpdf/KWPDFAnnotationWidget.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFOutline.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/scripting/RZPDFDocumentScripting.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFImprint.h"
#include "platform/Document.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "sidebars/RZDocumentSplitViewController.h"
#include "sidebars/RZSidebarViewController.h"
#include "sidebars/thumbnails/RZDocumentOrganizer.h"
#include "sidebars/thumbnails/RZPDFThumbDisplay.h"
#include "sidebars/thumbnails/RZPDFThumbDisplayDragging.h"
#include "sidebars/thumbnails/RZThumbnailsViewController.h"
#include "support/FormPages.h"
#include "support/OtherReaders.h"
#include "support/PdfFixtureBuilder.h"
#include "support/RawPdfBuilder.h"
#include "support/TestSupport.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFViewGeometry.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// `count` Letter pages reading "Page n", an outline entry "Chapter 3" at
// page 3 and "Chapter 4" at page 4, and a square annotation on page 3 (in a
// shorter book, each on its last page).
QByteArray bookPages(int count)
{
    // The text of each page is its number from 1, while the tests address pages by index from 0.
    // After a reorder, the text still tells which page went where.
    std::vector<QByteArray> contents;
    for (int i = 0; i < count; ++i)
        contents.push_back("BT /F1 36 Tf 72 400 Td (Page " + QByteArray::number(i + 1) + ") Tj ET\n");
    std::vector<int> pages;
    int catalog = 0;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(count, &pages, &catalog, contents);
    // Indexes past the end fall back to the last page: in a book of 2, pageAt(2) and pageAt(3)
    // both give page index 1.
    const auto pageAt = [&](int index) { return pages[size_t(std::min(index, count - 1))]; };
    const int annot = b.add("<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] /C [1 0 0] /F 4 >>");
    b.appendEntries(pageAt(2), "/Annots [" + QByteArray::number(annot) + " 0 R]");
    // The three outline objects refer to each other, so their numbers are reserved before any of
    // their contents is written.
    const int outlines = b.reserve();
    const int first = b.reserve();
    const int second = b.reserve();
    b.set(first, "<< /Title (Chapter 3) /Parent " + QByteArray::number(outlines) + " 0 R /Next "
                     + QByteArray::number(second) + " 0 R /Dest [" + QByteArray::number(pageAt(2)) + " 0 R /Fit] >>");
    b.set(second, "<< /Title (Chapter 4) /Parent " + QByteArray::number(outlines) + " 0 R /Prev "
                      + QByteArray::number(first) + " 0 R /Dest [" + QByteArray::number(pageAt(3)) + " 0 R /Fit] >>");
    b.set(outlines, "<< /Type /Outlines /First " + QByteArray::number(first) + " 0 R /Last "
                        + QByteArray::number(second) + " 0 R /Count 2 >>");
    b.appendEntries(catalog, "/Outlines " + QByteArray::number(outlines) + " 0 R");
    return b.data();
}

// The "Page n" number a page shows (its content text), 0 when none.
int pageNumberOf(const RZPDFPagePtr &page)
{
    // The number is what stands between "Page " and the next space: "Page 10" gives 10. A null
    // page, a page without a PDF page and one without the text all give 0, which is how an
    // inserted blank page appears in an order list.
    const QString text = page && page->pdfPage() ? page->pdfPage()->pageStringOnly() : QString();
    const int at = text.indexOf(QStringLiteral("Page "));
    return at < 0 ? 0 : text.mid(at + 5).section(QLatin1Char(' '), 0, 0).trimmed().toInt();
}

// Lists the pages in document order by the number in their text, so {1, 3, 2} means that the third
// page of the book now comes second.
std::vector<int> order(const RZPDFDocument *document)
{
    std::vector<int> out;
    for (const RZPDFPagePtr &page : document->pages())
        out.push_back(pageNumberOf(page));
    return out;
}

// When the tool is missing, available is set to false and the output is empty, so callers check
// available as well as the text. Standard error is appended to standard output, so that a tool's
// complaints can be searched too.
QString runTool(const QString &tool, const QStringList &arguments, bool *available)
{
    const QString program = ledrintest::requiredTool(tool);
    *available = !program.isEmpty();
    if (!*available)
        return {};
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(ledrintest::hangBoundMs);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// What a test needs of one open window. The pointers are borrowed, and they stay null when opening
// fails, which is why the tests check thumbs before they go on.
struct Window {
    RZPDFDocument *document = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFThumbDisplay *thumbs = nullptr;
};

// Opens real windows for the tests and replaces two things a test can't watch or steer itself: the
// beep and the run of a drag. It also holds the helpers that turn page indexes into mouse
// positions, which the tests use for their clicks and drags.
struct ThumbnailsScreen : windowtest::WithApplication {
    // Gets one entry for each beep, so its size is the count.
    std::vector<int> beeps;
    // Empty until the first file is written, then the directory of the latest one. It is passed on
    // for the next file, and tests save their results into it.
    QString folder;

    ThumbnailsScreen()
    {
        windowtest::resetPreferences();
        RZPDFThumbDisplay::setBeepHandler([this] { beeps.push_back(1); });
    }
    ~ThumbnailsScreen() override
    {
        // Both handlers are static and hold references into this fixture or a test's local
        // variables, so they must be taken out before those go away.
        RZPDFThumbDisplay::setBeepHandler({});
        RZPDFThumbDisplayDragging::setDragRunner({});
        // Marks the documents as unedited, so that they hold no unsaved changes when they are
        // closed after the test.
        for (platform::Document *d : controller.documents())
            d->updateChangeCount(platform::Document::ChangeCleared);
    }

    Window openBook(const QString &name, int count) { return openPdf(bookPages(count), name, count); }
    // Writes the file, opens it and returns once its window can take input. The count must be the
    // file's real number of pages, since the wait below looks for the last page's thumbnail.
    Window openPdf(const QByteArray &pdf, const QString &name, int count)
    {
        Window w;
        const QString path = windowtest::writeFile(pdf, name, folder);
        folder = QFileInfo(path).absolutePath();
        w.document = open(path);
        EXPECT_NE(w.document, nullptr);
        if (!w.document)
            return w;
        w.window = windowOf(w.document);
        // Shown first, then active: key presses and menu commands in the tests depend on which
        // window is active.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.window, ledrintest::hangBoundMs));
        w.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.window, ledrintest::hangBoundMs));
        w.view = placedView(w.document);
        w.thumbs = w.window->findChild<RZPDFThumbDisplay *>();
        EXPECT_NE(w.thumbs, nullptr);
        if (w.thumbs) {
            // A rectangle for the last page shows that the whole grid is laid out, so positions
            // can be asked for from here on.
            EXPECT_TRUE(ledrintest::waitUntil(
                [&] { return !w.thumbs->rectForPage(count - 1).isNull() && w.thumbs->isVisible(); }));
        }
        return w;
    }

    static QPoint centreOf(const Window &w, int page)
    {
        // Scrolling comes first, so that the point lies in the visible part of the sidebar when
        // the mouse event is sent there.
        w.thumbs->scrollPageToVisible(page);
        QApplication::processEvents();
        return w.thumbs->rectForPage(page).center().toPoint();
    }
    // A point in the gap after `page` on its line (or right of it at the line's end).
    static QPoint gapAfter(const Window &w, int page)
    {
        w.thumbs->scrollPageToVisible(page);
        const QRectF r = w.thumbs->rectForPage(page);
        // The gap between two thumbnails is 16 wide at any zoom, so 8 to the right of the page is
        // its middle.
        return QPoint(int(r.right() + 8), int(r.center().y()));
    }
    static void click(const Window &w, int page, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(w.thumbs, Qt::LeftButton, modifiers, centreOf(w, page));
        QTest::qWait(60); // beyond the echo interval of a click
    }
    static std::vector<int> selected(const Window &w) { return w.thumbs->pageSelection().selectedIndexes(); }

    // Delivers a running drag to `target` at `point` as the desktop would.
    static Qt::DropAction deliver(QDrag &drag, QWidget *target, QPoint point)
    {
        // Sends enter, move and drop in that order and returns the action the target settled on. A
        // target that refuses the enter gets no further events, and the result is IgnoreAction.
        QMimeData *mime = drag.mimeData();
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        // Copy and move are both on offer, so the action read here is the target's own choice.
        // Tests use it to tell a move within a document from a copy.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    // Presses on a selected page and moves the mouse until the drag starts.
    static void dragFrom(const Window &w, int page)
    {
        // The page must already be selected, because a press on an unselected one starts a
        // selection drag instead. The runner has to be set beforehand too, since it is called
        // while the move below is handled.
        const QPoint start = centreOf(w, page);
        QTest::mousePress(w.thumbs, Qt::LeftButton, {}, start);
        // Built by hand so that the event carries the held left button. The 30 pixels are well
        // past the distance at which a press becomes a drag.
        QMouseEvent move(QEvent::MouseMove, start + QPoint(0, 30), w.thumbs->mapToGlobal(start + QPoint(0, 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w.thumbs, &move);
        QTest::mouseRelease(w.thumbs, Qt::LeftButton, {}, start + QPoint(0, 30));
    }
    static QByteArray saved(RZPDFDocument *document, const QString &path)
    {
        // Writes the document's PDF data to the path and returns it. If the data can't be made,
        // the result is empty and no file is opened; a failed write is not reported here, but
        // shows when a tool then reads the path.
        platform::Error error;
        const std::optional<QByteArray> data = document->dataOfType(QStringLiteral("application/pdf"), &error);
        QFile file(path);
        if (data && file.open(QIODevice::WriteOnly))
            file.write(*data);
        return data.value_or(QByteArray());
    }
};

// Many objects added to a page at once (Redact All adds a box a hit) and a
// new content of the page leave every page's size as it was: the
// thumbnails are not laid out again, which reads every page's size. A page
// whose size changed is laid out anew.
TEST_F(ThumbnailsScreen, ObjectChangesKeepTheLayoutAndANewPageSizeRedoesIt)
{
    const Window w = openBook(QStringLiteral("Burst.pdf"), 3);
    ASSERT_TRUE(w.thumbs);
    const RZPDFPagePtr page = w.document->pageAtIndex(1);
    const QSizeF shown = w.thumbs->rectForPage(1).size();
    // Lets any layout still pending from the opening finish, so that the count taken next includes
    // it.
    QApplication::processEvents();
    const quint64 formats = RZDocumentOrganizer::fullFormatCount();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(page->insertImprint(
            RZPDFImprint::imprintWithImageRep(QImage(30, 20, QImage::Format_RGB32), page.get()), 0));
    // Reports new content for the page while its size is unchanged, so this call too must leave
    // the layout count alone.
    page->pageChanged();
    QApplication::processEvents();
    EXPECT_EQ(RZDocumentOrganizer::fullFormatCount(), formats);
    EXPECT_EQ(w.thumbs->rectForPage(1).size(), shown);

    ASSERT_TRUE(page->pdfPage()->setCropBox(QRectF(0, 0, 300, 200)));
    page->pageChanged();
    QApplication::processEvents();
    const QSizeF cropped = w.thumbs->rectForPage(1).size();
    // The crop takes the page from 792 to 200 points high, about a quarter at the same zoom, and
    // 300 by 200 gives the ratio 1.5 checked next.
    EXPECT_LT(cropped.height(), shown.height() / 2);
    EXPECT_NEAR(cropped.width() / cropped.height(), 1.5, 0.05);
}

TEST_F(ThumbnailsScreen, ClicksKeysAndTheDocumentViewChooseThePages)
{
    const Window w = openBook(QStringLiteral("Clicks.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    click(w, 2);
    EXPECT_EQ(selected(w), (std::vector<int>{2}));
    // The document view follows a click in the sidebar, but not necessarily at once, so the test
    // waits for it.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return w.view->startingPageInView() == 2; }));
    // Shift extends from the page clicked before, 2 to 5; the Ctrl click that follows takes page 3
    // out of that run.
    click(w, 5, Qt::ShiftModifier);
    EXPECT_EQ(selected(w), (std::vector<int>{2, 3, 4, 5}));
    click(w, 3, Qt::ControlModifier);
    EXPECT_EQ(selected(w), (std::vector<int>{2, 4, 5}));

    // Several pages selected: the document view's moves leave them.
    w.view->navigation().gotoPageNoNoFocus(8);
    // There is no change to wait for, as the selection should stay put. The pause gives a wrong
    // update time to show.
    QTest::qWait(60);
    EXPECT_EQ(selected(w), (std::vector<int>{2, 4, 5}));

    // One page selected: the thumbnails follow the view.
    click(w, 1);
    w.view->navigation().gotoPageNoNoFocus(7);
    EXPECT_TRUE(ledrintest::waitUntil([&] { return selected(w) == std::vector<int>{7}; }));

    // A gap, then a drag from it across pages and back.
    QTest::mouseClick(w.thumbs, Qt::LeftButton, {}, gapAfter(w, 4));
    EXPECT_TRUE(w.thumbs->pageSelection().hasGapSelection());
    EXPECT_TRUE(selected(w).empty());

    // Keys: Shift-Down extends, at the last page it beeps.
    click(w, 8);
    QTest::keyClick(w.thumbs, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(w), (std::vector<int>{8, 9}));
    // Page index 9 is the last of ten, so the key can't extend any further: the run stays as it is
    // and one beep is heard.
    QTest::keyClick(w.thumbs, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(beeps.size(), 1u);
    // Shift-Up grows the run at its top, from 8 to 7. It does not give back page 9, which
    // Shift-Down had added.
    QTest::keyClick(w.thumbs, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(w), (std::vector<int>{7, 8, 9}));
    click(w, 4);
    QTest::keyClick(w.thumbs, Qt::Key_Right);
    EXPECT_EQ(selected(w), (std::vector<int>{5}));
    // Two presses from page 5 lead to 4 and then 3; each plain arrow key leaves one page selected.
    QTest::keyClick(w.thumbs, Qt::Key_Left);
    QTest::keyClick(w.thumbs, Qt::Key_Left);
    EXPECT_EQ(selected(w), (std::vector<int>{3}));

    // The zoom slider: its ends are 0.4 and 2.0.
    auto *slider = w.window->findChild<QSlider *>(QStringLiteral("thumbnailsZoomSlider"));
    ASSERT_NE(slider, nullptr);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    // At the low end, zooming out is no longer offered.
    EXPECT_DOUBLE_EQ(w.thumbs->currentZoom(), 0.4);
    EXPECT_FALSE(w.thumbs->isZoomOutOK());
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_DOUBLE_EQ(w.thumbs->currentZoom(), 2.0);
    // The slider's high end does not close zooming in: at 2.0 it is still offered.
    EXPECT_TRUE(w.thumbs->isZoomInOK());
}

TEST_F(ThumbnailsScreen, MouseDragsSelectRunsAndCtrlDragsToggle)
{
    const Window w = openBook(QStringLiteral("Drags.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    w.thumbs->setZoom(0.4); // every page in sight, several to a line
    QApplication::processEvents();
    // The callers work out all points before the press. That holds only while nothing scrolls in
    // between, hence the small zoom that shows all pages. Each point in the list is one mouse move
    // with the button held, and the release is at the last.
    const auto dragAcross = [&](QPoint from, std::vector<QPoint> through, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(w.thumbs, Qt::LeftButton, modifiers, from);
        for (const QPoint &p : through) {
            QMouseEvent move(QEvent::MouseMove, p, w.thumbs->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(w.thumbs, &move);
        }
        QTest::mouseRelease(w.thumbs, Qt::LeftButton, modifiers, through.empty() ? from : through.back());
    };
    dragAcross(centreOf(w, 2), {centreOf(w, 5)});
    EXPECT_EQ(selected(w), (std::vector<int>{2, 3, 4, 5}));
    // Pages 2 to 5 are selected now, and a press on one of them would begin to drag the pages.
    // Clearing makes the next press start a new selection.
    w.thumbs->mutablePageSelection().clear();
    // The range runs from the press to the latest point, not over all points passed: after 5 and
    // 3, ending on 0 leaves pages 0 to 2.
    dragAcross(centreOf(w, 2), {centreOf(w, 5), centreOf(w, 3), centreOf(w, 0)});
    EXPECT_EQ(selected(w), (std::vector<int>{0, 1, 2}));

    // From a gap to another gap and back to the first.
    w.thumbs->mutablePageSelection().clear();
    // The gaps after 4 and after 7 enclose pages 5 to 7.
    dragAcross(gapAfter(w, 4), {gapAfter(w, 7)});
    EXPECT_EQ(selected(w), (std::vector<int>{5, 6, 7}));
    w.thumbs->mutablePageSelection().clear();
    // Back at the first gap, the range holds no pages, and the gap itself must be selected again.
    dragAcross(gapAfter(w, 4), {gapAfter(w, 7), gapAfter(w, 4)});
    EXPECT_TRUE(selected(w).empty());
    EXPECT_TRUE(w.thumbs->pageSelection().hasGapSelection());

    // Ctrl-drag over 3-6 with 4 and 5 selected.
    RZPageSelection fourAndFive;
    fourAndFive.select(4, 2);
    w.thumbs->setPageSelection(fourAndFive);
    // The range 3 to 6 is toggled against what was selected at the press: 4 and 5 go off, 3 and 6
    // come on.
    dragAcross(centreOf(w, 3), {centreOf(w, 6)}, Qt::ControlModifier);
    EXPECT_EQ(selected(w), (std::vector<int>{3, 6}));

    // A press on a selected page released in place selects it alone.
    click(w, 6);
    EXPECT_EQ(selected(w), (std::vector<int>{6}));
}

TEST_F(ThumbnailsScreen, DraggingPagesMovesThemAndOutlineEntriesFollow)
{
    const Window w = openBook(QStringLiteral("Move.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    click(w, 2);
    click(w, 3, Qt::ShiftModifier);
    Qt::DropAction result = Qt::IgnoreAction;
    RZPDFThumbDisplayDragging::setDragRunner([&](QDrag &drag) {
        EXPECT_TRUE(drag.mimeData()->hasFormat(RZPDFThumbDisplayDragging::pagesMimeType));
        // The drop happens inside the runner, as a real drag would end before its call returns.
        // The point is worked out here, at the time of the drop, because dragFrom scrolls to the
        // dragged page first.
        result = deliver(drag, w.thumbs, gapAfter(w, 6));
        return result;
    });
    dragFrom(w, 2);
    EXPECT_EQ(result, Qt::MoveAction);
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 5, 6, 7, 3, 4, 8, 9, 10}));
    // The moved pages stay selected at their new places. The gap after 6 is position 7, and taking
    // out the two pages in front of it leaves 7 - 2 = 5, so they land at 5 and 6.
    EXPECT_EQ(selected(w), (std::vector<int>{5, 6}));

    const QString path = QFileInfo(folder).filePath() + QStringLiteral("/Moved.pdf");
    // The outline is checked in the saved file by another reader, so the entries must be right in
    // the PDF itself and not just in memory.
    saved(w.document, path);
    bool available = false;
    const QString outline = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")}, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // The entries still name the pages they named: now the 6th and 7th.
    EXPECT_TRUE(outline.contains(QRegularExpression(QStringLiteral("Chapter 3.*#page=6")))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QRegularExpression(QStringLiteral("Chapter 4.*#page=7")))) << outline.toStdString();
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();

    // One undo takes back the whole move and also restores the selection from before it.
    w.document->undoManager()->undo();
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(selected(w), (std::vector<int>{2, 3}));

    // A payload without its view's token is refused, and changes nothing.
    QMimeData forged;
    // The payload has the right type and a list of pages but no token. It must be turned down when
    // the drag enters, before any drop marker is shown.
    forged.setData(RZPDFThumbDisplayDragging::pagesMimeType, "{\"pages\":[1]}");
    QDragEnterEvent enter(gapAfter(w, 1), Qt::CopyAction | Qt::MoveAction, &forged, Qt::LeftButton, {});
    QApplication::sendEvent(w.thumbs, &enter);
    EXPECT_FALSE(enter.isAccepted());
    EXPECT_FALSE(w.thumbs->pageSelection().hasDragHighlightLocation());
}

TEST_F(ThumbnailsScreen, PagesGoBeforeTheFirstPageFromAboveIt)
{
    const Window w = openBook(QStringLiteral("Before.pdf"), 4);
    ASSERT_NE(w.thumbs, nullptr);
    platform::UndoManager *undo = w.document->undoManager();
    // Half a margin above the first thumbnail is the gap before page 0. The scroll to the top
    // comes first, because the point is out of sight otherwise.
    const auto abovePageOne = [&] {
        w.thumbs->scrollPageToVisible(0);
        QApplication::processEvents();
        const QRectF first = w.thumbs->rectForPage(0);
        return QPoint(int(first.center().x()), int(first.top() - RZDocumentOrganizer::margin / 2));
    };

    // Copied page 3, pasted into the gap above page 1.
    click(w, 2);
    QTest::keyClick(w.thumbs, Qt::Key_C, Qt::ControlModifier);
    QTest::mouseClick(w.thumbs, Qt::LeftButton, {}, abovePageOne());
    EXPECT_TRUE(w.thumbs->pageSelection().hasGapSelection());
    // The gap before the first page is stored as "after page -1", so the insertion point comes out
    // as -1 + 1 = 0.
    EXPECT_EQ(w.thumbs->pageSelection().gapSelectedAfterPage(), -1);
    QTest::keyClick(w.thumbs, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(order(w.document), (std::vector<int>{3, 1, 2, 3, 4}));
    // The pasted page is selected in place of the gap, at the index where it was put.
    EXPECT_EQ(selected(w), (std::vector<int>{0}));
    undo->undo();
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4}));

    // Page 4 dragged above page 1: the marker shows there, the drop puts it first.
    click(w, 3);
    QColor marker;
    // Sends its own enter and move first, to take a picture while the marker is up. After the drop
    // the marker would be gone. The delivery then goes through its three events from the start.
    RZPDFThumbDisplayDragging::setDragRunner([&](QDrag &drag) {
        const QPoint at = abovePageOne();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(w.thumbs, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(w.thumbs, &move);
        // The picture is taken of the thumbnail widget itself, so the drag position also serves as
        // the pixel position.
        marker = w.thumbs->grab().toImage().pixelColor(at);
        return deliver(drag, w.thumbs, at);
    });
    dragFrom(w, 3);
    // A dark pixel at the drop point is the marker; the gap has no page content that could darken
    // it.
    EXPECT_LT(marker.lightness(), 60) << "no marker above page 1";
    EXPECT_EQ(order(w.document), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(selected(w), (std::vector<int>{0}));
    undo->undo();
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ThumbnailsScreen, PagesDraggedToAnotherWindowOrAFolderAreCopied)
{
    const Window source = openBook(QStringLiteral("Book.pdf"), 5);
    const Window target = openBook(QStringLiteral("Target.pdf"), 3);
    ASSERT_NE(source.thumbs, nullptr);
    ASSERT_NE(target.thumbs, nullptr);
    // Opening the second window made that one active, so the source is brought back before its
    // pages are clicked.
    source.window->activateWindow();
    click(source, 2);
    click(source, 3, Qt::ShiftModifier);
    QString dropped;
    RZPDFThumbDisplayDragging::setDragRunner([&](QDrag &drag) {
        // A folder takes the file the drag offers.
        const QList<QUrl> urls = drag.mimeData()->urls();
        if (urls.size() == 1)
            dropped = urls.first().toLocalFile();
        // The same drag is then also dropped into the other window, so one gesture tests both
        // kinds of target.
        return deliver(drag, target.thumbs, gapAfter(target, 0));
    });
    dragFrom(source, 2);
    // Source pages 3 and 4 stand after the target's first page, and the source keeps all five:
    // between documents a drop copies.
    EXPECT_EQ(order(target.document), (std::vector<int>{1, 3, 4, 2, 3}));
    EXPECT_EQ(order(source.document), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(selected(target), (std::vector<int>{1, 2}));
    // The annotation came along.
    EXPECT_EQ(target.document->pageAtIndex(1)->imprints().size(), source.document->pageAtIndex(2)->imprints().size());

    // The dragged file: those two pages, readable by others.
    EXPECT_EQ(QFileInfo(dropped).fileName(), QStringLiteral("Book (dragged).pdf"));
    bool available = false;
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), dropped}, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();
    const QString pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), dropped}, &available);
    EXPECT_EQ(pages.trimmed(), QStringLiteral("2"));

    // The target's outline got "Dragged from Book" with the carried entries.
    const QString path = folder + QStringLiteral("/TargetSaved.pdf");
    saved(target.document, path);
    const QString outline = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")}, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(outline.contains(QStringLiteral("Dragged from Book"))) << outline.toStdString();
    // The entry is pointed at the copy: page 3 of the source is now page 2 of the target, and the
    // saved file has to say so.
    EXPECT_TRUE(outline.contains(QRegularExpression(QStringLiteral("Chapter 3.*#page=2")))) << outline.toStdString();
    // The inserted pages all go with one undo.
    target.document->undoManager()->undo();
    EXPECT_EQ(order(target.document), (std::vector<int>{1, 2, 3}));
}

TEST_F(ThumbnailsScreen, PagesDroppedOrPastedOnThePageViewStayPages)
{
    // Square pages: one alone would pass for a picture.
    const Window source = openPdf(windowtest::numberedPages(2), QStringLiteral("Squares.pdf"), 2);
    const Window target = openBook(QStringLiteral("Letters.pdf"), 3);
    ASSERT_NE(source.thumbs, nullptr);
    ASSERT_NE(target.thumbs, nullptr);
    platform::UndoManager *undo = target.document->undoManager();
    // The number of top entries before the drop. A drop on the page view must leave it alone,
    // unlike one in the thumbnails, which adds a "Dragged from" entry.
    const int entries = target.document->pdfDocument()->outlineRoot()->childCount();
    // Goes to the page and gives its centre in the view widget's own coordinates, so that the drop
    // or click lands on the page and not on the space beside it.
    const auto onPage = [](const Window &w, int page) {
        w.view->navigation().gotoPageNoNoFocus(page);
        QApplication::processEvents();
        return w.view->geometry().viewToWidget(w.view->viewRectForPageNo(page).center()).toPoint();
    };

    // Square page 2 dragged onto the first page of the other window's view.
    source.window->activateWindow();
    click(source, 1);
    RZPDFThumbDisplayDragging::setDragRunner(
        [&](QDrag &drag) { return deliver(drag, target.view, onPage(target, 0)); });
    dragFrom(source, 1);
    ASSERT_EQ(target.document->pageCount(), 4);
    // The square page went in before the page it was dropped on, so it is now index 0 and the
    // target's former first page is index 1.
    EXPECT_EQ(target.document->pageAtIndex(0)->bounds().size(), QSizeF(300, 300));
    // The page dropped on has gained no object: the drop was taken as a page, not placed on it as
    // a picture.
    EXPECT_TRUE(target.document->pageAtIndex(1)->imprints().empty());
    EXPECT_EQ(target.view->startingPageInView(), 0);
    EXPECT_EQ(target.document->pdfDocument()->outlineRoot()->childCount(), entries);
    const QString path = folder + QStringLiteral("/Dropped.pdf");
    const QByteArray dropped = saved(target.document, path);
    bool available = false;
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &available);
    ASSERT_TRUE(available) << "qpdf is needed";
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();
    // The inserted page still has its text when another reader looks at it, so its content was not
    // turned into an image.
    EXPECT_TRUE(ledrintest::textWithPoppler(dropped, 1, &available).contains(QStringLiteral("Page 2")));
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_EQ(order(target.document), (std::vector<int>{2, 1, 2, 3}));
    undo->undo();
    EXPECT_EQ(order(target.document), (std::vector<int>{1, 2, 3}));

    // A page of the view's own document dragged onto its page 2: a copy goes before it.
    target.window->activateWindow();
    click(target, 2);
    RZPDFThumbDisplayDragging::setDragRunner(
        [&](QDrag &drag) { return deliver(drag, target.view, onPage(target, 1)); });
    dragFrom(target, 2);
    // Within one document, a drop on the page view still copies: page 3 appears before page 2 and
    // also keeps its old place. The same drag dropped in the thumbnails would move it.
    EXPECT_EQ(order(target.document), (std::vector<int>{1, 3, 2, 3}));
    undo->undo();

    // Copied in the thumbnails, pasted in the view: after the page shown.
    source.window->activateWindow();
    click(source, 0);
    QTest::keyClick(source.thumbs, Qt::Key_C, Qt::ControlModifier);
    target.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(target.window, ledrintest::hangBoundMs));
    const QPoint second = onPage(target, 1);
    // The click in the page view takes the focus away from the thumbnails, so that the paste
    // command reaches the view.
    QTest::mouseClick(target.view, Qt::LeftButton, {}, second);
    ASSERT_EQ(target.view->startingPageInView(), 1);
    ASSERT_TRUE(windowtest::choose(target.window, QStringLiteral("paste:")));
    ASSERT_EQ(target.document->pageCount(), 4);
    // The paste goes after the page shown, index 1, so the square page is index 2. Page 1 gains no
    // object, and the view moves on to the new page.
    EXPECT_EQ(target.document->pageAtIndex(2)->bounds().size(), QSizeF(300, 300));
    EXPECT_TRUE(target.document->pageAtIndex(1)->imprints().empty());
    EXPECT_EQ(target.view->startingPageInView(), 2);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste"));
    undo->undo();
    EXPECT_EQ(order(target.document), (std::vector<int>{1, 2, 3}));
}

TEST_F(ThumbnailsScreen, PageCommandsEachUndoExactly)
{
    const Window w = openBook(QStringLiteral("Commands.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    platform::UndoManager *undo = w.document->undoManager();

    // Delete with the key.
    click(w, 3);
    click(w, 4, Qt::ShiftModifier);
    QTest::keyClick(w.thumbs, Qt::Key_Delete);
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 6, 7, 8, 9, 10}));
    // The selection goes to the page that moved into the first deleted place: index 3 is now the
    // page reading 6.
    EXPECT_EQ(selected(w), (std::vector<int>{3}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete"));
    {
        // The outline entries of the deleted pages must not break the file.
        const QString path = folder + QStringLiteral("/Deleted.pdf");
        // The entry "Chapter 4" led to page 4, which is deleted, while "Chapter 3" still has its
        // page. Both tools have to read the saved file without an error.
        saved(w.document, path);
        bool available = false;
        const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();
        const QString outline = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")}, &available);
        EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
        EXPECT_FALSE(outline.contains(QStringLiteral("error"))) << outline.toStdString();
    }
    undo->undo();
    EXPECT_EQ(order(w.document).size(), 10u);
    // Undo brings back the two pages and also their selection, not just the count.
    EXPECT_EQ(selected(w), (std::vector<int>{3, 4}));

    // Delete the last page: the new last page is selected.
    click(w, 9);
    QTest::keyClick(w.thumbs, Qt::Key_Backspace);
    // Nothing follows a deleted last page, so the selection steps back from 9 to 8 instead of
    // staying on an index that no longer exists.
    EXPECT_EQ(selected(w), (std::vector<int>{8}));
    undo->undo();

    // Rotate from the context menu.
    click(w, 1);
    QTest::mouseClick(w.thumbs, Qt::RightButton, {}, centreOf(w, 1));
    auto *menu = w.thumbs->findChild<QMenu *>(QStringLiteral("thumbnailsContextMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu, ledrintest::hangBoundMs));
    EXPECT_EQ(selected(w), (std::vector<int>{1})); // the menu leaves the selection
    QAction *rotate = menu->findChild<QAction *>(QStringLiteral("rotateThumbsLeft:"));
    ASSERT_NE(rotate, nullptr);
    ASSERT_TRUE(rotate->isEnabled());
    // Set up before the click, since a trigger that came before the spy existed would not be
    // counted.
    QSignalSpy triggered(rotate, &QAction::triggered);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rotate).center());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return triggered.count() == 1; }));
    // A Letter page is 612 by 792, so wider than high means that it was turned by a quarter.
    const auto landscape = [&](int page) {
        const QRectF b = w.document->pageAtIndex(page)->bounds();
        return b.width() > b.height();
    };
    EXPECT_TRUE(landscape(1));
    // The page next to it is not selected and has to stay upright.
    EXPECT_FALSE(landscape(0));
    // The thumbnail turns with its page.
    const auto wide = [&](int page) {
        const QRectF r = w.thumbs->rectForPage(page);
        return r.width() > r.height();
    };
    EXPECT_TRUE(wide(1));
    EXPECT_FALSE(wide(0));
    EXPECT_EQ(selected(w), (std::vector<int>{1}));
    // The thumbnail is checked after the undo too, because its shape has to follow the page back
    // as well.
    undo->undo();
    EXPECT_FALSE(landscape(1));
    EXPECT_FALSE(wide(1));

    // A blank page after page 4, then after the gap after page 1.
    click(w, 4);
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("insertBlankPage:")));
    // The blank page has no text and so reads 0. It stands at index 5, right after the selected
    // index 4.
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10}));
    EXPECT_EQ(selected(w), (std::vector<int>{5}));
    undo->undo();
    EXPECT_EQ(order(w.document).size(), 10u);
    EXPECT_EQ(selected(w), (std::vector<int>{4}));
    // The outline entry went with it: only the file's two entries remain.
    EXPECT_EQ(w.document->pdfDocument()->outlineRoot()->childCount(), 2);

    // Copy and paste after page 7, one step each.
    click(w, 0);
    QTest::keyClick(w.thumbs, Qt::Key_C, Qt::ControlModifier);
    click(w, 7);
    QTest::keyClick(w.thumbs, Qt::Key_V, Qt::ControlModifier);
    // The copy is pasted after the selected index 7, so the second page reading 1 is at index 8,
    // and that index is selected.
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 1, 9, 10}));
    EXPECT_EQ(selected(w), (std::vector<int>{8}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste"));
    undo->undo();
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Cut moves pages to the clipboard.
    click(w, 5);
    QTest::keyClick(w.thumbs, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10}));
    // A cut undoes under its own name and not as a delete, although both take the page out.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cut"));
    undo->undo();
    EXPECT_EQ(order(w.document).size(), 10u);
}

// The context menu acts on the selection: a right press off it first selects
// the page under the pointer, one on it keeps the selection whole.
TEST_F(ThumbnailsScreen, ARightClickOffTheSelectionSelectsThePageForItsMenu)
{
    const Window w = openBook(QStringLiteral("Menu.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    // Returns the menu once it is on screen, or null when it is missing or does not appear, so
    // callers assert on the result before they use it.
    const auto rightClick = [&](int page) -> QMenu * {
        QTest::mouseClick(w.thumbs, Qt::RightButton, {}, centreOf(w, page));
        auto *menu = w.thumbs->findChild<QMenu *>(QStringLiteral("thumbnailsContextMenu"));
        if (!menu || !QTest::qWaitForWindowExposed(menu, ledrintest::hangBoundMs))
            return nullptr;
        return menu;
    };
    // A missing action counts as disabled, so a renamed command fails the check instead of
    // crashing it.
    const auto enabled = [](QMenu *menu, const char *name) {
        QAction *action = menu->findChild<QAction *>(QString::fromLatin1(name));
        return action && action->isEnabled();
    };

    // Only a gap is selected: no page command applies until the press.
    QTest::mouseClick(w.thumbs, Qt::LeftButton, {}, gapAfter(w, 4));
    ASSERT_TRUE(selected(w).empty());
    QMenu *menu = rightClick(6);
    ASSERT_NE(menu, nullptr);
    // The press replaced the gap with the page under the pointer, and the document view follows
    // just as it does after a left click.
    EXPECT_EQ(selected(w), (std::vector<int>{6}));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return w.view->startingPageInView() == 6; }));
    for (const char *name : {"copyThumbs:", "deleteThumbs:", "rotateThumbsLeft:", "rotateThumbsRight:"})
        EXPECT_TRUE(enabled(menu, name)) << name;
    // An open menu takes the mouse, so it is hidden before the thumbnails are clicked again.
    menu->hide();

    // Several pages selected: a press on one of them keeps all of them, a
    // press on another page chooses that page alone.
    click(w, 2);
    click(w, 4, Qt::ShiftModifier);
    ASSERT_TRUE(rightClick(3));
    // The press on page 3 lies inside the run, so a command from this menu would act on all three
    // pages.
    EXPECT_EQ(selected(w), (std::vector<int>{2, 3, 4}));
    menu->hide();
    ASSERT_TRUE(rightClick(8));
    EXPECT_EQ(selected(w), (std::vector<int>{8}));
    menu->hide();
}

// Undone page commands put the document's own pages back: the saved file
// holds the one shared font once, as the opened file did, and the outline
// still leads to the pages that came back.
TEST_F(ThumbnailsScreen, UndonePageCommandsSaveTheFileAsItWas)
{
    const Window w = openBook(QStringLiteral("Undone.pdf"), 10);
    ASSERT_NE(w.thumbs, nullptr);
    const QString path = w.document->filePath();
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Taken now, because the save further down writes to this same path.
    const qint64 originalSize = original.size();

    click(w, 2);
    QTest::keyClick(w.thumbs, Qt::Key_Delete);
    ASSERT_EQ(order(w.document).size(), 9u);
    // Chosen from the menu and not called on the undo manager, so the whole way from the command
    // to the document is run.
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("undo:")));
    click(w, 0);
    // A second kind of edit, an insertion, is made and undone as well. After a deletion and an
    // insertion, the file must have neither a doubled nor a leftover page.
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("insertBlankPage:")));
    ASSERT_EQ(order(w.document).size(), 11u);
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("undo:")));
    ASSERT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("saveDocument:")));
    // The document counts as unedited once the save is done, so the file is not read before that.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return !w.document->isDocumentEdited(); }));

    bool available = false;
    const QString check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &available);
    ASSERT_TRUE(available) << "qpdf is needed";
    EXPECT_TRUE(check.contains(QStringLiteral("No syntax or stream encoding errors"))) << check.toStdString();
    // This form of the command prints each object on a line of its own, so a count of matches is a
    // count of objects.
    const QString objects = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-g"), path,
                                                                QStringLiteral("grep")}, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    // The word boundary keeps /FontDescriptor out of this count, and /Pages out of the next one.
    EXPECT_EQ(objects.count(QRegularExpression(QStringLiteral("/Type\\s*/Font\\b"))), 1) << objects.toStdString();
    EXPECT_EQ(objects.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), 10);
    // A second set of page resources would swell the file; the factor of two leaves room for
    // ordinary differences in how it is written.
    EXPECT_LT(QFileInfo(path).size(), 2 * originalSize);
    const QString outline = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")},
                                    &available);
    // The entries name page 3 and page 4 as before, so they lead to the pages that came back and
    // not to something removed.
    EXPECT_TRUE(outline.contains(QRegularExpression(QStringLiteral("Chapter 3.*#page=3")))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QRegularExpression(QStringLiteral("Chapter 4.*#page=4")))) << outline.toStdString();
}

// Page edits a script makes show in the window at once (thumbnails, their
// selection, the page view) and the Edit menu's Undo takes them back.
TEST_F(ThumbnailsScreen, AScriptsPageEditsShowAndUndoInTheWindow)
{
    const Window w = openBook(QStringLiteral("Scripted.pdf"), 5);
    ASSERT_NE(w.thumbs, nullptr);
    click(w, 3);
    const auto wide = [&](int page) {
        const QRectF r = w.thumbs->rectForPage(page);
        return r.width() > r.height();
    };

    ASSERT_TRUE(RZPDFDocumentScripting(*w.document).removeFromPagesAtIndex(1, nullptr));
    QApplication::processEvents();
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 3, 4, 5}));
    // The selection does not follow the page clicked, which is now at index 2. It goes to the
    // place of the removed page, and the document view goes there too.
    EXPECT_EQ(selected(w), (std::vector<int>{1}));
    EXPECT_EQ(w.view->startingPageInView(), 1);
    // The second script edit, made on another page, so that the two undo steps can be told apart.
    ASSERT_TRUE(RZPDFPageScripting(*w.document->pageAtIndex(0)).setRotationFromScript(90, nullptr));
    QApplication::processEvents();
    EXPECT_TRUE(wide(0));

    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("undo:")));
    EXPECT_FALSE(wide(0));
    // The first undo turns page 0 back and nothing else: the removed page is still gone, so each
    // script call is its own step.
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 3, 4, 5}));
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("undo:")));
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(selected(w), (std::vector<int>{1}));
    // The grid has a cell for the fifth page again, so it was laid out anew and not only redrawn.
    EXPECT_FALSE(w.thumbs->rectForPage(4).isNull());
    // Redo repeats the removal, the older of the two edits, because it was undone last.
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("redo:")));
    EXPECT_EQ(order(w.document), (std::vector<int>{1, 3, 4, 5}));
}

// A deleted or cut page takes its fields out of the form, and so leaves
// nothing of itself in the saved file; undo puts them back as they were.
TEST_F(ThumbnailsScreen, DeletedAndCutPagesLeaveTheirFieldsAndTheirContentOutOfTheSavedFile)
{
    const QByteArray original = ledrintest::formPages();
    const Window w = openPdf(original, QStringLiteral("Form.pdf"), 3);
    ASSERT_NE(w.thumbs, nullptr);
    const QString path = w.document->filePath();
    bool available = false;
    // The fields of the file as it was opened. The lists read after each deletion and each undo
    // are compared with this one.
    const QStringList fields = ledrintest::topFieldsWithMutool(original, &available);
    ASSERT_TRUE(available) << "mutool is needed";
    ASSERT_EQ(fields.size(), 4);
    // Saves through the menu and returns the bytes now in the file, or nothing if it can't be
    // opened.
    const auto save = [&] {
        // The edit counts once its event-loop turn is over, as before a user's save.
        EXPECT_TRUE(ledrintest::waitUntil([&] { return w.document->isDocumentEdited(); }));
        EXPECT_TRUE(windowtest::choose(w.window, QStringLiteral("saveDocument:")));
        EXPECT_TRUE(ledrintest::waitUntil([&] { return !w.document->isDocumentEdited(); }));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Both ways of removing a page run the same checks. Each round ends with an undo and a save,
    // so the second starts from the full document.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::ControlModifier, Qt::Key_X)}) {
        SCOPED_TRACE(key.key() == Qt::Key_Delete ? "deleted" : "cut");
        click(w, 1);
        QTest::keyClick(w.thumbs, key.key(), key.keyboardModifiers());
        ASSERT_EQ(order(w.document).size(), 2u);
        QByteArray saved = save();
        QString output;
        EXPECT_TRUE(ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &output)) << output.toStdString();
        ASSERT_TRUE(available) << "qpdf is needed";
        // Streams are unpacked first; a search in the compressed file could miss text that is
        // still there.
        const QByteArray objects = ledrintest::uncompressedWithQpdf(saved);
        EXPECT_TRUE(objects.contains("(Gamma)"));
        // Searched without brackets, so it finds the page's text and also a field name that begins
        // with Beta.
        EXPECT_FALSE(objects.contains("Beta")) << objects.toStdString();
        // The first field is unchanged, the third keeps its name but now reads 1, and the second
        // and fourth have left the form together with the page.
        EXPECT_EQ(ledrintest::topFieldsWithMutool(saved), (QStringList{fields[0], fields[2].section(' ', 0, 0) + " 1"}));

        ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("undo:")));
        ASSERT_EQ(order(w.document).size(), 3u);
        saved = save();
        EXPECT_TRUE(ledrintest::uncompressedWithQpdf(saved).contains("(Beta)"));
        EXPECT_EQ(ledrintest::topFieldsWithMutool(saved), fields);
        // The order of calculation is a list apart from the fields, so it has to get its entry
        // back as well.
        const auto calculated = w.document->pdfDocument()->acroFormCalculationOrder();
        ASSERT_EQ(calculated.size(), 1u);
        EXPECT_EQ(calculated.front()->fieldName(), QStringLiteral("BetaName"));
    }
}

TEST_F(ThumbnailsScreen, PrintStartedFromTheThumbnailsPrintsTheirSelectedPages)
{
    const Window w = openBook(QStringLiteral("Print.pdf"), 8);
    ASSERT_NE(w.thumbs, nullptr);
    // The panel is answered as the user would: print, to a PDF file.
    const QString out = ledrintest::makeTempDir() + QStringLiteral("/printed.pdf");
    bool offeredSelection = false;
    // Stands in for the user at the print panel. It notes whether the range was already set to the
    // selection, sends the output to a file, closes the panel and gives the answer that starts the
    // job.
    RZPDFDocDisplayPrinting::setPanelRunner(
        [&](QPrintDialog &panel, QPrinter &printer, std::function<void(bool)> answer) {
            offeredSelection = printer.printRange() == QPrinter::Selection;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(out);
            panel.close();
            answer(true);
        });
    click(w, 2);
    click(w, 6, Qt::ControlModifier);
    ASSERT_EQ(selected(w), (std::vector<int>{2, 6}));
    // The command is chosen once the page view sees the thumbnails ahead of it in the responder
    // chain, as the print is meant to take their selection.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return w.view->isThumbsViewEarlierInResponderChain(); }));
    ASSERT_TRUE(windowtest::choose(w.window, QStringLiteral("printDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(out).size() > 0; }));
    // The runner is static and refers to this test's variables, so it is removed as soon as the
    // output is there.
    RZPDFDocDisplayPrinting::setPanelRunner({});
    EXPECT_TRUE(offeredSelection);

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray printed = file.readAll();
    const auto engine = KWPDFDocument::initWithData(printed);
    ASSERT_NE(engine, nullptr);
    // Two pages and not eight, and not the five from 2 to 6 either: the selection has a hole and
    // just its pages are printed.
    EXPECT_EQ(engine->pageCount(), 2);
    bool available = false;
    const QString first = ledrintest::textWithPoppler(printed, 1, &available);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    // Indexes 2 and 6 are the pages that read 3 and 7, and they come out in document order.
    EXPECT_TRUE(first.contains(QStringLiteral("Page 3"))) << first.toStdString();
    EXPECT_TRUE(ledrintest::textWithPoppler(printed, 2).contains(QStringLiteral("Page 7")));
}

TEST_F(ThumbnailsScreen, TheSidebarKeepsTheWidthTheUserDragsItTo)
{
    // Empties the stored width, so that the window opens at the default of 150 whatever was stored
    // before.
    platform::UserDefaults::standardUserDefaults().setObject(RZDocumentSplitViewController::sidebarWidthKey, QVariant());
    const Window w = openBook(QStringLiteral("Width.pdf"), 2);
    auto *split = w.window->findChild<RZDocumentSplitViewController *>();
    ASSERT_NE(split, nullptr);
    QWidget *sidebar = split->splitViewItems().value(0);
    EXPECT_EQ(sidebar->width(), 150);
    // In a QSplitter, handle 0 is hidden; handle 1 is the one between the first and the second
    // widget.
    QSplitterHandle *handle = split->splitView()->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // The move is relative to the grip, so the sidebar grows by the 70 pixels dragged: 150 + 70 =
    // 220.
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(70, 0), handle->mapToGlobal(grip + QPoint(70, 0)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(70, 0));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return sidebar->width() == 220; }));
    EXPECT_DOUBLE_EQ(RZDocumentSplitViewController::defaultSidebarWidth(), 220);

    // Collapsing and expanding store nothing.
    split->setSidebarCollapsed(true);
    split->setSidebarCollapsed(false);
    // A collapsed sidebar has no useful width. If collapsing stored one, the next window would
    // open with it in place of the 220.
    EXPECT_DOUBLE_EQ(RZDocumentSplitViewController::defaultSidebarWidth(), 220);

    // A new window shows that the width comes from the stored setting and not from the first
    // window's state.
    const Window next = openBook(QStringLiteral("Width2.pdf"), 2);
    auto *nextSplit = next.window->findChild<RZDocumentSplitViewController *>();
    EXPECT_TRUE(ledrintest::waitUntil([&] { return nextSplit->splitViewItems().value(0)->width() == 220; }));

    // The divider is darker in the active window.
    const auto dividerGrey = [](RZDocumentSplitViewController *s) {
        // Reads one channel at the middle of the divider, which is enough for a grey, where the
        // three are equal.
        QSplitterHandle *h = s->splitView()->handle(1);
        return h->grab().toImage().pixelColor(h->rect().center()).red();
    };
    // The window opened last is active and has the darker 165, the first one the lighter 193. The
    // test waits because the change of active window arrives later.
    EXPECT_TRUE(ledrintest::waitUntil([&] { return dividerGrey(nextSplit) == 165 && dividerGrey(split) == 193; }));
    // Emptied again, so that the 220 does not carry over to whatever runs next.
    platform::UserDefaults::standardUserDefaults().setObject(RZDocumentSplitViewController::sidebarWidthKey, QVariant());
}

// Scrolled down by clicks on its scroll bar, the sidebar shows on screen the
// pages it reaches whole: each thumbnail's line of text where its page has
// it, and nothing dark elsewhere above its page number's badge.
TEST_F(ThumbnailsScreen, ScrolledThumbnailsShowTheirPagesWholeOnScreen)
{
    const int count = 30;
    const Window w = openBook(QStringLiteral("Long.pdf"), count);
    ASSERT_NE(w.thumbs, nullptr);
    auto *area = w.window->findChild<QScrollArea *>(QStringLiteral("thumbnailsScrollView"));
    ASSERT_NE(area, nullptr);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // The point is 4 pixels above a square as wide as the bar at its lower end, which keeps it off
    // an arrow button there. It is in the groove below the handle, so each click scrolls on.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return bar->value() > 0; }));
    // The visible part in the thumbnail widget's own coordinates: the scroll value is its top
    // edge.
    const QRect visible(QPoint(0, bar->value()), area->viewport()->size());
    int page = -1;
    // Takes the first page that lies wholly in view; one cut off by the edge would lack part of
    // its text.
    for (int i = 0; i < count && page < 0; ++i)
        if (visible.contains(w.thumbs->rectForPage(i).toAlignedRect()))
            page = i;
    // This rejects -1, when no page is wholly in view, and also page 0, which would show that
    // nothing had scrolled away.
    ASSERT_GT(page, 0);
    const RZPDFPagePtr shown = w.document->pageAtIndex(page);
    // Inside the frame and above the badge, in the window's pixels.
    const QRect cell = w.thumbs->rectForPage(page).toAlignedRect().adjusted(3, 3, -3, -20);
    const QRect inWindow(w.thumbs->mapTo(w.window, cell.topLeft()), cell.size());
    // Rows of the cell holding a dark pixel, as fractions of its height.
    std::vector<double> darkRows;
    QImage shot;
    // Reads the picture from the screen and not from the widget, so it sees what was really
    // painted. It empties its list on each try, because the wait calls it until the page is drawn.
    const auto readScreen = [&] {
        darkRows.clear();
        shot = w.window->screen()
                                ->grabWindow(w.window->winId(), inWindow.x(), inWindow.y(), inWindow.width(),
                                             inWindow.height())
                                .toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() < 128) {
                    // Adds back what was trimmed, 3 above and 3 + 20 = 23 in all, so the fraction
                    // is of the whole thumbnail and can be compared with a place on the page.
                    darkRows.push_back((y + 3.0) / (cell.height() + 23.0));
                    break;
                }
        // Waits for the page's cached picture as well as for dark rows, so that a placeholder
        // drawn earlier is not taken for the page.
        return !RZPDFPageExtraVars::of(*shown).cachedThumbnail().isNull() && darkRows.size() >= 3;
    };
    EXPECT_TRUE(ledrintest::waitUntil(readScreen)) << "page " << page + 1 << " not drawn";
    // "Page n" stands 400 points up a 792-point page in 36-point type.
    for (double row : darkRows) {
        // The baseline is (792 - 400) / 792 = 0.495 of the way down, and the top of the 36-point
        // type about (392 - 36) / 792 = 0.449. The bounds leave some room around both for the
        // small scale.
        EXPECT_GT(row, 0.38);
        EXPECT_LT(row, 0.56);
    }
}

} // namespace
