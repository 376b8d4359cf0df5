/*
 * Takes the view to a found object or to a stretch of text inside one. Both jumps first drop old
 * text selections, then change page, set a tool and select the object. The text jump goes on to
 * mark the characters, in a text box opened for editing or in the note of an annotation.
 */
#include "editing/RZPDFDocDisplayFinding.h"

#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFDocDisplayTextEditing.h"
#include "editing/RZPDFNoteController.h"
#include "editing/RZPDFNoteSizeDragView.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFTextImprint.h"
#include "render/RZPDFViewGeometry.h"
#include "text/RZTextRange.h"
#include "textview/RZTextView.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocDisplayPalette.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// A text selection of the page goes, and every text box of the editing
// page drops its own.
void clearTextSelections(RZPDFDocDisplay &view)
{
    // A range may have a start page while nothing counts as selected; it is dropped too. With
    // neither, a redraw is enough.
    if (view.selection().hasTextSelection() || view.selection().textRange().startPage >= 0)
        view.selection().selectNoneText();
    else
        view.selection().selectionNeedsDisplay();
}

// Covers the editing page as it is at the call. Boxes without a text view are passed over.
void collapseTextBoxes(RZPDFDocDisplay &view)
{
    const RZPDFPagePtr page = view.editingPage();
    if (!page)
        return;
    for (const RZPDFImprintPtr &object : page->imprints())
        if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object))
            if (RZTextView *text = RZTextView::fromEditor(box->textEditor())) {
                // An empty range at the start removes the highlight and leaves the text alone.
                text->setSelectedRange(RZTextRange{0, 0});
                RZPDFDocDisplayFinding::redrawImprint(view, object);
            }
}

} // namespace

// The object is selected before the last step, which centres whatever the selection then holds.
void RZPDFDocDisplayFinding::gotoPageIndexSelectImprint(RZPDFDocDisplay &view, qint64 pageNo,
                                                        const RZPDFImprintPtr &object)
{
    clearTextSelections(view);
    collapseTextBoxes(view);
    view.navigation().gotoPageNoNoFocus(pageNo);
    view.toolPalette().setPaletteItemSelects();
    view.selection().select({object});
    view.navigation().centerSelectionInVisibleArea();
}

void RZPDFDocDisplayFinding::gotoPageIndexSelectTextFrom(RZPDFDocDisplay &view, qint64 pageNo, qint64 start,
                                                         qint64 length, const RZPDFImprintPtr &object, bool openPopup)
{
    if (!object)
        return;
    clearTextSelections(view);
    view.navigation().gotoPageNo(pageNo);
    collapseTextBoxes(view);
    view.selection().selectNone();
    // Text boxes and comments keep the selection tool; the text of another
    // annotation is read with the text tool.
    const RZPDFImprint::Kind kind = object->kind();
    if (openPopup && kind != RZPDFImprint::Kind::Text && kind != RZPDFImprint::Kind::AnnotationFreeText)
        view.toolPalette().setPaletteItemFillsFormAndSelectsTextLeavingSelection();
    else
        view.toolPalette().setPaletteItemSelects();
    view.selection().select({object});
    // Negative values become 0 separately: start -1 with length 5 gives characters 0 to 5, not a
    // shortened range.
    const int from = int(std::max<qint64>(0, start));
    const int count = int(std::max<qint64>(0, length));
    if (const auto box = std::dynamic_pointer_cast<RZPDFTextImprint>(object)) {
        // If editing does not start, the box stays selected as an object and no characters are
        // marked.
        if (RZPDFDocDisplayTextEditing::of(view).startEditing(box, view.startingPageInView()))
            if (RZTextView *text = RZTextView::fromEditor(box->textEditor()))
                text->setSelectedRange(RZTextRange{from, count});
        return;
    }
    const auto annotation = std::dynamic_pointer_cast<RZPDFAnnotation>(object);
    // A note with nothing in it is not opened.
    if (!annotation || !openPopup || !annotation->supportsPopups() || annotation->contents().isEmpty())
        return;
    RZPDFDocDisplayNotes &notes = RZPDFDocDisplayNotes::of(view);
    notes.assignViews(annotation, !annotation->isOpen());
    RZPDFNoteController *controller = notes.controllerFor(annotation.get());
    QPlainTextEdit *text = controller && controller->frameView() ? controller->frameView()->textView() : nullptr;
    if (!text)
        return;
    QTextCursor cursor(text->document());
    // A QTextDocument counts its closing paragraph separator, so the last cursor position is
    // characterCount() - 1. For "hello" that is 5: start 3 with length 10 marks "lo", and start 8
    // leaves an empty selection at the end.
    const int end = std::min(from + count, text->document()->characterCount() - 1);
    cursor.setPosition(std::min(from, end));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    text->setTextCursor(cursor);
}

// Does nothing when there is no document or object, or when the object is on no page of the
// document. Otherwise the drawn bounds are converted from page to view coordinates, using the
// rectangle of the page that holds the object.
void RZPDFDocDisplayFinding::redrawImprint(RZPDFDocDisplay &view, const RZPDFImprintPtr &object)
{
    const RZPDFDocument *document = view.document();
    const int index = document && object ? document->pageIndexOfImprint(object.get()) : -1;
    if (index < 0)
        return;
    view.redisplayViewRect(RZPDFViewGeometry::pageToView(object->drawnBounds(), view.viewRectForPageNo(index)));
}
