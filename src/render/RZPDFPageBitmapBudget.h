#pragma once

#include "model/RZPDFDocument.h"

#include <QtGlobal>

#include <array>
#include <list>
#include <map>
#include <memory>

// Keeps the memory of the pages' bitmaps bounded: page caches, thumbnails
// and object bitmaps each have a limit in bytes. When a kind goes over its
// limit, the bitmaps of that kind drawn least recently are dropped, except
// those of pages a document view shows now (they would only be asked for
// again at once). A dropped bitmap is made again when next needed. Main
// thread.
//
// Each kind keeps its bitmaps in order of use with the size each had when
// last used, and their running total: a use and an eviction cost what they
// touch, not a pass over every page. A bitmap changed or dropped elsewhere
// is found out when eviction reaches it.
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

    // What the pages known to the budget hold of a kind now, in bytes
    // (counted afresh).
    qint64 bytes(Kind kind);
    // The running total of a kind: the sizes the bitmaps had when last used.
    qint64 trackedBytes(Kind kind) const { return m_totals[size_t(kind)]; }
    qint64 limit(Kind kind) const { return m_limits[size_t(kind)]; }
    void setLimit(Kind kind, qint64 bytes);

private:
    using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;
    struct Use {
        std::weak_ptr<RZPDFPage> page;
        qint64 bytes = 0;
    };
    // Least recently used first.
    using UseList = std::list<Use>;
    struct Entry {
        std::array<UseList::iterator, kindCount> use;
        std::array<bool, kindCount> listed{};
    };
    static qint64 bytesOf(RZPDFPage &page, Kind kind);
    static void drop(RZPDFPage &page, Kind kind);
    // Takes a use off its kind's list and total.
    void forget(Kind kind, UseList::iterator use);

    std::map<std::weak_ptr<RZPDFPage>, Entry, PageKey> m_entries;
    std::array<UseList, kindCount> m_uses;
    std::array<qint64, kindCount> m_totals{};
    std::array<qint64, kindCount> m_limits;
};
