// Sticky notes and the notes of other annotations in a real document window,
// as a user works them: the note tool makes a note whose window opens in
// place and takes typed text; the window closes, opens again by a double
// click at any zoom and on turned pages where it was left, keeps its
// place and open flag through saving, and notes other programs wrote open
// and edit here.
#include <gtest/gtest.h>

#include "annotations/AnnotationFixtures.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFNoteAnimation.h"
#include "editing/RZPDFNoteController.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFAnnotationPopup.h"
#include "model/imprints/RZPDFAnnotationShape.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "platform/UndoManager.h"
#include "platformwindow/CommandDispatcher.h"
#include "render/RZPDFViewGeometry.h"
#include "support/MutoolRender.h"
#include "support/PdfFixtureBuilder.h"
#include "support/TestSupport.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using windowtest::choose;

struct NoteWindow {
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    QString path;

    RZPDFPagePtr page() const { return document->pageAtIndex(0); }
    QRectF pageRect() const { return view->viewRectForPageNo(0); }
    QPoint at(const QPointF &pagePoint) const
    {
        return view->geometry().viewToWidget(RZPDFViewGeometry::pageToView(pagePoint, pageRect())).toPoint();
    }
    // Where a note window should stand, in widget pixels, for its rectangle
    // in page space.
    QRect widgetRectOf(const QRectF &inPage) const
    {
        return view->geometry().viewToWidget(inPage.translated(pageRect().topLeft())).toAlignedRect();
    }
    void doubleClick(const QPointF &pagePoint) const { windowtest::doubleClick(view, at(pagePoint)); }
    RZPDFNoteController *controllerOf(const RZPDFAnnotation &annotation) const
    {
        return RZPDFDocDisplayNotes::of(*view).controllerFor(&annotation);
    }
    // The picture of a note window flying out of its note or back in.
    QLabel *flight() const { return view->findChild<QLabel *>(QString::fromLatin1(RZPDFNoteAnimation::pictureName)); }
    // The window shown once any flight has landed.
    RZPDFNoteSizeDragView *shownFrame(const RZPDFAnnotation &annotation) const
    {
        EXPECT_TRUE(ledrintest::waitUntil([&] { return !flight(); }));
        RZPDFNoteController *controller = controllerOf(annotation);
        RZPDFNoteSizeDragView *frame = controller ? controller->frameView() : nullptr;
        return frame && frame->isVisible() ? frame : nullptr;
    }
    void scrollTo(const QRectF &pageArea) const
    {
        view->scrollRectToVisible(RZPDFViewGeometry::pageToView(pageArea, pageRect()));
        QApplication::processEvents();
    }
};

