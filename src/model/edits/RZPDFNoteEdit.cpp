/*
 * Writes a note's text, author, date and window state straight to the engine annotation. Script
 * text goes through an open editor if there is one; otherwise it reaches the same write() helper
 * as writeText. The engine annotation or its popup may be missing, and the writes to it are then
 * skipped.
 */
#include "model/edits/RZPDFNoteEdit.h"

#include "kwpdf/KWPDFAnnotation.h"
#include "kwpdf/KWPDFAnnotationFreeText.h"
#include "kwpdf/KWPDFAnnotationPopup.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "model/imprints/RZPDFAnnotationFreeText.h"
#include "model/imprints/RZPDFNoteEditor.h"

#include <QDateTime>

namespace {

void write(KWPDFAnnotation &engine, const QString &text)
{
    engine.setContents(text);
    engine.setTitle(RZPDFAnnotation::authorAfterEdit(engine.title()));
    engine.setModified(QDateTime::currentDateTime());
}

} // namespace

bool RZPDFNoteEdit::writeText(RZPDFAnnotation &note, const QString &text)
{
    const auto engine = note.pdfAnnotation();
    if (!engine)
        return false;
    const QString contents = engine->contents();
    // A null and an empty QString compare equal, so isNull() is asked first; otherwise writing an
    // empty text to a note without contents would be taken for no change.
    if (!contents.isNull() && contents == text)
        return false;
    write(*engine, text);
    return true;
}

void RZPDFNoteEdit::writeTextFromScript(RZPDFAnnotation &note, const QString &text)
{
    if (note.hasVisibleNoteEditor()) {
        note.noteController()->setNoteText(text);
        note.noteController()->commitTextChange();
    } else if (const auto engine = note.pdfAnnotation()) {
        write(*engine, text);
    }
    note.markDocumentChanged();
}

void RZPDFNoteEdit::writeTextFromScript(RZPDFAnnotationFreeText &comment, const QString &text)
{
    if (comment.textFrame()) {
        comment.setTextStorageFromScript(text);
        comment.fitSizeBox();
    } else if (const auto engine = comment.pdfAnnotation()) {
        write(*engine, text);
        comment.showContents();
    }
    // A comment that is on no page has no document to mark.
    const RZPDFPagePtr owner = comment.page();
    if (RZPDFDocument *document = owner ? owner->document() : nullptr)
        document->updateChangeCount(platform::Document::ChangeDone);
}

bool RZPDFNoteEdit::placeWindow(RZPDFAnnotation &note, const QRectF &inEngine)
{
    const auto engine = note.pdfAnnotation();
    const auto popup = engine ? engine->popup() : nullptr;
    // An unchanged rectangle counts as not moved, and the popup is left untouched.
    if (!popup || QRectF(popup->location(), popup->size()) == inEngine)
        return false;
    popup->setLocation(inEngine.topLeft());
    popup->setSize(inEngine.size());
    return true;
}

void RZPDFNoteEdit::setWindowOpen(RZPDFAnnotation &note, bool open)
{
    const auto engine = note.pdfAnnotation();
    if (const auto popup = engine ? engine->popup() : nullptr)
        popup->setOpen(open);
}
