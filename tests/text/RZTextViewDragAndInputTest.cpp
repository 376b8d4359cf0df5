// Dragging selected text out of a text view and typing through an input
// method (composed text shown while it is being composed).
#include <gtest/gtest.h>

#include "text/RZLayoutManager.h"
#include "textview/RZTextView.h"
#include "text/RtfReader.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

using ledrin::RtfReader;

namespace {

struct ViewInWindow {
    QTextDocument text;
    QWidget window;
    RZTextView *view = nullptr;

    explicit ViewInWindow(const QString &content, QPointF origin = QPointF(20, 20))
    {
        text.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 12));
        text.setPlainText(content);
        window.resize(400, 300);
        view = new RZTextView(&text, &window);
        view->setFrame(QRectF(origin, QSizeF(300, 60)));
        window.show();
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }
    // A quarter into a character's box: a click there puts the caret before it.
    QPoint pointOf(int index)
    {
        const QRectF r = view->layoutManager()->rectArrayForCharacterRange({index, 1}).first();
        return QPointF(r.left() + r.width() / 4, r.center().y() - 1).toPoint();
    }
    bool boldAt(int index) const
    {
        QTextCursor c(const_cast<QTextDocument *>(&text));
        c.setPosition(index + 1);
        return c.charFormat().fontWeight() == QFont::Bold;
    }
};

} // namespace

TEST(RZTextViewDragAndInput, SelectedTextDragsOutAsPlainTextAndRtf)
{
    ViewInWindow f(QStringLiteral("Hello brave world"));
    QTextCursor brave(&f.text);
    brave.setPosition(6);
    brave.setPosition(11, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    brave.mergeCharFormat(bold);
    f.view->setSelectedRange({6, 5});

    const std::unique_ptr<QMimeData> mime(f.view->mimeDataForSelection());
    ASSERT_TRUE(mime);
    EXPECT_EQ(mime->text(), QStringLiteral("brave"));
    const std::unique_ptr<QTextDocument> rich = RtfReader::read(mime->data(QStringLiteral("text/rtf")));
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->toPlainText(), QStringLiteral("brave"));
    QTextCursor inRich(rich.get());
    inRich.setPosition(1);
    EXPECT_EQ(inRich.charFormat().fontWeight(), QFont::Bold);

    // A press on the selection and a move past the drag distance drag it
    // (offscreen it lands nowhere): the selection does not follow the mouse.
    const QPoint start = f.pointOf(8);
    QTest::mousePress(f.view, Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view, start + QPoint(40, 0));
    QTest::mouseRelease(f.view, Qt::LeftButton, {}, start + QPoint(40, 0));
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{6, 5}));
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello brave world"));
    // Without a drag the caret goes where the button came up.
    QTest::mouseClick(f.view, Qt::LeftButton, {}, start, 500);
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{8, 0}));

    // Dropped into another view, the text goes in at the drop point with
    // its styles, and the source keeps its text.
    ViewInWindow other(QStringLiteral("AB"), QPointF(20, 120));
    const QPointF at(other.pointOf(1));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other.view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other.view, &move);
    // The drop caret shows before the character under the pointer.
    EXPECT_EQ(other.view->drawInsertionPointOnDrag(), 1);
    QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(other.view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(other.text.toPlainText(), QStringLiteral("AbraveB"));
    EXPECT_TRUE(other.boldAt(2));
    EXPECT_FALSE(other.boldAt(0));
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("Hello brave world"));
}

TEST(RZTextViewDragAndInput, ComposedTextShowsUnderlinedAndCommitsAsTyped)
{
    ViewInWindow f(QStringLiteral("ad"));
    f.view->setSelectedRange({1, 0});
    const QRectF caretBefore = f.view->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    int changes = 0;
    QObject::connect(&f.text, &QTextDocument::contentsChanged, [&] { ++changes; });
    const auto compose = [&](const QString &preedit) {
        QList<QInputMethodEvent::Attribute> attributes{
            {QInputMethodEvent::Cursor, int(preedit.length()), 1, QVariant()}};
        QInputMethodEvent event(preedit, attributes);
        QApplication::sendEvent(f.view, &event);
    };

    // Shown in place with an underline; the text itself waits.
    compose(QStringLiteral("b"));
    compose(QStringLiteral("bc"));
    QTextDocument *shown = f.view->layoutManager()->textStorage();
    EXPECT_EQ(shown->toPlainText(), QStringLiteral("abcd"));
    EXPECT_EQ(f.view->layoutManager()->characterFormatAtIndex(2).underlineStyle(),
              QTextCharFormat::SingleUnderline);
    EXPECT_NE(f.view->layoutManager()->characterFormatAtIndex(3).underlineStyle(),
              QTextCharFormat::SingleUnderline);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("ad"));
    EXPECT_EQ(f.view->textStorage(), &f.text);
    EXPECT_EQ(changes, 0);
    // The input method is told where the caret stands: after the composed
    // text, in the view's pixels; the surrounding text is the real one.
    const QRectF caret = f.view->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_GT(caret.center().x(), caretBefore.center().x() + 10);
    EXPECT_NEAR(caret.center().y(), caretBefore.center().y(), 0.5);
    EXPECT_EQ(f.view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ad"));
    EXPECT_EQ(f.view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    // The commit goes in as typed text, in one undoable step.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("BC"));
    QApplication::sendEvent(f.view, &commit);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("aBCd"));
    EXPECT_EQ(f.view->layoutManager()->textStorage(), &f.text);
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{3, 0}));
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("ad"));
    QTest::keyClick(f.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("aBCd"));

    // Composing over a selection replaces it; a click elsewhere keeps what
    // was composed as typed and moves the caret.
    f.view->setSelectedRange({1, 2});
    compose(QStringLiteral("xy"));
    EXPECT_EQ(f.view->layoutManager()->textStorage()->toPlainText(), QStringLiteral("axyd"));
    QTest::mouseClick(f.view, Qt::LeftButton, {}, f.pointOf(0), 500);
    EXPECT_EQ(f.text.toPlainText(), QStringLiteral("axyd"));
    EXPECT_EQ(f.view->selectedRange(), (RZTextRange{0, 0}));
}