struct NoteScreenTest : windowtest::WithApplication {
    NoteWindow openWindow(const QByteArray &pdf, const QString &name = QStringLiteral("Notes.pdf"))
    {
        NoteWindow s;
        s.path = windowtest::writeFile(pdf, name);
        s.document = open(s.path);
        if (!s.document)
            return s;
        s.view = placedView(s.document);
        s.window = windowOf(s.document);
        if (!s.view || !s.window)
            return s;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(s.window, ledrintest::hangBoundMs));
        s.window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(s.window, ledrintest::hangBoundMs));
        s.view->zooming().setZoom(1);
        s.scrollTo(QRectF(50, 350, 400, 400));
        return s;
    }
    // Saved through the File menu, closed, and the bytes read back.
    QByteArray saveAndClose(NoteWindow &s)
    {
        const QDateTime written = QFileInfo(s.path).lastModified();
        EXPECT_TRUE(choose(s.window, QStringLiteral("saveDocument:")));
        EXPECT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(s.path).lastModified() != written; }));
        s.document->close();
        windowtest::flushDeletes();
        QFile file(s.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Widget rectangles that agree within a pixel on every edge (a fraction of
// a point rounds either way at a zoom).
::testing::AssertionResult sameWithinAPixel(const QRect &a, const QRect &b)
{
    if (std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 && std::abs(a.right() - b.right()) <= 1
        && std::abs(a.bottom() - b.bottom()) <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.x() << "," << a.y() << " " << a.width() << "x" << a.height() << " vs "
                                         << b.x() << "," << b.y() << " " << b.width() << "x" << b.height();
}

std::shared_ptr<RZPDFAnnotationText> onlyNote(const RZPDFPagePtr &page)
{
    std::shared_ptr<RZPDFAnnotationText> found;
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(imprint))
            found = note;
    return found;
}

// A note made with the Note tool by a click at a page point (null when none
// was made).
std::shared_ptr<RZPDFAnnotationText> placeNote(NoteWindow &s, const QPointF &at)
{
    if (!s.view || !choose(s.window, QStringLiteral("toolNote:")))
        return nullptr;
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at(at));
    QApplication::processEvents();
    return onlyNote(s.page());
}

// The smallest rectangle holding the pixels of `image` within `area` that
// are coloured or dark: what a note's icon covers on a white page.
QRect inkBox(const QImage &image, const QRect &area)
{
    QRect box;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            if (const QColor c = image.pixelColor(x, y); c.saturation() > 80 || c.lightness() < 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

QByteArray shown(const QByteArray &pdf, const QString &path)
{
    return ledrintest::PdfFixtureBuilder::toolOutput(QStringLiteral("mutool"),
                                                     {QStringLiteral("show"), QStringLiteral("{}"), path}, pdf);
}

TEST_F(NoteScreenTest, ANoteMadeWithItsToolTakesTextAndKeepsItsWindowsPlace)
{
    NoteWindow s = openWindow(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolNote:")));
    ASSERT_EQ(s.view->toolPalette().paletteState(), RZPDFDocDisplayPalette::Note);
    const QPointF click(200, 600);
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at(click));
    QApplication::processEvents();

    auto note = onlyNote(s.page());
    ASSERT_TRUE(note);
    // The note stands at the pressed pixel (a fraction of a point from the
    // point aimed at).
    const QRectF icon = note->bounds().normalized();
    EXPECT_LT((icon.topLeft() - QPointF(click)).manhattanLength(), 1.0);
    EXPECT_EQ(icon.size(), RZPDFAnnotationText::iconSize);
    EXPECT_EQ(note->pdfAnnotation()->size(), RZPDFAnnotationText::engineSize);
    // The window opened under the note, centred, its text selected and
    // taking the keys: typing replaces it.
    RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    const QSizeF size = RZPDFNoteController::defaultSize;
    const QRectF under(icon.center().x() - size.width() / 2, icon.top() - size.height(), size.width(),
                       size.height());
    EXPECT_TRUE(sameWithinAPixel(frame->geometry(), s.widgetRectOf(under)));
    ASSERT_TRUE(frame->textHasFocus());
    QTest::keyClicks(frame->textView(), QStringLiteral("Buy milk"));
    EXPECT_EQ(frame->textView()->toPlainText(), QStringLiteral("Buy milk"));
    EXPECT_TRUE(note->isOpen());
    EXPECT_TRUE(s.document->isDocumentEdited());

    // The close box writes the text and closes, in the file already while
    // the window flies back into the icon.
    QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeBoxRect().center().toPoint());
    EXPECT_FALSE(note->isOpen());
    EXPECT_FALSE(s.shownFrame(*note));
    EXPECT_EQ(note->contents(), QStringLiteral("Buy milk"));
    EXPECT_FALSE(note->isOpen());

    // At twice the size a double click opens it in the same place of the
    // page, twice as large; a drag of its title bar moves it.
    s.view->zooming().setZoom(2);
    s.scrollTo(under.united(note->bounds()));
    s.doubleClick(note->bounds().center());
    frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(sameWithinAPixel(frame->geometry(), s.widgetRectOf(under)));
    EXPECT_NEAR(frame->width(), 2 * size.width(), 2);
    EXPECT_EQ(frame->textView()->toPlainText(), QStringLiteral("Buy milk"));
    const QPoint grab = frame->titleBarRect().center().toPoint() + QPoint(20, 0);
    QTest::mousePress(frame, Qt::LeftButton, {}, grab);
    QTest::mouseMove(frame, grab + QPoint(30, 20));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, grab + QPoint(30, 20));
    const QRectF moved = under.translated(15, -10);
    EXPECT_TRUE(sameWithinAPixel(frame->geometry(), s.widgetRectOf(moved)));
    // A press in the page writes the text without closing the window.
    frame->textView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(frame->textView(), QStringLiteral(" and eggs"));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({400, 700}));
    EXPECT_EQ(note->contents(), QStringLiteral("Buy milk and eggs"));
    EXPECT_TRUE(s.shownFrame(*note));

    // Saved while open: the text and the open flag go into the file, with a
    // popup linked both ways where the window stands.
    const QByteArray saved = saveAndClose(s);
    ASSERT_FALSE(saved.isEmpty());
    bool available = false;
    QString report;
    if (!ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report) && available)
        ADD_FAILURE() << report.toStdString();
    const QByteArray text = shown(saved, QStringLiteral("pages/1/Annots/1"));
    if (!text.isEmpty()) {
        EXPECT_TRUE(text.contains("/Subtype /Text")) << text.constData();
        EXPECT_TRUE(text.contains("/Contents (Buy milk and eggs)")) << text.constData();
        EXPECT_TRUE(text.contains("/Popup ")) << text.constData();
        const QByteArray popup = shown(saved, QStringLiteral("pages/1/Annots/2"));
        EXPECT_TRUE(popup.contains("/Subtype /Popup")) << popup.constData();
        EXPECT_TRUE(popup.contains("/Open true")) << popup.constData();
        EXPECT_TRUE(popup.contains("/Parent ")) << popup.constData();
    }

    // Reopened, the note opens again by itself where it was left.
    NoteWindow again = openWindow(saved, QStringLiteral("Notes again.pdf"));
    ASSERT_TRUE(again.view);
    again.view->zooming().setZoom(2);
    again.scrollTo(moved);
    note = onlyNote(again.page());
    ASSERT_TRUE(note);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return again.shownFrame(*note) != nullptr; }));
    EXPECT_TRUE(sameWithinAPixel(again.shownFrame(*note)->geometry(), again.widgetRectOf(moved)));
    EXPECT_EQ(again.shownFrame(*note)->textView()->toPlainText(), QStringLiteral("Buy milk and eggs"));
    // The notes of the page, in order, with their table for printing.
    ASSERT_EQ(again.page()->orderedNotes().size(), 1u);
    EXPECT_TRUE(again.page()->generateNotesTable()->toPlainText().contains(QStringLiteral("Buy milk and eggs")));
}

