// Editing in the text view through real key and mouse events.
#include <gtest/gtest.h>

#include "text/RZLayoutManager.h"
#include "textview/RZTextView.h"
#include "text/RZTextViewHost.h"
#include "text/RtfWriter.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using ledrin::RtfWriter;

namespace {

// Clearing the view's own focus stands in for moving it elsewhere, so one focusDocumentView call
// also sets off the view's focus loss, and with it the resign callback counted here.
struct RecordingHost : RZTextViewHost {
    int focusReturns = 0;
    int resigns = 0;
    void focusDocumentView(RZTextView *view) override
    {
        ++focusReturns;
        view->clearFocus();
    }
    void textViewDidResignFirstResponder(RZTextView *) override { ++resigns; }
};

// A view inside a shown and focused window, so that keys and clicks go through Qt's event
// delivery. The document is declared before the window because members are destroyed in reverse:
// the window deletes its child view first, while the document it shows still exists.
struct EditingFixture {
    QTextDocument text;
    QWidget window;
    RZTextView *view = nullptr;

    explicit EditingFixture(QSizeF size = QSizeF(300, 120))
    {
        text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        window.resize(400, 300);
        view = new RZTextView(&text, &window);
        view->setFrame(QRectF(QPointF(20, 20), size));
        window.show();
        // A widget gets keyboard focus only in the active window, so activation comes before
        // setFocus; the later hasFocus check depends on it.
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }
    // The middle of a character's box, in view coordinates.
    QPoint pointOf(int index)
    {
        const QRectF r = view->layoutManager()->rectArrayForCharacterRange({index, 1}).first();
        // Rounding the exact middle may land on either half of the character, so this point suits
        // word and paragraph picks. Caret clicks choose a point clearly to one side.
        return QPointF(r.center().x(), r.center().y() - 1).toPoint();
    }
    QString selected() const { return view->textCursor().selectedText(); }
};

} // namespace

TEST(RZTextViewEditing, TypingAndWordAndParagraphSelection)
{
    EditingFixture f;
    QTest::keyClicks(f.view, "Hello there");
    QTest::keyClick(f.view, Qt::Key_Return);
    QTest::keyClicks(f.view, "second line");
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello there\nsecond line"));
    QTest::keyClick(f.view, Qt::Key_Backspace);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello there\nsecond lin"));
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello there\nsecond line"));

    QTest::mouseDClick(f.view, Qt::LeftButton, {}, f.pointOf(8));
    EXPECT_EQ(f.selected(), QStringLiteral("there"));
    // A third click soon after selects the paragraph with its break.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.pointOf(8));
    // The line's 11 characters plus its break make 12.
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{0, 12}));

    // A click in the left half of a character puts the caret before it.
    const QRectF s = f.view->layoutManager()->rectArrayForCharacterRange({12, 1}).first();
    // The 500 ms delay separates this click from the series before it, so it places a caret
    // instead of counting as one more click.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPointF(s.left() + 1, s.center().y()).toPoint(), 500);
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{12, 0}));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(f.view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), QStringLiteral("sec"));
    QTest::keyClicks(f.view, "X");
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello there\nXond line"));

    QTest::keyClick(f.view, Qt::Key_Up);
    // The caret stood after the X, one character into its line. Letter widths differ, so the index
    // is only bounded here.
    EXPECT_LE(f.view->selectedRange().location, 2);
    QTest::keyClick(f.view, Qt::Key_Up);
    EXPECT_EQ(f.view->selectedRange().location, 0);
    QTest::keyClick(f.view, Qt::Key_Down);
    QTest::keyClick(f.view, Qt::Key_Down);
    // characterCount includes the document's final paragraph separator, so the last caret position
    // is one less: 21 for these 21 characters.
    EXPECT_EQ(f.view->selectedRange().location, f.text.characterCount() - 1);
    QTest::keyClick(f.view, Qt::Key_Home);
    EXPECT_EQ(f.view->selectedRange().location, 12);
}

TEST(RZTextViewEditing, SingleLineFieldsStayOnOneLine)
{
    EditingFixture f(QSizeF(200, 40));
    f.view->setMultiline(false);
    f.view->setCentersVerticallyForSingleLine(true);
    QTest::keyClicks(f.view, "one");
    // Return adds no break here and the caret stays, so the next keys continue the same line.
    QTest::keyClick(f.view, Qt::Key_Return);
    QTest::keyClicks(f.view, " two");
    EXPECT_EQ(f.text.blockCount(), 1);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("one two"));
    // The centred line is hit where it is drawn: around the middle.
    const QRectF r = f.view->layoutManager()->rectArrayForCharacterRange({1, 1}).first();
    const qreal shift = f.view->singleLineCentringOffset();
    EXPECT_GT(shift, 5);
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPointF(r.left() + 1, r.center().y() + shift).toPoint());
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{1, 0}));

    QApplication::clipboard()->setText(QStringLiteral("pasted\nlines"));
    f.view->performAction(QStringLiteral("paste:"));
    EXPECT_EQ(f.text.blockCount(), 1);
    // The paste lands at caret 1, between "o" and "ne", and its line break turns into a space so
    // that the field keeps one block.
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("opasted linesne two"));
}

