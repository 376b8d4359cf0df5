#include "kwpdf/KWPDFPageRasterizer.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFDocumentPrivate.h"
#include "kwpdf/KWPDFImprintPrivate.h"
#include "kwpdf/KWPDFPage.h"
#include "kwpdf/shim/kwshim_compose.h"

#include <mutex>

namespace {
// Keeps an accidental huge request from allocating gigabytes.
constexpr qint64 maxPixels = 400LL * 1000 * 1000;
} // namespace

QImage KWPDFPageRasterizer::render(const std::shared_ptr<KWPDFDocument> &document, int index,
                                   const QTransform &userToPixels, const QSize &size, bool withAnnotations,
                                   KWPDFError *error)
{
    if (!document || size.isEmpty() || qint64(size.width()) * size.height() > maxPixels
        || !userToPixels.isInvertible()) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("nothing to draw into"));
        return {};
    }
    const std::shared_ptr<KWPDFPage> page = document->pageAtIndex(index);
    if (!page) {
        KWPDFError::set(error, KWPDFError::Argument, QStringLiteral("no such page"));
        return {};
    }
    kw_status st;
    kw_page_info info;
    kw_dlist *list = nullptr;
    {
        KWPDFDocument::Private *d = document->d_func();
        std::lock_guard<std::recursive_mutex> lock(d->mutex);
        if (!d->pdf || d->locked) {
            KWPDFError::set(error, KWPDFError::Locked, QStringLiteral("the document is locked"));
            return {};
        }
        kw_rect bounds;
        if (kw_page_info_get(d->pdf, page->pageObjectNumber(), &info, &st) == 0)
            list = kw_page_display_list(d->pdf, index, withAnnotations ? 1 : 0, &bounds, &st);
    }
    if (!list) {
        if (error)
            *error = kwpdf::errorFrom(st);
        return {};
    }
    // The list is in the page's shown space; the caller speaks user space.
    const QTransform toShown = kwpdf::fromKwMatrix(info.ctm);
    QImage image;
    if (toShown.isInvertible()) {
        image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
        if (!image.isNull()
            && kw_dlist_render_transparent(list, kwpdf::toKwMatrix(toShown.inverted() * userToPixels), image.bits(),
                                           image.width(), image.height(), int(image.bytesPerLine()), &st)
                != 0) {
            image = QImage();
            if (error)
                *error = kwpdf::errorFrom(st);
        }
    }
    kw_dlist_drop(list);
    return image;
}
