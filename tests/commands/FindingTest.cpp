// Reaching page objects from elsewhere: Select All leaves locked and merged
// objects out; a page shown with an object selected; a search hit inside a
// text box edited in place; a hit inside a note opens the note with the
// characters selected, but a note with no text is only selected.
#include "../view/ViewTestSupport.h"

#include "editing/RZPDFDocDisplayFinding.h"
#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFNoteController.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "support/RawPdfBuilder.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

using viewtest::ViewWindow;
using Finding = RZPDFDocDisplayFinding;

namespace {

TEST(FindingTest, SelectAllLeavesLockedAndMergedObjectsOut)
{
    viewtest::resetViewPreferences();
    auto document = viewtest::openDocument(viewtest::numberedPages(1));
    ASSERT_TRUE(document);
    RZPDFPage *page = document->pageAtIndex(0).get();
    const auto free = viewtest::placePicture(page, Qt::red, QRectF(50, 50, 50, 50));
    const auto locked = viewtest::placePicture(page, Qt::green, QRectF(150, 50, 50, 50));
    const auto merged = viewtest::placePicture(page, Qt::blue, QRectF(250, 50, 50, 50));
    ASSERT_TRUE(free && locked && merged);
    locked->setLocked(true);
    merged->setFlatten(true);
    ViewWindow window(std::move(document), 0, QSize(800, 600), false);
    window.view()->toolPalette().setPaletteItemSelects();
    window.view()->selection().selectAllImprints();
    EXPECT_EQ(window.view()->selection().selection(), (RZPDFImprintList{free}));
}

// Two pages; on the second a note saying "hello there" and one with no text.
QByteArray notesOnSecondPage()
{
    std::vector<int> pages;
    ledrintest::RawPdfBuilder b = ledrintest::RawPdfBuilder::withPages(2, &pages);
    const int said = b.add("<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (hello there) >>");
    const int empty = b.add("<< /Type /Annot /Subtype /Text /Rect [200 600 220 620] /Contents () >>");
    b.appendEntries(pages[1], "/Annots [" + QByteArray::number(said) + " 0 R " + QByteArray::number(empty) + " 0 R]");
    return b.data();
}

std::shared_ptr<RZPDFAnnotationText> noteSaying(RZPDFPage *page, const QString &text)
{
    for (const RZPDFImprintPtr &object : page->imprints())
        if (auto note = std::dynamic_pointer_cast<RZPDFAnnotationText>(object); note && note->contents() == text)
            return note;
    return nullptr;
}

TEST(FindingTest, HitsInsideObjectsShowTheirCharacters)
{
    viewtest::resetViewPreferences();
    auto document = viewtest::openDocument(notesOnSecondPage());
    ASSERT_TRUE(document);
    RZPDFPage *second = document->pageAtIndex(1).get();
    QTextDocument words;
    words.setPlainText(QStringLiteral("find me here"));
    auto box = RZPDFTextImprint::imprintWithTextStorage(&words, second);
    ASSERT_TRUE(box && second->insertImprint(box, int(second->imprints().size())));
    box->setRectControlPointsOrigin(QPointF(100, 300), QPointF(300, 340), 0);
    const auto said = noteSaying(second, QStringLiteral("hello there"));
    const auto silent = noteSaying(second, QString());
    ASSERT_TRUE(said && silent);
    ViewWindow window(std::move(document), 0, QSize(800, 600));
    RZPDFDocDisplay *view = window.view();
    ASSERT_TRUE(viewtest::waitUntilSettled(view));

    // An object on another page: that page, the object alone, the selection tool.
    view->toolPalette().setPaletteItemFillsFormAndSelectsText();
    Finding::gotoPageIndexSelectImprint(*view, 1, silent);
    EXPECT_EQ(view->startingPageInView(), 1);
    EXPECT_TRUE(view->toolPalette().paletteItemSelects());
    EXPECT_EQ(view->selection().selection(), (RZPDFImprintList{silent}));

    // Inside a text box: edited in place with the characters selected; the
    // selection tool stays.
    Finding::gotoPageIndexSelectTextFrom(*view, 1, 5, 2, box, true);
    EXPECT_TRUE(view->toolPalette().paletteItemSelects());
    ASSERT_TRUE(RZTextView::fromEditor(box->textEditor()));
    EXPECT_EQ(RZTextView::fromEditor(box->textEditor())->selectedRange().location, 5);
    EXPECT_EQ(RZTextView::fromEditor(box->textEditor())->selectedRange().length, 2);

    // Inside a note: it opens with the characters selected, the text tool chosen.
    RZPDFDocDisplayNotes &notes = RZPDFDocDisplayNotes::of(*view);
    Finding::gotoPageIndexSelectTextFrom(*view, 1, 6, 5, said, true);
    EXPECT_TRUE(view->toolPalette().paletteItemFillsFormAndSelectsText());
    RZPDFNoteController *controller = notes.controllerFor(said.get());
    ASSERT_TRUE(controller && controller->frameView());
    EXPECT_EQ(controller->frameView()->textView()->textCursor().selectedText(), QStringLiteral("there"));

    // A note with no text is selected, not opened.
    Finding::gotoPageIndexSelectTextFrom(*view, 1, 0, 3, silent, true);
    EXPECT_EQ(view->selection().selection(), (RZPDFImprintList{silent}));
    EXPECT_EQ(notes.controllerFor(silent.get()), nullptr);
}

} // namespace
