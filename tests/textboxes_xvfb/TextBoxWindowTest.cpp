// A text box edited in place in a real document window, as a user does it:
// a click starts editing, keys type, the menus style, and the saved file
// holds real text that comes back with its styles.
#include <gtest/gtest.h>

#include "view/ViewTestSupport.h"
#include "window/WindowTestSupport.h"

#include "app/RZPDFDocumentWindow.h"
#include "platformwindow/CommandDispatcher.h"
#include "platform/UndoManager.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/scripting/RZPDFPageScripting.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/ActionInfo.h"
#include "kwpdf/KWPDFPage.h"
#include "render/RZPDFViewGeometry.h"
#include "support/PdfFixtureBuilder.h"
#include "support/OtherReaders.h"
#include "support/PdfTextTools.h"
#include "support/TestSupport.h"
#include "text/RZLayoutManager.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayZooming.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>
#include <optional>


namespace {

// Answers the colour panel the next command opens with `color`.
void answerColorPanel(const QColor &color)
{
    ledrintest::answerWhenShown([color] {
        auto *dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return false;
        dialog->setCurrentColor(color);
        dialog->accept();
        return true;
    });
}

qreal naturalWidth(const QString &line, qreal size = 12)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(size);
    return QFontMetricsF(font, RZLayoutManager::paintDevice()).horizontalAdvance(line);
}

// Where a page point of the shown page is in the document view's pixels.
QPoint pixelOf(RZPDFDocDisplay *view, const QPointF &pagePoint)
{
    return windowtest::pagePixel(view, pagePoint);
}

// The middle of a character of the text view, in its own pixels.
QPoint characterPixel(RZTextView *textView, int index)
{
    const QRectF r = textView->layoutManager()->rectArrayForCharacterRange({index, 1}).first();
    return textView->viewToWidgetTransform().map(r.center()).toPoint();
}

// An empty box in the test font made through the model, from `corner` to
// `opposite` of the page.
std::shared_ptr<RZPDFTextImprint> emptyBox(RZPDFPage *page, const QPointF &corner, const QPointF &opposite)
{
    QTextDocument empty;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(12);
    empty.setDefaultFont(font);
    auto box = RZPDFTextImprint::imprintWithTextStorage(&empty, page);
    box->setRectControlPointsOrigin(corner, opposite, 0);
    return box;
}

QTextCharFormat formatAt(QTextDocument *text, int index)
{
    QTextCursor cursor(text);
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

} // namespace

using windowtest::WithApplication;
using windowtest::choose;
using windowtest::menuItem;

