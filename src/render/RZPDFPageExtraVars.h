#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KWPDFPage;
class RZPDFImprint;

// A page's drawing state beside its model: the zoomed sections of the frame
// being drawn, the thumbnail and the per-object bitmaps. The zoomed areas
// belong to the main thread. The thumbnail and the object bitmaps have a
// lock each: background work may reach them, and drawing happens outside
// the locks.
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

    RZPDFPageExtraVars();
    ~RZPDFPageExtraVars();
    RZPDFPageExtraVars(const RZPDFPageExtraVars &) = delete;
    RZPDFPageExtraVars &operator=(const RZPDFPageExtraVars &) = delete;

    // Filled by the document view before it draws the page, emptied after.
    std::vector<ZoomedArea> zoomedAreas;

    // --- Thumbnail ---------------------------------------------------------------------
    Thumbnail cachedThumbnail() const;
    void setCachedThumbnail(const Thumbnail &thumbnail);
    // Drops the thumbnail first when `stale`; answers what is left.
    Thumbnail takeThumbnail(bool stale);
    // Moves on whenever the page reports a change, so a thumbnail whose
    // render began before the change is known to be stale.
    quint64 thumbnailEpoch() const { return m_thumbnailEpoch.load(); }
    void bumpThumbnailEpoch() { ++m_thumbnailEpoch; }

    // --- Object bitmaps ---------------------------------------------------------------
    // The bitmap kept for an object, when it was made for `size`.
    QImage objectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QSizeF &size) const;
    void setObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QImage &image, const QSizeF &size);
    void releaseObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint);
    // Images of proxy objects, shared by image name whatever their size.
    QImage imageNamed(const QString &name) const;
    void setImageNamed(const QString &name, const QImage &image);
    // Every object bitmap; the named images too when asked.
    void releaseAllObjectBitmaps(bool images);
    qint64 objectBitmapBytes() const;
    int objectBitmapCount() const;

    // --- Page cache --------------------------------------------------------------------
    // Moves on whenever the page cache is cleared or marked stale, so a
    // render asked for before is not installed.
    quint64 cacheEpoch() const { return m_cacheEpoch.load(); }
    void bumpCacheEpoch() { ++m_cacheEpoch; }

    // --- Page-open script ----------------------------------------------------------------
    // The engine page last found without a page-open action (main thread):
    // the action is looked up once per engine page, not in every frame.
    const KWPDFPage *pageWithoutOpenAction = nullptr;

private:
    struct ObjectBitmap {
        QImage image;
        QSizeF size;
    };
    using ImprintKey = std::owner_less<std::weak_ptr<RZPDFImprint>>;

    mutable std::mutex m_thumbnailLock;
    Thumbnail m_thumbnail;
    std::atomic<quint64> m_thumbnailEpoch{0};
    std::atomic<quint64> m_cacheEpoch{0};

    mutable std::mutex m_objectLock;
    // Keyed by the object itself (a weak reference), so an object made at
    // the address of a released one never finds its bitmap.
    std::map<std::weak_ptr<RZPDFImprint>, ObjectBitmap, ImprintKey> m_imprintCache;
    QHash<QString, QImage> m_imageCache;
};
