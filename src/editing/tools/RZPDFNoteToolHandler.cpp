/*
 * Makes a text annotation at the press and opens it for typing once it is on the page. make() only
 * prepares the object; finish() inserts it before asking for its views and controller.
 */
#include "editing/tools/RZPDFNoteToolHandler.h"

#include "editing/RZPDFDocDisplayNotes.h"
#include "editing/RZPDFNoteController.h"
#include "foundation/RZLocalizedString.h"
#include "model/imprints/RZPDFAnnotationText.h"
#include "view/RZPDFDocDisplay.h"

RZPDFImprintPtr RZPDFNoteToolHandler::make(const RZPDFPagePtr &page, const QPointF &origin)
{
    const auto note = RZPDFAnnotationText::imprintWithString(RZLocalizedString(QStringLiteral("Note")), page.get());
    if (!note)
        return nullptr;
    const QSizeF size = note->bounds().normalized().size();
    // The annotation's own bounds give the size, so the far corner is the press plus that size: 20
    // by 20 pressed at (100, 50) spans to (120, 70).
    note->setRectControlPointsOrigin(origin, origin + QPointF(size.width(), size.height()), 0);
    note->normalizeRectangle();
    return note;
}

void RZPDFNoteToolHandler::finish(const RZPDFImprintPtr &object, bool, bool)
{
    insert(object);
    if (const auto note = std::dynamic_pointer_cast<RZPDFAnnotation>(object)) {
        RZPDFDocDisplayNotes &notes = RZPDFDocDisplayNotes::of(m_view);
        notes.assignViews(note, true);
        if (RZPDFNoteController *controller = notes.controllerFor(note.get()))
            controller->selectAndSetFocus();
    }
}