TEST_F(NoteScreenTest, MakingANoteIsOneUndoStepAndItsDeleteBoxAnother)
{
    NoteWindow s = openWindow(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    auto note = placeNote(s, {150, 650});
    ASSERT_TRUE(note);
    ASSERT_TRUE(s.shownFrame(*note));
    // Undo takes the note and its window away; redo brings the note back.
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_FALSE(onlyNote(s.page()));
    EXPECT_FALSE(s.shownFrame(*note));
    ASSERT_TRUE(choose(s.window, QStringLiteral("redo:")));
    EXPECT_EQ(onlyNote(s.page()), note);
    // Put back open, it opens again.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return s.shownFrame(*note) != nullptr; }));

    // The delete box deletes the note; undo brings it back.
    RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    QTest::mouseClick(frame, Qt::LeftButton, {}, frame->deleteBoxRect().center().toPoint());
    EXPECT_FALSE(onlyNote(s.page()));
    ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
    EXPECT_EQ(onlyNote(s.page()), note);

    // Pressed on the close box, moved off, released: nothing; Escape with
    // the text focused closes.
    if (!s.shownFrame(*note))
        s.doubleClick(note->bounds().center());
    frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    const QPoint box = frame->closeBoxRect().center().toPoint();
    QTest::mousePress(frame, Qt::LeftButton, {}, box);
    QTest::mouseMove(frame, box + QPoint(60, 60));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, box + QPoint(60, 60));
    EXPECT_TRUE(s.shownFrame(*note));
    frame->textView()->setFocus();
    QTest::keyClick(frame->textView(), Qt::Key_Escape);
    EXPECT_FALSE(s.shownFrame(*note));
}

