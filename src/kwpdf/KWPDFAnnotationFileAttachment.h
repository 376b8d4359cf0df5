#pragma once

#include "kwpdf/KWPDFAnnotation.h"

class KWPDFFile;

// An icon carrying an embedded file.
class KWPDFAnnotationFileAttachment : public KWPDFAnnotation
{
public:
    using Ptr = std::shared_ptr<KWPDFAnnotationFileAttachment>;

    static Ptr annotationWithFile(const std::shared_ptr<KWPDFFile> &file, const QRectF &rect, const QColor &color,
                                  const std::shared_ptr<KWPDFPage> &page);

    std::shared_ptr<KWPDFFile> file() const;
    // Embeds the file's data in the annotation and names it after the file.
    bool setFile(const std::shared_ptr<KWPDFFile> &file);
    QString iconName() const;    // PushPin, Graph, Paperclip, Tag

protected:
    KWPDFAnnotationFileAttachment() = default;
    friend struct KWPDFAnnotationAccess;
};