TEST(RZTextViewEditing, CombFieldAndReflectedView)
{
    EditingFixture f(QSizeF(100, 30));
    // Five cells over a width of 100 are 20 wide each, so the third spans 40 to 60 with its middle
    // at 50: a click at 55 goes after it, one at 42 before it.
    f.view->setCombingCount(5);
    QTest::keyClicks(f.view, "12345");
    // Clicks land by cells: the right half of the third cell is after it.
    const qreal y = f.view->layoutManager()->rectArrayForCharacterRange({0, 1}).first().center().y();
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(55, int(y)), 500);
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{3, 0}));
    QTest::mouseClick(f.view, Qt::LeftButton, {}, QPoint(42, int(y)), 500);
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{2, 0}));

    EditingFixture r(QSizeF(200, 60));
    r.view->setReflectVertically(true);
    QTest::keyClicks(r.view, "mirror text");
    // The box comes in unreflected layout coordinates; 60 minus its y gives the place in the
    // 60-high view where the word appears.
    const QRectF box = r.view->layoutManager()->rectArrayForCharacterRange({7, 1}).first();
    // Drawn upside down: the line sits at the bottom of the view.
    QTest::mouseDClick(r.view, Qt::LeftButton, {}, QPointF(box.center().x(), 60 - box.center().y()).toPoint());
    EXPECT_EQ(r.selected(), QStringLiteral("text"));
}

TEST(RZTextViewEditing, PastePlainOrRichAndFontCommands)
{
    QTextDocument rich;
    rich.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    QTextCursor(&rich).insertText(QStringLiteral("bold"), bold);
    const auto putOnClipboard = [&] {
        // The clipboard takes ownership of the mime data, so each call needs a new object.
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("bold"));
        mime->setData(QStringLiteral("text/rtf"), RtfWriter::write(rich));
        QApplication::clipboard()->setMimeData(mime);
    };

    EditingFixture f;
    putOnClipboard();
    f.view->paste();
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("bold"));
    EXPECT_EQ(f.text.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

    EditingFixture plain;
    // The clipboard offers both forms again; with this flag the text arrives without the bold and
    // colour of the RTF.
    plain.view->setHandlePlainTextOnlyOnPaste(true);
    putOnClipboard();
    QTest::keyClick(plain.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain.text.toPlainText(), QStringLiteral("bold"));
    EXPECT_NE(plain.text.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(plain.text.begin().begin().fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));

    // Copy puts both plain text and RTF on the clipboard.
    f.view->selectAll();
    f.view->copy();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), QStringLiteral("bold"));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));

    // Each command moves the size of the selected text by one point: 12 becomes 13, and two
    // decreases then give 11.
    EXPECT_TRUE(f.view->performAction(QStringLiteral("increaseFontSize:")));
    EXPECT_EQ(f.text.begin().begin().fragment().charFormat().fontPointSize(), 13);
    f.view->decreaseFontSize();
    f.view->decreaseFontSize();
    EXPECT_EQ(f.text.begin().begin().fragment().charFormat().fontPointSize(), 11);

    // While colour changes are unwanted, changeColor leaves the red that came with the paste.
    f.view->setWantsTextColorChanges(false);
    f.view->changeColor(Qt::green);
    EXPECT_EQ(f.text.begin().begin().fragment().charFormat().foreground().color(), QColor(200, 0, 0));
    f.view->setWantsTextColorChanges(true);
    f.view->changeColor(Qt::green);
    EXPECT_EQ(f.text.begin().begin().fragment().charFormat().foreground().color(), QColor(Qt::green));
}

TEST(RZTextViewEditing, ControlPeriodEndsTypingAndLosingFocusEndsEditing)
{
    EditingFixture f;
    RecordingHost host;
    f.view->setHost(&host);
    QSignalSpy ended(f.view, &RZTextView::textDidEndEditing);
    QTest::keyClicks(f.view, "abc");
    ASSERT_TRUE(f.view->hasFocus());
    // The key is a command and adds no text. The view asks the host to take the focus, the host
    // clears it, and the focus loss emits textDidEndEditing and reports the resignation, each
    // once.
    QTest::keyClick(f.view, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_EQ(host.focusReturns, 1);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("abc"));
    EXPECT_FALSE(f.view->hasFocus());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(host.resigns, 1);

    f.view->setFocus();
    // Keypad Enter leaves the view the same way and, unlike Return, adds no line break.
    QTest::keyClick(f.view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(host.focusReturns, 2);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("abc"));

    // A view that may not be edited still shows and selects.
    f.view->setEditable(false);
    // Focus is set again so that the keys do reach the view and are dropped there.
    f.view->setFocus();
    QTest::keyClicks(f.view, "zzz");
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("abc"));
}