TEST_F(NoteScreenTest, TheWindowFliesOutOfItsNoteAndBackAndAHeldDoubleClickShowsTheOpenIcon)
{
    NoteWindow s = openWindow(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    auto note = placeNote(s, {200, 600});
    ASSERT_TRUE(note);
    // A picture of the window leaves the note's icon; the window itself
    // shows, ready for typing, when it lands.
    const QLabel *picture = s.flight();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(sameWithinAPixel(picture->geometry(), s.widgetRectOf(note->bounds())));
    EXPECT_FALSE(s.controllerOf(*note)->frameView()->isVisible());
    RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->textHasFocus());
    QTest::keyClicks(frame->textView(), QStringLiteral("Call back"));
    // Escape hides the window at once and its picture flies back; the text
    // is written before it lands.
    QTest::keyClick(frame->textView(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(s.flight());
    EXPECT_EQ(note->contents(), QStringLiteral("Call back"));
    EXPECT_FALSE(s.shownFrame(*note));
    EXPECT_FALSE(note->isOpen());

    // Selected by a click, then double clicked and held: the open icon
    // shows until the release, which opens the window.
    const QPoint centre = s.at(note->bounds().center());
    const QRect icon = s.widgetRectOf(note->bounds());
    const auto iconPixels = [&] { return s.view->grab(icon).toImage(); };
    windowtest::clicks(s.view, centre, 1);
    ASSERT_EQ(s.view->selection().selection(), RZPDFImprintList{note});
    const QImage closed = iconPixels();
    windowtest::clicks(s.view, centre, 2, {}, true);
    EXPECT_TRUE(note->isPressed());
    EXPECT_TRUE(ledrintest::waitUntil([&] { return iconPixels() != closed; }));
    QTest::mouseRelease(s.view, Qt::LeftButton, {}, centre);
    EXPECT_FALSE(note->isPressed());
    EXPECT_TRUE(s.shownFrame(*note));
    EXPECT_TRUE(ledrintest::waitUntil([&] { return iconPixels() == closed; }));
}

// A comment begun right after a new note keeps the keys: the press that
// begins it puts the note's window away, and the window that opens again
// when the page is drawn does not take them; what is typed is the
// comment's, in the saved file too.
TEST_F(NoteScreenTest, ACommentBegunRightAfterANewNoteKeepsTheKeys)
{
    NoteWindow s = openWindow(windowtest::numberedPages(1, QSizeF(612, 792)));
    ASSERT_TRUE(s.view);
    auto note = placeNote(s, {200, 600});
    ASSERT_TRUE(note);
    const QString noteText = note->contents();
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolComment:")));
    windowtest::dragOnPage(s.view, {300, 560}, {420, 500});
    QTest::keyClicks(s.window->focusWidget(), QStringLiteral("Sa"));
    EXPECT_TRUE(s.shownFrame(*note));
    QTest::keyClicks(s.window->focusWidget(), QStringLiteral("id"));
    ASSERT_TRUE(choose(s.window, QStringLiteral("toolEdit:"), 1000));
    QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({450, 400}));
    QApplication::processEvents();
    EXPECT_EQ(note->contents(), noteText);

    const QByteArray saved = saveAndClose(s);
    const std::unique_ptr<RZPDFDocument> reopened = annotationtest::openDocument(saved);
    ASSERT_TRUE(reopened);
    QStringList comments;
    for (const RZPDFImprintPtr &imprint : reopened->pageAtIndex(0)->imprints())
        if (auto comment = std::dynamic_pointer_cast<RZPDFAnnotationFreeText>(imprint))
            comments.append(comment->plainText());
    EXPECT_EQ(comments, QStringList{QStringLiteral("Said")});
}

TEST_F(NoteScreenTest, NotesOfOtherProgramsOpenInPlaceAlsoOnTurnedPages)
{
    using annotationtest::Annot;
    using annotationtest::Page;
    // A note whose popup another program placed, and a square with a note;
    // the same page once more turned upside down and on its side.
    // (Objects 1 to 4 are the catalogue, the page tree, the font and the
    // page; the annotations follow in order.)
    const QRectF popupRect(130, 420, 220, 160);
    Page page;
    page.cropBox = QRectF(20, 30, 570, 740);
    page.annots = {
        {"/Subtype /Text /Contents (From elsewhere) /T (Ann) /Name /Comment /C [1 0.8 0] /Popup 6 0 R",
         QRectF(100, 600, 20, 20)},
        {"/Subtype /Popup /Open false /Parent 5 0 R", popupRect},
        {"/Subtype /Square /Contents (Square note) /C [0 0 1] /BS << /W 2 >>", QRectF(300, 500, 120, 80)},
    };
    Page turned = page;
    turned.rotate = 180;
    Page onItsSide = page;
    onItsSide.rotate = 90;
    for (const Page &p : {page, turned, onItsSide}) {
        SCOPED_TRACE(p.rotate);
        QByteArray pdf = annotationtest::pdfWithPages({p});
        NoteWindow s = openWindow(pdf, QStringLiteral("Theirs %1.pdf").arg(p.rotate));
        ASSERT_TRUE(s.view);
        auto note = onlyNote(s.page());
        ASSERT_TRUE(note);
        std::shared_ptr<RZPDFAnnotationShape> square;
        for (const RZPDFImprintPtr &imprint : s.page()->imprints())
            if (auto shape = std::dynamic_pointer_cast<RZPDFAnnotationShape>(imprint))
                square = shape;
        ASSERT_TRUE(square);

        s.scrollTo(note->bounds().united(RZPDFAnnotation::pageToEngine(s.page().get()).inverted().mapRect(popupRect)));
        // The first note to open widens the view by a margin on each side
        // of the pages, which stay where they were on screen.
        const double narrow = s.view->bounds().width();
        const QPoint onScreen = s.at(note->bounds().center());
        s.doubleClick(note->bounds().center());
        RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(s.view->bounds().width(), narrow + 300, 0.5);
        EXPECT_LE((s.at(note->bounds().center()) - onScreen).manhattanLength(), 2);
        const double wide = s.view->bounds().width();
        EXPECT_EQ(frame->textView()->toPlainText(), QStringLiteral("From elsewhere"));
        EXPECT_EQ(frame->author(), QStringLiteral("Ann"));
        // Where the other program put it, whichever way the page is turned.
        const QRectF inPage = RZPDFAnnotation::pageToEngine(s.page().get()).inverted().mapRect(popupRect);
        EXPECT_EQ(frame->frameRect(), inPage.translated(s.pageRect().topLeft()));
        // Upside down mirrored through the crop box's centre; turned a
        // quarter clockwise, the file's y runs to the right.
        const QRectF cropped = p.rotate == 180 ? QRectF(20 + 570 - 350, 30 + 740 - 580, 220, 160)
                               : p.rotate == 90 ? QRectF(420 - 30, 20 + 570 - 350, 160, 220)
                                                : QRectF(110, 390, 220, 160);
        EXPECT_EQ(inPage, cropped);
        frame->textView()->selectAll();
        QTest::keyClicks(frame->textView(), QStringLiteral("Answered"));
        QTest::keyClick(frame->textView(), Qt::Key_Escape);
        EXPECT_EQ(note->contents(), QStringLiteral("Answered"));
        // Whoever wrote the note stays its author.
        EXPECT_EQ(note->pdfAnnotation()->title(), QStringLiteral("Ann"));

        // The square's note opens through a popup of its own, whose
        // indicator then stands for the square: a click on it selects it.
        s.scrollTo(square->bounds().adjusted(-100, -200, 100, 40));
        s.doubleClick(square->bounds().center());
        frame = s.shownFrame(*square);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->textView()->toPlainText(), QStringLiteral("Square note"));
        EXPECT_EQ(s.view->bounds().width(), wide);
        ASSERT_TRUE(square->popup());
        QTest::keyClick(frame->textView(), Qt::Key_Escape);
        s.view->selection().select({});
        const QRectF b = square->bounds();
        QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at(QPointF(b.right() + 6, b.bottom() + 6)));
        EXPECT_EQ(s.view->selection().selection(), RZPDFImprintList{square});
        s.doubleClick(square->bounds().center());
        frame = s.shownFrame(*square);
        ASSERT_TRUE(frame);
        // Its delete box takes the note and leaves the square, undoably.
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->deleteBoxRect().center().toPoint());
        EXPECT_TRUE(square->contents().isEmpty());
        EXPECT_TRUE(s.page()->indexOfImprint(square.get()) >= 0);
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        EXPECT_EQ(square->contents(), QStringLiteral("Square note"));

        // The note commands of the selected annotation: Edit Note opens it
        // for typing, Delete Note takes the popup (the square stays), undoably.
        platform::CommandDispatcher &commands = platform::CommandDispatcher::instance();
        s.view->selection().select({square});
        ASSERT_TRUE(commands.perform(QStringLiteral("editNote:"), nullptr, s.window));
        ASSERT_TRUE(s.shownFrame(*square));
        ASSERT_TRUE(commands.perform(QStringLiteral("deleteNote:"), nullptr, s.window));
        EXPECT_FALSE(s.shownFrame(*square));
        EXPECT_FALSE(square->popup());
        EXPECT_TRUE(s.page()->indexOfImprint(square.get()) >= 0);
        ASSERT_TRUE(choose(s.window, QStringLiteral("undo:")));
        EXPECT_TRUE(square->popup());
        EXPECT_EQ(square->contents(), QStringLiteral("Square note"));

        const QByteArray saved = saveAndClose(s);
        const QByteArray text = shown(saved, QStringLiteral("pages/1/Annots/1"));
        ASSERT_FALSE(text.isEmpty()) << "mutool is missing";
        EXPECT_TRUE(text.contains("/Contents (Answered)")) << text.constData();
        EXPECT_TRUE(text.contains("/T (Ann)")) << text.constData();
    }
}

