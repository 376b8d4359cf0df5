/*
 * Creates sound icons and passes sounds between callers and the engine annotation. Typed access
 * goes through pdfAnnotationSound, which casts at every call and gives null for an engine
 * annotation of another kind, so its callers test the result.
 */
#include "model/imprints/RZPDFAnnotationSound.h"

#include "kwpdf/KWPDFAnnotationSound.h"
#include "kwpdf/KWPDFSound.h"
#include "model/RZPDFPage.h"

std::shared_ptr<RZPDFAnnotationSound> RZPDFAnnotationSound::soundOnPage(RZPDFPage *page, const QColor &color)
{
    const QRectF rect(computeOriginOffsetWithPage(page, QPointF(0, 0)), QSizeF(IconSide, IconSide));
    auto engine = KWPDFAnnotationSound::annotationWithRect(rect, color, page ? page->pdfPage() : nullptr);
    if (!engine)
        return nullptr;
    engine->setColor(color);
    engine->setTitle(authorForNewAnnotation());
    return wrapNew<RZPDFAnnotationSound>(engine, page);
}

std::shared_ptr<KWPDFAnnotationSound> RZPDFAnnotationSound::pdfAnnotationSound() const
{
    return std::dynamic_pointer_cast<KWPDFAnnotationSound>(pdfAnnotation());
}

std::shared_ptr<KWPDFSound> RZPDFAnnotationSound::sound() const
{
    const auto engine = pdfAnnotationSound();
    return engine ? engine->sound() : nullptr;
}

bool RZPDFAnnotationSound::setSoundFromFile(const QString &path)
{
    const auto engine = pdfAnnotationSound();
    const auto read = path.isEmpty() ? nullptr : KWPDFSound::soundFromURL(path);
    // The order matters: setSound runs only with an engine annotation and a sound that was read.
    // An empty path counts as unreadable.
    if (!engine || !read || !engine->setSound(read))
        return false;
    // The page is told only after the sound is stored; having no page does not make the call fail.
    if (const RZPDFPagePtr owner = page())
        owner->pageChanged();
    return true;
}
