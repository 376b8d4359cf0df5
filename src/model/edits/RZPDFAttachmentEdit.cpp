/*
 * Adds files to the document's embedded files and removes them, each method registering the other
 * as its inverse. The inverse holds just the files the engine accepted or gave up, so undoing does
 * not touch files that were refused. removeFiles() sends files with an annotation through the
 * removal of page objects and takes the rest straight out of the embedded files. Without an engine
 * document both methods answer an empty list and change nothing.
 */
#include "model/edits/RZPDFAttachmentEdit.h"
#include "model/edits/RZPDFEditInverse.h"

#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/edits/RZPDFImprintInsertion.h"
#include "model/imprints/RZPDFAnnotation.h"
#include "platform/NotificationCenter.h"

using ledrin::registerEditInverse;


namespace {

// The page objects wrapping the annotations of `files`, by page.
RZPDFImprintInsertion::PagesRecord annotationsOf(RZPDFDocument &document, const RZPDFAttachmentEdit::Files &files)
{
    RZPDFImprintInsertion::PagesRecord record;
    for (int i = 0; i < document.pageCount(); ++i) {
        const RZPDFPagePtr page = document.pageAtIndex(i);
        RZPDFImprintList found;
        for (const RZPDFImprintPtr &object : page->imprints()) {
            // Other page objects, and wrappers without an engine annotation, cannot belong to a
            // file and are passed over.
            const auto *wrapper = dynamic_cast<const RZPDFAnnotation *>(object.get());
            if (!wrapper || !wrapper->pdfAnnotation())
                continue;
            // Compares by identity, with the file's annotation cast to the base type that the
            // wrapper holds. The break lists an object once even when two of the files share its
            // annotation.
            for (const RZPDFAttachmentEdit::FilePtr &file : files)
                if (wrapper->pdfAnnotation() == std::static_pointer_cast<KWPDFAnnotation>(file->annotation())) {
                    found.push_back(object);
                    break;
                }
        }
        // Pages without a match are left out, so `remove` is empty when nothing was found and the
        // caller can skip the edit.
        if (!found.empty())
            record.remove.push_back({page, found});
    }
    return record;
}

} // namespace

void RZPDFAttachmentEdit::announce()
{
    platform::NotificationCenter::defaultCenter().post(RZPDFEditAttachmentsChangedNotification, &m_document);
}

RZPDFAttachmentEdit::Files RZPDFAttachmentEdit::addFiles(const Files &files)
{
    const auto pdf = m_document.pdfDocument();
    Files added;
    if (!pdf)
        return added;
    for (const FilePtr &file : files)
        if (file && pdf->addFileToEmbeddedFiles(file))
            added.push_back(file);
    // When no file was taken, neither an undo step nor a notification follows.
    if (added.empty())
        return added;
    registerEditInverse<RZPDFAttachmentEdit>(m_document,
                                             [added](RZPDFAttachmentEdit &edit) { edit.removeFiles(added); });
    announce();
    return added;
}

QStringList RZPDFAttachmentEdit::removeFiles(const Files &files)
{
    const auto pdf = m_document.pdfDocument();
    QStringList failed;
    if (!pdf)
        return failed;
    Files own, ofAnnotations;
    for (const FilePtr &file : files)
        if (file)
            (file->annotation() ? ofAnnotations : own).push_back(file);
    // A file of an annotation goes with its annotation (which registers its
    // own inverse into the same step).
    if (!ofAnnotations.empty()) {
        const RZPDFImprintInsertion::PagesRecord annotations = annotationsOf(m_document, ofAnnotations);
        if (!annotations.remove.empty())
            RZPDFImprintInsertion::addRemoveItemsInPages(m_document, annotations);
    }
    Files removed;
    for (const FilePtr &file : own) {
        if (pdf->removeFileFromEmbeddedFiles(file))
            removed.push_back(file);
        else
            failed << file->name();
    }
    if (!removed.empty()) {
        // Undo embeds independent copies of the removed files.
        Files copies;
        // Undoing embeds these copies, and the step that addFiles() then registers removes the
        // copies, not the files given here.
        for (const FilePtr &file : removed)
            copies.push_back(file->copy());
        registerEditInverse<RZPDFAttachmentEdit>(m_document,
                                                 [copies](RZPDFAttachmentEdit &edit) { edit.addFiles(copies); });
    }
    // Silent when the engine refused every file and none belonged to an annotation.
    if (!removed.empty() || !ofAnnotations.empty())
        announce();
    return failed;
}
