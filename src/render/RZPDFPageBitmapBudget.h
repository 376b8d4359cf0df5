#pragma once

#include "model/RZPDFDocument.h"

#include <QtGlobal>

#include <array>
#include <map>
#include <memory>

// Keeps the memory of the pages' bitmaps bounded: page caches, thumbnails
// and object bitmaps each have a limit in bytes. When a kind goes over its
// limit, the bitmaps of that kind drawn least recently are dropped, except
// those of pages a document view shows now (they would only be asked for
// again at once). A dropped bitmap is made again when next needed. Main
// thread.
class RZPDFPageBitmapBudget {
public:
    enum class Kind { PageCache, Thumbnail, ObjectBitmaps };
    static constexpr int kindCount = 3;
    static constexpr qint64 defaultPageCacheLimit = 192LL << 20;
    static constexpr qint64 defaultThumbnailLimit = 48LL << 20;
    static constexpr qint64 defaultObjectBitmapLimit = 64LL << 20;

    static RZPDFPageBitmapBudget &shared();
    RZPDFPageBitmapBudget();

    // The page's bitmap of `kind` was drawn or installed: it becomes the
    // most recent, and older ones go when the kind is over its limit.
    void noteUse(RZPDFPage &page, Kind kind);
    // Drops what is over the limit of `kind` now.
    void evict(Kind kind);

    // What the pages known to the budget hold of a kind now, in bytes.
    qint64 bytes(Kind kind);
    qint64 limit(Kind kind) const { return m_limits[size_t(kind)]; }
    void setLimit(Kind kind, qint64 bytes);

private:
    using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;
    struct Entry {
        std::array<quint64, kindCount> lastUse{};
    };
    static qint64 bytesOf(RZPDFPage &page, Kind kind);
    static void drop(RZPDFPage &page, Kind kind);

    std::map<std::weak_ptr<RZPDFPage>, Entry, PageKey> m_entries;
    std::array<qint64, kindCount> m_limits;
    quint64 m_clock = 0;
};
