/*
 * Opens, finds, commits and closes the note editors of one document view. It keeps no list of its
 * own: the controllers are looked up among the view's direct children each time, so an editor
 * counts for as long as it is parented there. Notes that were left open are collected while a page
 * is prepared for drawing and opened from the event loop afterwards.
 */
#include "editing/RZPDFDocDisplayNotes.h"

#include "editing/RZPDFNoteController.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "view/RZPDFDocDisplay.h"

#include <QPointer>
#include <QTimer>

RZPDFDocDisplayNotes::RZPDFDocDisplayNotes(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayNotes"));
}

std::vector<RZPDFNoteController *> RZPDFDocDisplayNotes::controllers() const
{
    // The result is a separate list, so callers can tear controllers down while looping over it.
    // Controllers whose annotation is gone are left out.
    std::vector<RZPDFNoteController *> result;
    for (RZPDFNoteController *controller :
         m_view.findChildren<RZPDFNoteController *>(QString(), Qt::FindDirectChildrenOnly))
        if (controller->annotation())
            result.push_back(controller);
    return result;
}

RZPDFNoteController *RZPDFDocDisplayNotes::controllerFor(const RZPDFAnnotation *annotation) const
{
    for (RZPDFNoteController *controller : controllers())
        if (controller->annotation().get() == annotation)
            return controller;
    return nullptr;
}

RZPDFNoteController *RZPDFDocDisplayNotes::makeController(const std::shared_ptr<RZPDFAnnotation> &annotation)
{
    // Reusing the view's own controller must come first, because the step below would otherwise
    // tear it down.
    if (RZPDFNoteController *existing = controllerFor(annotation.get()))
        return existing;
    // An editor of another view on the same annotation is taken down first:
    // one note window per annotation.
    if (annotation->noteController())
        annotation->noteController()->tearDown();
    auto *controller = new RZPDFNoteController(m_view, annotation);
    // Detaching the controller at once takes it out of later lookups; the deletion itself waits
    // for the event loop, as the controller is still emitting its signal.
    connect(controller, &RZPDFNoteController::finished, this, [](RZPDFNoteController *finished) {
        finished->setParent(nullptr);
        finished->deleteLater();
    });
    return controller;
}

void RZPDFDocDisplayNotes::assignViews(const std::shared_ptr<RZPDFAnnotation> &annotation, bool byUser, bool takeKeys)
{
    // An annotation without a popup or an underlying PDF annotation is ignored silently.
    if (!annotation || !annotation->supportsPopups() || !annotation->pdfAnnotation())
        return;
    RZPDFDocument *document = m_view.document();
    const RZPDFPagePtr page = annotation->page();
    if (!document || !page)
        return;
    makeController(annotation)->assignViews(byUser, document->indexOfPage(page), takeKeys);
}

void RZPDFDocDisplayNotes::commitAll()
{
    for (RZPDFNoteController *controller : controllers())
        if (const auto annotation = controller->annotation())
            annotation->commitViews(&m_view);
}

void RZPDFDocDisplayNotes::resignAll()
{
    for (RZPDFNoteController *controller : controllers())
        controller->tearDown();
}

void RZPDFDocDisplayNotes::placeAll()
{
    for (RZPDFNoteController *controller : controllers())
        controller->place();
}

void RZPDFDocDisplayNotes::prepareForDrawing(const RZPDFPagePtr &page)
{
    if (!page)
        return;
    // Weak pointers, so that the pending call does not keep a deleted annotation alive.
    std::vector<std::weak_ptr<RZPDFAnnotation>> open;
    for (const RZPDFImprintPtr &imprint : page->annotations())
        if (const auto annotation = std::dynamic_pointer_cast<RZPDFAnnotation>(imprint))
            if (annotation->supportsPopups() && annotation->isOpen() && !annotation->hasVisibleNoteEditor())
                open.push_back(annotation);
    if (open.empty())
        return;
    // Not while the view is being drawn: the windows open right after,
    // leaving the keys to what the user is doing (a comment being typed).
    QPointer<RZPDFDocDisplay> view(&m_view);
    // Passing this as context cancels the call if this object is destroyed first.
    QTimer::singleShot(0, this, [this, view, open] {
        if (!view)
            return;
        // The conditions are tested again because the note may have been closed, removed from its
        // page or given an editor in the meantime.
        for (const auto &weak : open)
            if (const auto annotation = weak.lock(); annotation && annotation->page() && annotation->isOpen()
                                                      && !annotation->hasVisibleNoteEditor())
                assignViews(annotation, false, false);
    });
}
