#pragma once

#include "graphics/RZDrawingOptions.h"
#include "model/RZPDFDocument.h"
#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFProxyImageNaming.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QWidget;
class RZCanvas;
class RZPDFImprint;

// The page's thumbnail and per-object bitmap caches, which keep drawing on
// screen cheap: a small picture of the whole page (content and objects) for
// the thumbnail views and for the document view while it has no page cache,
// and one bitmap per page object at the scale it was last drawn; and what
// the page's changes do to every picture of it (these, the page cache and
// the document view's sections). A companion of the page, made for each
// use; the state lives in the page's RZPDFPageExtraVars. Main thread.
class RZPDFPageCaches {
public:
    // Where an object's bitmap goes: its size in bitmap units (at the scale)
    // and its lower-left corner in page coordinates.
    struct Placement {
        QSizeF size;
        QPointF origin;
        // The page rectangle the bitmap covers at `scale`.
        QRectF rect(float scale) const;
    };

    explicit RZPDFPageCaches(RZPDFPage &page);

    // --- The page's changes ---------------------------------------------------------------------
    // Listens to every page's changes (once; later calls do nothing).
    static void observePageChanges();
    // What a change of the page does to its pictures.
    static void pageDidChange(RZPDFPage &page, RZPDFPage::Change change, const RZPDFImprintPtr &imprint);
    // The thumbnail is stale (shown until a new one is made).
    void releaseCachedThumbnail();
    // The page cache is stale (shown until a new one arrives); the view's
    // sections of the page go.
    void markCacheToBeCleared();
    // The page cache and the view's sections of the page go now.
    void clearPageCache();
    void removeZoomedCache();

    // --- Object bitmaps --------------------------------------------------------------------------
    // int(b.width x scale + 2) by int(b.height x scale + 2) from the truncated
    // origin of the bounds: a margin of up to two units at the right and top
    // keeps anti-aliased edges whole.
    static Placement placementFor(const QRectF &bounds, float scale);
    // Draws one object through its bitmap: made on first draw at a size,
    // reused while the size stays. Objects being dragged and those that
    // prefer it draw directly. Proxies share their image by name.
    void cacheImprint(const RZPDFImprintPtr &imprint, RZCanvas &canvas, QWidget *view, float scale, double alpha);
    // A bitmap of the object's look over what `placement` covers at
    // `scale`, at the view's backing resolution; null when none can be made.
    static QImage renderObjectBitmap(const RZPDFImprintPtr &imprint, const Placement &placement, float scale,
                                     QWidget *view, const RZDrawingOptions &options);
    // Draws an object's bitmap over the page rectangle `rect` as the object
    // composes with what is under it.
    static void drawObjectBitmap(RZCanvas &canvas, const RZPDFImprint &imprint, const QRectF &rect, const QImage &image,
                                 double alpha);
    void releaseCachedImprint(const RZPDFImprintPtr &imprint);
    // How many object bitmaps were made, by all pages (tests check reuse).
    static quint64 objectBitmapRenderCount();

    // --- Thumbnail ---------------------------------------------------------------------------------
    // The size in points of the page's thumbnail `width` wide.
    QSizeF thumbnailSize(double width) const;
    // A bitmap for the thumbnail at the view's backing resolution; null for
    // a page without size.
    QImage imageRepForCachedThumbnailInView(QWidget *view, double cacheWidth) const;
    // Renders the thumbnail into `bitmap` and installs it, at once.
    void computeCachedImage(QWidget *view, double cacheWidth, QImage bitmap);
    // Installs a thumbnail whose content was rendered elsewhere (background
    // work), drawing the page objects over it first when `hasObjects`.
    // `size` is the thumbnail's size in points. `epoch` is the page's
    // thumbnail epoch when the render was asked for: a page changed since
    // keeps asking for a new one.
    void installThumbnail(QWidget *view, double cacheWidth, const QSizeF &size, QImage content, quint64 epoch,
                          bool hasObjects);
    // The page content and objects at `scale` into the canvas.
    void drawThumbnailWithImprintsIn(RZCanvas &canvas, QWidget *view, double scale);
    // Draws the thumbnail into `rect` if there is one.
    bool drawThumbnailIfExistsInRect(RZCanvas &canvas, const QRectF &rect);
    // Draws the thumbnail over the page if there is one; answers whether a
    // (new) one must be made.
    bool delayedDrawThumbInView(RZCanvas &canvas, QWidget *view);
    // On screen the blank sheet first, then as delayedDrawThumbInView.
    bool drawPageIfCachedIn(RZCanvas &canvas, QWidget *view);
    // Small pages outside the document view: the thumbnail, made now when
    // there is none.
    void drawThumbnailPath(RZCanvas &canvas, QWidget *view, float scale, const QRectF *rect);

private:
    void install(QImage image, const QSizeF &size, quint64 epoch);
    void drawThumbnail(RZCanvas &canvas, const QRectF &rect, const QImage &image);

    RZPDFPage &m_page;
};
