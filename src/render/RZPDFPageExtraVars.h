#pragma once

#include "graphics/RZDrawingOptions.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class KWPDFPage;
class RZPDFImprint;
class RZPDFPage;

// A page's drawing state, kept beside the model by the rendering floor (the
// page itself keeps no pictures): its page cache and thumbnail with the
// epochs that tell a stale render from a current one, the per-object
// bitmaps, the zoomed sections of the frame being drawn and the page-open
// action memo. One per page, made on first use and dropped with the page
// (RZPDFPageCaches hears of the page's changes and its end).
//
// Main thread: background work renders from the engine alone and hands its
// results to the main thread, so none of this needs a lock.
class RZPDFPageExtraVars {
public:
    // A zoomed section to draw this frame: its rectangle in page
    // coordinates and its bitmap.
    struct ZoomedArea {
        QRectF rect;
        QImage bitmap;
    };
    // The thumbnail and the size in points it stands for (its pixels are
    // whole, the size need not be).
    struct Thumbnail {
        QImage image;
        QSizeF size;
        bool isNull() const { return image.isNull(); }
    };

    // The state of `page`, made on first use.
    static RZPDFPageExtraVars &of(const RZPDFPage &page);
    // The state of `page` if it has one.
    static RZPDFPageExtraVars *find(const RZPDFPage &page);
    // Drops the state of a page that is going.
    static void forget(const RZPDFPage &page);

    RZPDFPageExtraVars();
    ~RZPDFPageExtraVars();
    RZPDFPageExtraVars(const RZPDFPageExtraVars &) = delete;
    RZPDFPageExtraVars &operator=(const RZPDFPageExtraVars &) = delete;

    // Filled by the document view before it draws the page, emptied after.
    std::vector<ZoomedArea> zoomedAreas;

    // --- Page cache --------------------------------------------------------------------
    // The page's content at scale 1 in backing pixels; a stale one stays
    // until its replacement arrives.
    QImage pageCache() const { return m_pageCache; }
    void setPageCache(const QImage &image) { m_pageCache = image; }
    bool needsCacheRefresh() const { return m_needsCacheRefresh; }
    void setNeedsCacheRefresh(bool on) { m_needsCacheRefresh = on; }
    // Moves on whenever the page cache is cleared or marked stale, so a
    // render asked for before is not installed.
    quint64 cacheEpoch() const { return m_cacheEpoch; }
    void bumpCacheEpoch() { ++m_cacheEpoch; }

    // --- Thumbnail ---------------------------------------------------------------------
    Thumbnail cachedThumbnail() const { return m_thumbnail; }
    void setCachedThumbnail(const Thumbnail &thumbnail) { m_thumbnail = thumbnail; }
    // Drops the thumbnail first when `stale`; answers what is left.
    Thumbnail takeThumbnail(bool stale);
    bool needsThumbnailRefresh() const { return m_needsThumbnailRefresh; }
    void setNeedsThumbnailRefresh(bool on) { m_needsThumbnailRefresh = on; }
    // Moves on whenever the page reports a change, so a thumbnail whose
    // render began before the change is known to be stale.
    quint64 thumbnailEpoch() const { return m_thumbnailEpoch; }
    void bumpThumbnailEpoch() { ++m_thumbnailEpoch; }

    // --- Object bitmaps ---------------------------------------------------------------
    // The bitmap kept for an object, when it was made for `size` with the
    // same drawing options (an object may show them, a field its highlight).
    QImage objectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QSizeF &size,
                        const RZDrawingOptions &options = {}) const;
    void setObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QImage &image, const QSizeF &size,
                         const RZDrawingOptions &options = {});
    void releaseObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint);
    // Images of proxy objects, shared by image name whatever their size.
    QImage imageNamed(const QString &name) const { return m_imageCache.value(name); }
    void setImageNamed(const QString &name, const QImage &image) { m_imageCache.insert(name, image); }
    // Every object bitmap; the named images too when asked.
    void releaseAllObjectBitmaps(bool images);
    qint64 objectBitmapBytes() const;
    int objectBitmapCount() const { return int(m_imprintCache.size()); }

    // --- Looks while objects move ---------------------------------------------------------
    // An object's look while objects of the page move (RZPDFDragLooks): the
    // bitmap, the page rectangle it covers and the object's bounds when it
    // was made, and what it was made for.
    struct DragLook {
        QImage image;
        QRectF rect;
        QRectF bounds;
        float scale = 0;
        double ratio = 0;
        RZDrawingOptions options;
    };
    std::map<std::weak_ptr<RZPDFImprint>, DragLook, std::owner_less<std::weak_ptr<RZPDFImprint>>> dragLooks;

    // --- Page-open script ----------------------------------------------------------------
    // The engine page last found without a page-open action: the action is
    // looked up once per engine page, not in every frame.
    const KWPDFPage *pageWithoutOpenAction = nullptr;

private:
    struct ObjectBitmap {
        QImage image;
        QSizeF size;
        RZDrawingOptions options;
    };
    using ImprintKey = std::owner_less<std::weak_ptr<RZPDFImprint>>;

    QImage m_pageCache;
    bool m_needsCacheRefresh = false;
    quint64 m_cacheEpoch = 0;
    Thumbnail m_thumbnail;
    bool m_needsThumbnailRefresh = false;
    quint64 m_thumbnailEpoch = 0;
    // Keyed by the object itself (a weak reference), so an object made at
    // the address of a released one never finds its bitmap.
    std::map<std::weak_ptr<RZPDFImprint>, ObjectBitmap, ImprintKey> m_imprintCache;
    QHash<QString, QImage> m_imageCache;
};