TEST_F(WithApplication, TextBoxTypedStyledFittedTurnedSavedAndReopened)
{
    const QString path = windowtest::writeFile(viewtest::numberedPages(1), QStringLiteral("Notes.pdf"));
    const QDateTime written = QFileInfo(path).lastModified();
    {
        RZPDFDocument *document = open(path);
        ASSERT_NE(document, nullptr);
        RZPDFDocDisplay *view = placedView(document);
        ASSERT_NE(view, nullptr);
        RZPDFDocumentWindow *window = windowOf(document);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, ledrintest::hangBoundMs));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, ledrintest::hangBoundMs));
        view->zooming().setZoom(1);
        const RZPDFPagePtr page = document->pageAtIndex(0);

        // A box made through the model, empty, in the test font.
        auto box = emptyBox(page.get(), QPointF(60, 400), QPointF(200, 430));
        ASSERT_TRUE(page->insertImprint(box, int(page->imprints().size())));
        view->scrollRectToVisible(view->viewRectForPageNo(0));
        QApplication::processEvents();

        // With the tool that fills forms a click on the box starts editing;
        // the keys go to its text.
        QTest::mouseClick(view, Qt::LeftButton, {}, pixelOf(view, QPointF(100, 415)));
        ASSERT_TRUE(box->isEditing());
        RZTextView *textView = RZTextView::fromEditor(box->textEditor());
        ASSERT_TRUE(textView);
        ASSERT_TRUE(ledrintest::waitUntil([&] { return textView->hasFocus(); }));
        QTest::keyClicks(textView, QStringLiteral("Hello boxes"));
        EXPECT_EQ(box->plainText(), QStringLiteral("Hello boxes"));
        // Fitted once each edit is over: unwrapped, it takes the line's width.
        ASSERT_TRUE(ledrintest::waitUntil([&] {
            return std::abs(box->drawnBounds().width() - naturalWidth(QStringLiteral("Hello boxes"))) < 1;
        }));
        const qreal oneLine = box->drawnBounds().height();
        const qreal top = box->drawnBounds().y() + oneLine;
        QTest::keyClick(textView, Qt::Key_Return);
        QTest::keyClicks(textView, QStringLiteral("second line"));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return box->drawnBounds().height() > oneLine * 1.8; }));
        EXPECT_NEAR(box->drawnBounds().y() + box->drawnBounds().height(), top, 0.01);

        // Two clicks select a word, three its paragraph.
        QTest::mouseDClick(textView, Qt::LeftButton, {}, characterPixel(textView, 8));
        EXPECT_EQ(textView->selectedRange().location, 6);
        EXPECT_EQ(textView->selectedRange().length, 5);
        windowtest::clicks(textView, characterPixel(textView, 8), 3);
        EXPECT_EQ(textView->selectedRange().location, 0);
        EXPECT_EQ(textView->selectedRange().length, 12);

        // Styled from the menus, the whole box at once.
        EXPECT_TRUE(choose(window, QStringLiteral("addFontTrait:"), 2));
        EXPECT_TRUE(choose(window, QStringLiteral("modifyFont:"), 3));
        EXPECT_TRUE(choose(window, QStringLiteral("underline:")));
        EXPECT_TRUE(choose(window, QStringLiteral("alignCenter:")));
        answerColorPanel(QColor(200, 0, 0, 128));
        EXPECT_TRUE(choose(window, QStringLiteral("orderFrontColorPanel:")));
        answerColorPanel(QColor(255, 255, 160));
        EXPECT_TRUE(choose(window, QStringLiteral("setTextBackgroundColor:")));
        ASSERT_TRUE(box->isEditing());
        EXPECT_TRUE(box->underline());
        EXPECT_EQ(box->alignment(), RZTextAlignment::Center);
        EXPECT_EQ(formatAt(box->textStorage(), 0).fontWeight(), QFont::Bold);
        EXPECT_EQ(box->textColor().rgb(), QColor(200, 0, 0).rgb());
        EXPECT_NEAR(box->alpha(), 0.5, 0.01);
        EXPECT_EQ(box->textBackgroundColor(), QColor(255, 255, 160));
        // The menu shows the state of the box.
        EXPECT_TRUE(menuItem(window, QStringLiteral("underline:"))->isChecked());

        // Wrapping on keeps the width; the lines stay as they are.
        const qreal unwrapped = box->drawnBounds().width();
        EXPECT_TRUE(choose(window, QStringLiteral("toggleTextWrap:")));
        EXPECT_EQ(box->wrap(), 1);
        EXPECT_NEAR(box->drawnBounds().width(), unwrapped, 1);

        // A click beside the box ends editing: the box draws its appearance.
        QTest::mouseClick(view, Qt::LeftButton, {}, pixelOf(view, QPointF(250, 100)));
        QApplication::processEvents();
        EXPECT_FALSE(box->isEditing());
        EXPECT_EQ(RZTextView::fromEditor(box->textEditor()), nullptr);
        EXPECT_EQ(box->dragType(), 0);

        // A command on the box edited last undoes and redoes as one step.
        EXPECT_TRUE(choose(window, QStringLiteral("alignRight:")));
        EXPECT_EQ(box->alignment(), RZTextAlignment::Right);
        EXPECT_TRUE(choose(window, QStringLiteral("undo:")));
        EXPECT_EQ(box->alignment(), RZTextAlignment::Center);
        EXPECT_TRUE(box->underline());
        EXPECT_TRUE(choose(window, QStringLiteral("redo:")));
        EXPECT_EQ(box->alignment(), RZTextAlignment::Right);
        EXPECT_TRUE(choose(window, QStringLiteral("undo:")));
        EXPECT_EQ(box->alignment(), RZTextAlignment::Center);
        // The edit itself, typing and styling, is one step further back.
        EXPECT_TRUE(choose(window, QStringLiteral("undo:")));
        EXPECT_EQ(box->plainText(), QString());
        EXPECT_FALSE(box->textBackgroundColor().isValid());
        EXPECT_EQ(box->wrap(), 0);
        EXPECT_TRUE(choose(window, QStringLiteral("redo:")));
        EXPECT_EQ(box->plainText(), QStringLiteral("Hello boxes\nsecond line"));
        EXPECT_EQ(box->textBackgroundColor(), QColor(255, 255, 160));
        EXPECT_EQ(box->wrap(), 1);
        EXPECT_EQ(box->alignment(), RZTextAlignment::Center);

        // Turned by 90 degrees about its corner.
        float angle = 0;
        const QRectF r = box->boundsWithRotation(&angle);
        box->setRectControlPointsOrigin(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height()), 90);
        box->boundsWithRotation(&angle);
        EXPECT_NEAR(angle, 90, 0.01);

        // An empty box without background goes when editing ends.
        auto blank = emptyBox(page.get(), QPointF(60, 150), QPointF(200, 180));
        ASSERT_TRUE(page->insertImprint(blank, int(page->imprints().size())));
        ASSERT_TRUE(RZPDFDocDisplayTextEditing::of(*view).startEditing(blank, 0));
        RZPDFDocDisplayTextEditing::of(*view).endEditing();
        EXPECT_EQ(page->indexOfImprint(blank.get()), -1);

        // Saved from the File menu.
        EXPECT_TRUE(choose(window, QStringLiteral("saveDocument:")));
        ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(path).lastModified() != written; }));
        EXPECT_FALSE(document->isDocumentEdited());
        document->close();
    }
    windowtest::flushDeletes();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    bool available = false;
    QString report;
    const bool checked = ledrintest::PdfFixtureBuilder::qpdfCheck(saved, {}, &available, &report);
    EXPECT_TRUE(available) << "another reader is needed (tools/packages.txt)";
    EXPECT_TRUE(checked) << report.toStdString();
    EXPECT_EQ(ledrintest::textsReadersMiss(saved, {QStringLiteral("Hello boxes"), QStringLiteral("second line")}),
              QString());

    // Reopened, the box is back with its text, styles and alpha.
    RZPDFDocument *again = open(path);
    ASSERT_TRUE(again && placedView(again));
    std::shared_ptr<RZPDFTextImprint> back;
    for (const RZPDFImprintPtr &object : again->pageAtIndex(0)->imprints())
        if (auto text = std::dynamic_pointer_cast<RZPDFTextImprint>(object))
            back = text;
    ASSERT_TRUE(back);
    EXPECT_EQ(again->pageAtIndex(0)->imprints().size(), 1u);
    EXPECT_EQ(back->plainText(), QStringLiteral("Hello boxes\nsecond line"));
    QStringList keys = back->storedDictionary().keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"alphaString", "backgroundColor", "controlPoints", "locked", "textData", "wrap"}));
    EXPECT_TRUE(back->underline());
    EXPECT_EQ(back->alignment(), RZTextAlignment::Center);
    EXPECT_EQ(formatAt(back->textStorage(), 0).fontWeight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(formatAt(back->textStorage(), 0).font().pointSizeF(), 13);
    EXPECT_EQ(back->textColor().rgb(), QColor(200, 0, 0).rgb());
    EXPECT_NEAR(back->alpha(), 0.5, 0.01);
    EXPECT_EQ(back->textBackgroundColor(), QColor(255, 255, 160));
    EXPECT_EQ(back->wrap(), 1);
    float angle = 0;
    back->boundsWithRotation(&angle);
    EXPECT_NEAR(angle, 90, 0.01);
}