// Reading is not a change: opening and closing the notes another reviewer
// left, by the close key or a second double click, leaves the document
// unedited with nothing to undo, and an autosave leaves its file alone;
// typing into a note is a change.
TEST_F(NoteScreenTest, ReadingNotesLeavesTheDocumentUnchangedAndTypingChangesIt)
{
    using annotationtest::Page;
    Page page;
    page.annots = {
        {"/Subtype /Text /Contents (Read me) /T (Ann) /Popup 6 0 R", QRectF(100, 600, 20, 20)},
        {"/Subtype /Popup /Open false /Parent 5 0 R", QRectF(130, 420, 220, 160)},
        {"/Subtype /Square /Contents (Square note) /T (Ann) /C [0 0 1]", QRectF(300, 500, 120, 80)},
    };
    NoteWindow s = openWindow(annotationtest::pdfWithPages({page}), QStringLiteral("Read.pdf"));
    ASSERT_TRUE(s.view);
    QFile file(s.path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();
    platform::UndoManager *undo = s.document->undoManager();
    const auto note = onlyNote(s.page());
    std::shared_ptr<RZPDFAnnotation> square;
    for (const RZPDFImprintPtr &imprint : s.page()->imprints())
        if (auto shape = std::dynamic_pointer_cast<RZPDFAnnotationShape>(imprint))
            square = shape;
    ASSERT_TRUE(note && square);
    s.scrollTo(QRectF(80, 380, 380, 260));

    for (const std::shared_ptr<RZPDFAnnotation> &read : {std::shared_ptr<RZPDFAnnotation>(note), square}) {
        SCOPED_TRACE(read->contents().toStdString());
        for (const bool byKey : {true, false}) {
            s.doubleClick(read->bounds().center());
            RZPDFNoteSizeDragView *frame = s.shownFrame(*read);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->textView()->toPlainText(), read->contents());
            if (byKey)
                QTest::keyClick(frame->textView(), Qt::Key_Escape);
            else
                s.doubleClick(read->bounds().center());
            EXPECT_FALSE(s.shownFrame(*read));
            EXPECT_FALSE(s.document->isDocumentEdited());
            EXPECT_FALSE(undo->canUndo()) << undo->undoActionName().toStdString();
        }
    }
    bool autosaved = false;
    s.document->autosaveWithImplicitCancellability(false, [&](const platform::Error &) { autosaved = true; });
    ASSERT_TRUE(ledrintest::waitUntil([&] { return autosaved; }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), onDisk);
    file.close();

    s.doubleClick(square->bounds().center());
    RZPDFNoteSizeDragView *frame = s.shownFrame(*square);
    ASSERT_TRUE(frame);
    QTest::keyClicks(frame->textView(), QStringLiteral("Answered"));
    QTest::keyClick(frame->textView(), Qt::Key_Escape);
    EXPECT_EQ(square->contents(), QStringLiteral("Answered"));
    EXPECT_TRUE(s.document->isDocumentEdited());
}

