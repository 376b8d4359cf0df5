// The view's content-text commands: they take the view's text selection
// to the document's page-text edit, and the view follows what the edit
// announces (the corrected text object edited with the selected part
// selected; undone objects closed). The edit itself is tested headless in
// tests/edits.
#include "ViewTestSupport.h"

#include "editing/RZPDFDocDisplayContentText.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "platform/UndoManager.h"
#include "support/PdfFixtureBuilder.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using ledrin::RedactStyle;

using viewtest::ViewWindow;
using ledrintest::PdfFixtureBuilder;
using ContentText = RZPDFDocDisplayContentText;

namespace {

struct Fixture {
    ViewWindow window;
    explicit Fixture(const QByteArray &pdf) : window(pdf, 0, QSize(800, 600), false) {}
    RZPDFDocDisplay *view() const { return window.view(); }
    RZPDFDocument *document() const { return window.document(); }
    RZPDFPagePtr page(int index) const { return document()->pageAtIndex(index); }
    QString text(int index) const
    {
        const auto engine = page(index)->pdfPage();
        engine->prepareForSelection();
        return engine->pageString();
    }
    // Selects characters [from, to] of a page, as a drag over them leaves it.
    void select(int index, int from, int to) const
    {
        view()->setStartingPageInView(index);
        view()->selection().setTextRange({index, from, index, to});
    }
    ContentText &commands() const { return ContentText::of(*view()); }
};

} // namespace

TEST(ContentTextTest, CorrectingEditsTheNewObjectWithTheSelectionSelected)
{
    viewtest::resetViewPreferences();
    auto line = [](const QByteArray &text, int x, int y) {
        return "BT /F1 12 Tf " + QByteArray::number(x) + ' ' + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
    };
    PdfFixtureBuilder::Page p;
    p.content = line("First line here", 72, 700) + line("Second line here", 72, 684) + line("Third line here", 72, 668)
        + line("Next column top", 340, 700);
    Fixture f(PdfFixtureBuilder().addPage(p).data());
    ASSERT_TRUE(f.document());
    const QString text = f.text(0);
    const int from = int(text.indexOf("line here")), to = int(text.indexOf("column")) + 5;
    ASSERT_GT(to, from);
    f.select(0, from, to);
    ASSERT_TRUE(f.commands().correctText(ContentText::Kind::Correct));
    const auto record = f.commands().lastRecord();
    ASSERT_TRUE(record);
    ASSERT_EQ(record->imprints.size(), 2u);
    EXPECT_EQ(record->correctRange.length, to - from + 1);
    // The view edits the first object, the selected characters selected.
    auto first = std::dynamic_pointer_cast<RZPDFTextImprint>(record->imprints[0]);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isEditing());
    RZTextView *editor = RZTextView::fromEditor(first->textEditor());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("line here\u2029Second line here\u2029Third line here"));
    // Undone, the object goes and its editor with it.
    f.document()->undoManager()->undo();
    EXPECT_FALSE(first->isEditing());
    EXPECT_FALSE(first->textEditor());

    // Two characters are two; a caret alone or an unset selection is nothing.
    f.select(0, 0, 1);
    ASSERT_TRUE(f.commands().redactText(RedactStyle::BlackBox));
    EXPECT_EQ(f.commands().lastRecord()->correctRange.length, 2);
    EXPECT_TRUE(f.text(0).startsWith("rst")) << f.text(0).toStdString();
    const auto last = f.commands().lastRecord();
    for (const auto &[a, b] : {std::pair{3, 3}, std::pair{-1, -1}}) {
        f.view()->selection().setTextRange({a < 0 ? -1 : 0, a, b < 0 ? -1 : 0, b});
        EXPECT_FALSE(f.commands().redactText(RedactStyle::BlackBox));
        EXPECT_EQ(f.commands().lastRecord(), last);
    }
}
