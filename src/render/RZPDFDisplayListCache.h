#pragma once

#include "kwpdf/KWPDFDisplayList.h"

#include <memory>
#include <mutex>
#include <vector>

class KWPDFPage;

// The recorded content of the pages rendered last, so a page rendered
// again (a page cache, then its zoomed sections) is interpreted once. A
// recording is kept for the page's current generation only; the number
// kept is bounded. Any thread.
class RZPDFDisplayListCache {
public:
    static constexpr size_t defaultCapacity = 12;

    static RZPDFDisplayListCache &shared();
    explicit RZPDFDisplayListCache(size_t capacity = defaultCapacity);

    // The page's content without annotations (the application draws its
    // objects itself); a null list when the page cannot be drawn.
    KWPDFDisplayList listFor(const std::shared_ptr<KWPDFPage> &page);
    void clear();
    size_t size() const;

private:
    struct Entry {
        std::weak_ptr<KWPDFPage> page;
        quint64 generation = 0;
        KWPDFDisplayList list;
        quint64 lastUse = 0;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    size_t m_capacity;
    quint64 m_clock = 0;
};