TEST_F(NoteScreenTest, TheWindowKeepsItsLeastSizeAndThePageAndAReadOnlyNoteCannotBeEdited)
{
    using annotationtest::Page;
    Page page;
    page.annots = {{"/Subtype /Text /Contents (Locked text) /F 64", QRectF(100, 600, 20, 18)}};
    NoteWindow s = openWindow(annotationtest::pdfWithPages({page}));
    ASSERT_TRUE(s.view);
    auto note = onlyNote(s.page());
    ASSERT_TRUE(note);
    s.scrollTo(note->bounds().adjusted(-120, -200, 120, 20));
    s.doubleClick(note->bounds().center());
    RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
    ASSERT_TRUE(frame);
    // Read-only: shown, not editable.
    EXPECT_TRUE(frame->textView()->isReadOnly());
    QTest::keyClicks(frame->textView(), QStringLiteral("more"));
    EXPECT_EQ(frame->textView()->toPlainText(), QStringLiteral("Locked text"));

    // The grip dragged up and left stops at 80 by 60 points, its top edge
    // where it was.
    const QRectF start = frame->frameRect();
    QPoint grip = frame->gripRect().center().toPoint();
    QTest::mousePress(frame, Qt::LeftButton, {}, grip);
    QTest::mouseMove(frame, grip - QPoint(400, 400));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, grip - QPoint(400, 400));
    EXPECT_EQ(frame->frameRect().size(), QSizeF(RZPDFNoteSizeDragView::minimumWidth,
                                                RZPDFNoteSizeDragView::minimumHeight));
    EXPECT_EQ(frame->frameRect().bottom(), start.bottom());

    // Ctrl-dragged by its title bar far to the left: it stops 150 points
    // beside the page and the text does not take the keys.
    s.view->setFocus();
    const QPoint title = frame->titleBarRect().center().toPoint();
    QTest::mousePress(frame, Qt::LeftButton, Qt::ControlModifier, title);
    QTest::mouseMove(frame, title - QPoint(2000, 0));
    QTest::mouseRelease(frame, Qt::LeftButton, Qt::ControlModifier, title - QPoint(2000, 0));
    EXPECT_EQ(frame->frameRect().left(), s.pageRect().left() - RZPDFNoteSizeDragView::sideRoom);
    EXPECT_FALSE(frame->textHasFocus());
}