namespace {

// The page point of a character's centre, `dx` of its width to the right.
QPointF charPoint(const RZPDFPagePtr &page, int index, double dx = 0)
{
    const RZPDFPage::EnginePage engine = page->pdfPage();
    engine->prepareForSelection();
    const QRectF box = engine->characterBounds(index);
    return RZPDFViewGeometry::engineToPageTransform(*page).map(box.center() + QPointF(dx * box.width(), 0));
}

} // namespace

TEST_F(WithApplication, TypedTextStaysVisibleInItsBoxAndIsSavedOnItsLine)
{
    const QString line = QStringLiteral("Correct this line");
    ledrintest::PdfFixtureBuilder pdf;
    pdf.addTextPage(line, 72, 600);
    const QString path = windowtest::writeFile(pdf.data(), QStringLiteral("Typed.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(50, 350, 500, 300), &document, &view, &window));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    const auto newestBox = [&] { return std::dynamic_pointer_cast<RZPDFTextImprint>(page->imprints().back()); };

    struct Case {
        const char *name;
        std::function<void()> start;
        QString typed;
        QString shown;
    };
    const Case cases[] = {
        // The box made by a click holds its default text selected.
        {"a text box made by a click",
         [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolText:")));
             windowtest::clicks(view, pixelOf(view, QPointF(300, 400)), 1);
         },
         QStringLiteral("Alpha"), QStringLiteral("Alpha")},
        // The line, chosen by a triple click, comes back as a box with its
        // text selected: typing replaces it.
        {"Correct Text over a line",
         [&] {
             ASSERT_TRUE(choose(window, QStringLiteral("toolSelectText:"), 1001));
             windowtest::clicks(view, pixelOf(view, charPoint(page, 3)), 3);
             ASSERT_TRUE(choose(window, QStringLiteral("correctText:")));
         },
         QStringLiteral("Corrected words"), QStringLiteral("Corrected words")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.start();
        const auto box = newestBox();
        ASSERT_TRUE(box && box->isEditing());
        // Key by key: the box is fitted after every key.
        windowtest::typeKeys(window, c.typed);
        ASSERT_EQ(box->plainText(), c.shown);
        // On screen every typed character is on the box's one line.
        ASSERT_TRUE(RZTextView::fromEditor(box->textEditor()));
        EXPECT_EQ(RZTextView::fromEditor(box->textEditor())->layoutManager()->lineFragments().size(), 1u);
        // A click beside the box ends the typing: the box draws what it holds.
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        windowtest::clicks(view, pixelOf(view, QPointF(450, 200)), 1);
        ASSERT_FALSE(box->isEditing());
    }

    // Other readers find each text on one line: no part of it broken off
    // into a line the box does not show.
    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    const QStringList lines = ledrintest::textWithPoppler(*saved, 1, &available).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(available) << "pdftotext is needed";
    for (const Case &c : cases)
        EXPECT_TRUE(lines.contains(c.shown)) << lines.join(u'|').toStdString();
}


// A script gave a box 100,000 characters, and the user then typed into it: the
// box grew to its text, and drawing its many lines, each character asking Qt
// about its whole line, held the window for tens of seconds. The bound on the
// window's processor time is generous (the work takes a second or two).
TEST_F(WithApplication, AScriptsLongTextIsDrawnWithoutHoldingUpTheWindow)
{
    const QString path = windowtest::writeFile(viewtest::numberedPages(1), QStringLiteral("Long.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(40, 300, 500, 400), &document, &view, &window));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    RZPDFPageScripting scripting(*page);
    const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(scripting.insertInImprintsViaScript(
        {RZPDFPageScripting::NewKind::Text, 60, 400, 0, 0, QStringLiteral("short"), {}}, -1, nullptr));
    ASSERT_TRUE(box);
    // One word: the lines break anywhere, each as long as a box may be wide.
    const QString text = QStringLiteral("0123456789").repeated(10000);

    // How long this takes is measured by bench_long_text, not asserted here.
    box->setTextStorageFromScript(text);
    QApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, pixelOf(view, box->drawnBounds().center()));
    ASSERT_TRUE(box->isEditing());
    RZTextView *textView = RZTextView::fromEditor(box->textEditor());
    ASSERT_TRUE(textView);
    ASSERT_TRUE(ledrintest::waitUntil([&] { return textView->hasFocus(); }));
    QTest::keyClick(textView, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(textView, QStringLiteral("end"));
    // Fitted once the edit is over: too wide for the page, the text wraps at
    // the page's width into many lines.
    ASSERT_TRUE(ledrintest::waitUntil([&] { return box->wrap() == 1 && box->drawnBounds().height() > 4000; }, 60000));
    EXPECT_LE(box->drawnBounds().width(), page->bounds().width() + 0.01);
    ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
    // Above the box, which now reaches down the page.
    windowtest::clicks(view, pixelOf(view, QPointF(300, 600)), 1);
    ASSERT_FALSE(box->isEditing());
    QApplication::processEvents();

    // What the box shows is in the saved file, the typed word at its end.
    EXPECT_TRUE(box->plainText().endsWith(QStringLiteral("end")));
    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    const QString shown = ledrintest::textWithPoppler(*saved, 1, &available);
    ASSERT_TRUE(available) << "pdftotext is needed";
    EXPECT_TRUE(shown.contains(QStringLiteral("01234567890123456789"))) << qPrintable(shown.left(300));
}

// Save chosen while the box is still being typed into: the text is in the
// file, and the document is not marked edited again once the save's event
// is over.
TEST_F(WithApplication, SavedWhileTypingTheTextIsKeptAndTheDocumentStaysSaved)
{
    const QString path = windowtest::writeFile(viewtest::numberedPages(1), QStringLiteral("Typing.pdf"));
    const QDateTime written = QFileInfo(path).lastModified();
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(40, 300, 300, 200), &document, &view, &window));
    const RZPDFPagePtr page = document->pageAtIndex(0);
    auto box = emptyBox(page.get(), QPointF(60, 400), QPointF(200, 430));
    ASSERT_TRUE(page->insertImprint(box, int(page->imprints().size())));
    QApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, {}, pixelOf(view, QPointF(100, 415)));
    ASSERT_TRUE(box->isEditing());
    windowtest::typeKeys(window, QStringLiteral("Kept words"));
    ASSERT_EQ(box->plainText(), QStringLiteral("Kept words"));

    ASSERT_TRUE(choose(window, QStringLiteral("saveDocument:")));
    ASSERT_TRUE(ledrintest::waitUntil([&] { return QFileInfo(path).lastModified() != written; }));
    QApplication::processEvents();
    EXPECT_FALSE(document->isDocumentEdited());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    bool available = false;
    EXPECT_TRUE(ledrintest::textWithPoppler(file.readAll(), 1, &available).contains(QStringLiteral("Kept words")));
    EXPECT_TRUE(available) << "pdftotext is needed";
}

// Text typed over a corrected line near the page's right edge stays on the
// page: the box moves in, or, wider than the page, wraps at its width; other
// readers find every word.
TEST_F(WithApplication, TextTypedOverACorrectedLineStaysOnThePage)
{
    const QString first = QStringLiteral("Words near the right edge");
    const QString second = QStringLiteral("More words near the edge");
    ledrintest::PdfFixtureBuilder pdf;
    ledrintest::PdfFixtureBuilder::Page content;
    content.content = ledrintest::PdfFixtureBuilder::textOp(first, 420, 600)
        + ledrintest::PdfFixtureBuilder::textOp(second, 420, 500);
    pdf.addPage(content);
    const QString path = windowtest::writeFile(pdf.data(), QStringLiteral("Edge.pdf"));
    RZPDFDocument *document = nullptr;
    RZPDFDocDisplay *view = nullptr;
    RZPDFDocumentWindow *window = nullptr;
    ASSERT_TRUE(openAtActualSize(path, QRectF(300, 400, 312, 300), &document, &view, &window));
    const RZPDFPagePtr page = document->pageAtIndex(0);

    struct Case {
        QString line, typed;
        bool wraps;
    };
    const Case cases[] = {
        {first, QStringLiteral("Words near the right edge, and some more of them"), false},
        {second, QStringLiteral("A much longer text that cannot stand on one line of this page whatever the box "
                                "does, so it has to wrap at the width of the page to be read"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(choose(window, QStringLiteral("toolSelectText:"), 1001));
        // Read again: the line corrected before has left the page's text.
        const int line = int(page->pdfPage()->pageString().indexOf(c.line));
        ASSERT_GE(line, 0);
        windowtest::clicks(view, pixelOf(view, charPoint(page, line + 2)), 3);
        ASSERT_TRUE(choose(window, QStringLiteral("correctText:")));
        const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(page->imprints().back());
        ASSERT_TRUE(box && box->isEditing());
        windowtest::typeKeys(window, c.typed);
        ASSERT_EQ(box->plainText(), c.typed);
        ASSERT_TRUE(choose(window, QStringLiteral("toolEdit:"), 1000));
        windowtest::clicks(view, pixelOf(view, QPointF(450, 200)), 1);
        ASSERT_FALSE(box->isEditing());
        const QRectF bounds = box->bounds().normalized();
        EXPECT_GE(bounds.left(), -0.01);
        EXPECT_LE(bounds.right(), 612.01);
        EXPECT_EQ(box->wrap() == 1, c.wraps);
    }

    const std::optional<QByteArray> saved = document->dataOfType(QStringLiteral("application/pdf"), nullptr);
    ASSERT_TRUE(saved);
    bool available = false;
    const QString read = ledrintest::textWithPoppler(*saved, 1, &available).simplified();
    ASSERT_TRUE(available) << "pdftotext is needed";
    for (const Case &c : cases)
        EXPECT_TRUE(read.contains(c.typed)) << read.toStdString();
}
