#pragma once

#include "model/imprints/RZPDFIconAnnotation.h"

class KWPDFAnnotationFileAttachment;
class KWPDFFile;

// A file attachment: an icon on the page carrying an embedded file, whose
// contents are the file's name.
class RZPDFAnnotationFileAttachment : public RZPDFIconAnnotation {
    RZ_ANNOTATION_WRAPPER(RZPDFAnnotationFileAttachment, AnnotationFileAttachment)
public:
    // A new attachment icon (24 x 24 at the page origin) holding the file at
    // `path` (none when empty or unreadable).
    static std::shared_ptr<RZPDFAnnotationFileAttachment> markupWithURL(const QString &path, const QColor &color,
                                                                        RZPDFPage *page);

    std::shared_ptr<KWPDFAnnotationFileAttachment> pdfAnnotationFileAttachment() const;
    std::shared_ptr<KWPDFFile> file() const;
    // Embeds the file at `path`; a path the engine cannot read (or an empty
    // one) keeps the current file, which is set again. False when the
    // attachment ends with no file.
    bool attachFileAtURL(const QString &path);
};