TEST(NoteFrame, AuthorAndDateShareTheirRowWithoutOverlapping)
{
    QFont font;
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    const QString date = QStringLiteral("2026-12-14 06:31:19 +0000");
    const double gap = 6;
    struct Case {
        const char *author;
        double width;
        bool wholeAuthor;
    };
    const Case cases[] = {
        {"root", 192, true},                         // the default note's row
        {"A reviewer with a long name", 192, false}, // at most half the row
        {"", 192, true},
        {"root", 40, false},
    };
    for (const Case &c : cases) {
        const QString author = QString::fromUtf8(c.author);
        const auto [shownAuthor, shownDate] = RZPDFNoteSizeDragView::fittedInfo(metrics, author, date, c.width, gap);
        SCOPED_TRACE(c.author);
        EXPECT_EQ(shownAuthor == author, c.wholeAuthor) << shownAuthor.toStdString();
        const double used = metrics.horizontalAdvance(shownAuthor) + metrics.horizontalAdvance(shownDate)
                          + (shownAuthor.isEmpty() ? 0 : gap);
        EXPECT_LE(used, c.width + 0.5);
        EXPECT_FALSE(shownDate.isEmpty());
    }
}

// A note made here shows in the window as mutool draws the saved file:
// the icon as large, as wide as high and in the same place, however the
// page is turned, and again once the file opened anew is saved untouched.
TEST_F(NoteScreenTest, OnATurnedPageTheSavedRectangleHoldsTheIconShown)
{
    for (const int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        annotationtest::Page turned;
        turned.rotate = turn;
        NoteWindow s = openWindow(annotationtest::pdfWithPages({turned}), QStringLiteral("Turned%1.pdf").arg(turn));
        ASSERT_TRUE(s.view);
        ASSERT_TRUE(choose(s.window, QStringLiteral("toolNote:")));
        s.scrollTo(QRectF(200, 300, 200, 200));
        QTest::mouseClick(s.view, Qt::LeftButton, {}, s.at({300, 400}));
        auto note = onlyNote(s.page());
        ASSERT_TRUE(note);
        RZPDFNoteSizeDragView *frame = s.shownFrame(*note);
        ASSERT_TRUE(frame);
        // Closed, its window leaves the icon in sight once opened again.
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeBoxRect().center().toPoint());
        ASSERT_FALSE(s.shownFrame(*note));
        const QByteArray saved = saveAndClose(s);

        NoteWindow again = openWindow(saved, QStringLiteral("Again%1.pdf").arg(turn));
        ASSERT_TRUE(again.view);
        note = onlyNote(again.page());
        ASSERT_TRUE(note);
        const QRectF around = note->bounds().normalized().adjusted(-12, -12, 12, 12);
        again.scrollTo(around.adjusted(-50, -50, 50, 50));
        const double height = again.page()->bounds().height();
        // mutool's picture of the turned page runs down from the top: its
        // ink box is brought back to page space and into the widget.
        const auto savedIcon = [&](const QByteArray &pdf) {
            bool available = false;
            const QImage drawn = ledrintest::renderWithMutool(pdf, 1, &available);
            EXPECT_TRUE(available) << "mutool is needed";
            const QRect down = QRectF(around.x(), height - around.bottom(), around.width(), around.height())
                                   .toAlignedRect();
            const QRect filled = inkBox(drawn, down);
            return again.widgetRectOf(
                QRectF(filled.x(), height - filled.y() - filled.height(), filled.width(), filled.height()));
        };
        const QRect inFile = savedIcon(saved);
        ASSERT_FALSE(inFile.isEmpty());
        QRect onScreen;
        const bool same = ledrintest::waitUntil([&] {
            onScreen = inkBox(again.view->grab().toImage(), again.widgetRectOf(around));
            return sameWithinAPixel(onScreen, inFile);
        });
        EXPECT_TRUE(same) << sameWithinAPixel(onScreen, inFile).message();
        // Opened and saved again untouched, the file keeps the icon's box.
        const std::optional<QByteArray> resaved =
            again.document->dataOfType(QStringLiteral("application/pdf"), nullptr);
        ASSERT_TRUE(resaved);
        EXPECT_TRUE(sameWithinAPixel(savedIcon(*resaved), inFile));
        again.document->close();
        windowtest::flushDeletes();
    }
}

} // namespace
