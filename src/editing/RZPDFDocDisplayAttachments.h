#pragma once

#include "model/RZPDFPage.h"
#include "platform/CompanionTable.h"
#include "platform/Responder.h"

#include <QObject>

#include <memory>
#include <vector>

class KWPDFAnnotation;
class KWPDFPage;
class RZPDFAnnotationFileAttachment;
class RZPDFDocDisplay;

// The file attachments of the view's selection and where objects of the
// engine are found in the document: the selected attachments, the preview
// of their files ("previewAttachments:" and "togglePreviewPanel:", the
// shared preview panel), and the document's page of an engine page and
// attachment object of an engine attachment. Reached as
// RZPDFDocDisplayAttachments::of(view).
class RZPDFDocDisplayAttachments : public QObject, public platform::Responder,
    public platform::Companion<RZPDFDocDisplayAttachments> {
    Q_OBJECT
public:
    explicit RZPDFDocDisplayAttachments(RZPDFDocDisplay &view);

    // The selected file attachments, in selection order.
    static std::vector<std::shared_ptr<RZPDFAnnotationFileAttachment>> selectedFileAttachmentAnnotations(
        const RZPDFDocDisplay &view);
    static bool selectionIncludesFileAttachments(const RZPDFDocDisplay &view);

    // Shows the preview panel with the selected attachments' files, or
    // hides it when it shows; without attachments selected the library
    // panel on screen previews its entry instead.
    void togglePreviewPanel();
    // Whether the preview panel takes its items from this view: the
    // selection holds attachments.
    bool acceptsPreviewPanelControl() const;

    // The document's page over an engine page; null for none.
    RZPDFPagePtr pageWithKWPDFPage(const std::shared_ptr<KWPDFPage> &page) const;
    // The attachment object wrapping an engine attachment annotation, on
    // its page; null for none.
    std::shared_ptr<RZPDFAnnotationFileAttachment> annotationFileAttachmentFromKWPDFAnnotation(
        const std::shared_ptr<KWPDFAnnotation> &annotation) const;

private:
    RZPDFDocDisplay &m_view;
};
