/*
 * Puts a file icon on a page and lets the file behind it be replaced. markupWithURL finds the file
 * and sets colour and author on the engine annotation before wrapping it; attachFileAtURL later
 * swaps the file on that same engine annotation.
 */
#include "model/imprints/RZPDFAnnotationFileAttachment.h"

#include "kwpdf/KWPDFAnnotationFileAttachment.h"
#include "kwpdf/KWPDFFile.h"
#include "model/RZPDFPage.h"

std::shared_ptr<RZPDFAnnotationFileAttachment> RZPDFAnnotationFileAttachment::markupWithURL(const QString &path,
                                                                                            const QColor &color,
                                                                                            RZPDFPage *page)
{
    const KWPDFFile::Ptr file = path.isEmpty() ? nullptr : KWPDFFile::fileWithURL(path);
    const QRectF rect(computeOriginOffsetWithPage(page, QPointF(0, 0)), QSizeF(IconSide, IconSide));
    auto engine = KWPDFAnnotationFileAttachment::annotationWithFile(file, rect, color, page ? page->pdfPage() : nullptr);
    // Without an engine annotation no wrapper is made, so callers must expect null.
    if (!engine)
        return nullptr;
    engine->setColor(color);
    engine->setTitle(authorForNewAnnotation());
    return wrapNew<RZPDFAnnotationFileAttachment>(engine, page);
}

std::shared_ptr<KWPDFAnnotationFileAttachment> RZPDFAnnotationFileAttachment::pdfAnnotationFileAttachment() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationFileAttachment>(pdfAnnotation());
}

std::shared_ptr<KWPDFFile> RZPDFAnnotationFileAttachment::file() const
{
    const auto engine = pdfAnnotationFileAttachment();
    return engine ? engine->file() : nullptr;
}

bool RZPDFAnnotationFileAttachment::attachFileAtURL(const QString &path)
{
    const auto engine = pdfAnnotationFileAttachment();
    if (!engine)
        return false;
    KWPDFFile::Ptr chosen = path.isEmpty() ? nullptr : KWPDFFile::fileWithURL(path);
    // An empty or unreadable path falls back to the file already held, so setFile still runs and
    // its result is returned; with no earlier file either, nothing is written.
    if (!chosen)
        chosen = engine->file();
    if (!chosen)
        return false;
    return engine->setFile(chosen);
}
