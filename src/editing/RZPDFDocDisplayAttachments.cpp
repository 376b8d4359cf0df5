/*
 * Finds the file attachments in a view's selection, feeds their files to the shared preview panel
 * and maps engine pages and annotations back to the document's objects. Both preview commands end
 * in togglePreviewPanel, which hides a visible panel, shows this view's attachments or passes the
 * request to the library. The panel is given a function rather than a list, so it follows the
 * selection as it changes.
 */
#include "editing/RZPDFDocDisplayAttachments.h"

#include "editing/RZLibraryPreviewControl.h"
#include "editing/RZPreviewPanel.h"
#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFFile.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFDocument.h"
#include "model/imprints/RZPDFAnnotationFileAttachment.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplaySelection.h"

#include <QPointer>

RZPDFDocDisplayAttachments::RZPDFDocDisplayAttachments(RZPDFDocDisplay &view) : QObject(&view), m_view(view)
{
    setObjectName(QStringLiteral("RZPDFDocDisplayAttachments"));
    addCommand(QStringLiteral("previewAttachments:"),
               {[this](QAction *) { togglePreviewPanel(); },
                [this](platform::ActionState &s) { s.enabled = selectionIncludesFileAttachments(m_view); }});
    // View ▸ Quick Look (Ctrl+Y) does the same, and without attachments
    // selected hands over to the library panel.
    addCommand(QStringLiteral("togglePreviewPanel:"),
               {[this](QAction *) { togglePreviewPanel(); }, [this](platform::ActionState &s) {
                    // The three conditions match the three outcomes of togglePreviewPanel: hide a
                    // visible panel, show attachments, or hand over to the library. A change to
                    // one needs the same change in the other. Passing false may yield null, hence
                    // the test.
                    const RZPreviewPanel *shown = RZPreviewPanel::sharedPreviewPanel(false);
                    const RZLibraryPreviewControl *library = RZLibraryPreviewControl::installed();
                    s.enabled = (shown && shown->isVisible()) || selectionIncludesFileAttachments(m_view)
                                || (library && library->acceptsPreviewPanelControl());
                }});
}

std::vector<std::shared_ptr<RZPDFAnnotationFileAttachment>>
RZPDFDocDisplayAttachments::selectedFileAttachmentAnnotations(const RZPDFDocDisplay &view)
{
    std::vector<std::shared_ptr<RZPDFAnnotationFileAttachment>> found;
    for (const RZPDFImprintPtr &imprint : view.selection().selection())
        if (auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(imprint))
            found.push_back(std::move(attachment));
    return found;
}

bool RZPDFDocDisplayAttachments::selectionIncludesFileAttachments(const RZPDFDocDisplay &view)
{
    return !selectedFileAttachmentAnnotations(view).empty();
}

bool RZPDFDocDisplayAttachments::acceptsPreviewPanelControl() const
{
    return selectionIncludesFileAttachments(m_view);
}

void RZPDFDocDisplayAttachments::togglePreviewPanel()
{
    RZPreviewPanel *shown = RZPreviewPanel::sharedPreviewPanel(false);
    // Comes first, so a visible panel is closed whatever is selected now.
    if (shown && shown->isVisible()) {
        shown->hide();
        return;
    }
    // Without attachments the shared panel is left alone. If no library is installed or it
    // declines, the command does nothing.
    if (!acceptsPreviewPanelControl()) {
        if (RZLibraryPreviewControl *library = RZLibraryPreviewControl::installed();
            library && library->acceptsPreviewPanelControl())
            library->togglePreviewPanel();
        return;
    }
    RZPreviewPanel *panel = RZPreviewPanel::sharedPreviewPanel();
    // The panel reads the selection of this view whenever it is asked.
    QPointer<RZPDFDocDisplay> view(&m_view);
    // Called by the panel later on, possibly after the view has gone; it then returns no items. An
    // attachment without a file is skipped, so there can be fewer items than selected attachments.
    panel->setDataSource([view] {
        std::vector<RZPreviewPanel::Item> items;
        if (!view)
            return items;
        for (const auto &attachment : selectedFileAttachmentAnnotations(*view))
            if (const std::shared_ptr<KWPDFFile> file = attachment->file())
                items.push_back({file->name(), file->fileData()});
        return items;
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
}

RZPDFPagePtr RZPDFDocDisplayAttachments::pageWithKWPDFPage(const std::shared_ptr<KWPDFPage> &page) const
{
    const RZPDFDocument *document = m_view.document();
    if (!document || !page)
        return nullptr;
    // Compares pointers, so the page must be the very engine object the document holds; an equal
    // copy is not found.
    for (const RZPDFPagePtr &candidate : document->pages())
        if (candidate->pdfPage() == page)
            return candidate;
    return nullptr;
}

std::shared_ptr<RZPDFAnnotationFileAttachment> RZPDFDocDisplayAttachments::annotationFileAttachmentFromKWPDFAnnotation(
    const std::shared_ptr<KWPDFAnnotation> &annotation) const
{
    // Goes through the annotation's page, so just that page's objects are searched. A null
    // annotation, or one whose page is not in this document, ends in null.
    const RZPDFPagePtr page = annotation ? pageWithKWPDFPage(annotation->page()) : nullptr;
    if (!page)
        return nullptr;
    for (const RZPDFImprintPtr &imprint : page->imprints())
        if (auto attachment = std::dynamic_pointer_cast<RZPDFAnnotationFileAttachment>(imprint))
            if (attachment->pdfAnnotationFileAttachment() == annotation)
                return attachment;
    return nullptr;
}
