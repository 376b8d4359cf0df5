/*
 * Tracks, per kind of bitmap, which pages used one last and how large it was, and drops the oldest
 * when the running total passes the limit. A drawing reports its use, which moves the page to the
 * end of that kind's list, refreshes the total and evicts from the front. Each total must equal
 * the sum of the sizes recorded in its list, and a page's entry holds a valid list iterator only
 * where `listed` is true.
 */
#include "render/RZPDFPageBitmapBudget.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFRenderSession.h"

#include <algorithm>
#include <set>
#include <vector>

RZPDFPageBitmapBudget &RZPDFPageBitmapBudget::shared()
{
    static RZPDFPageBitmapBudget budget;
    return budget;
}

RZPDFPageBitmapBudget::RZPDFPageBitmapBudget()
    : m_limits{defaultPageCacheLimit, defaultThumbnailLimit, defaultObjectBitmapLimit}
{
}

void RZPDFPageBitmapBudget::setLimit(Kind kind, qint64 bytes)
{
    // A negative limit counts as zero, which drops each bitmap of the kind whose page is not on
    // screen.
    m_limits[size_t(kind)] = std::max<qint64>(0, bytes);
    evict(kind);
}

qint64 RZPDFPageBitmapBudget::bytesOf(RZPDFPage &page, Kind kind)
{
    const RZPDFPageExtraVars *vars = RZPDFPageExtraVars::find(page);
    if (!vars)
        return 0;
    switch (kind) {
    case Kind::PageCache: return vars->pageCache().sizeInBytes();
    case Kind::Thumbnail: return vars->cachedThumbnail().image.sizeInBytes();
    case Kind::ObjectBitmaps: return vars->objectBitmapBytes();
    }
    return 0;
}

void RZPDFPageBitmapBudget::drop(RZPDFPage &page, Kind kind)
{
    RZPDFPageExtraVars *vars = RZPDFPageExtraVars::find(page);
    if (!vars)
        return;
    switch (kind) {
    case Kind::PageCache: vars->setPageCache(QImage()); break;
    case Kind::Thumbnail: vars->setCachedThumbnail({}); break;
    case Kind::ObjectBitmaps: vars->releaseAllObjectBitmaps(true); break;
    }
}

// The old size leaves the total before the new one is measured: a use listed at 10 MB and now 14
// MB takes off 10 and adds 14. Splicing moves the node without invalidating the stored iterator.
// Eviction comes last because it may drop this very bitmap and erase `entry`.
void RZPDFPageBitmapBudget::noteUse(RZPDFPage &page, Kind kind)
{
    const size_t k = size_t(kind);
    Entry &entry = m_entries[page.weak_from_this()];
    UseList &uses = m_uses[k];
    if (entry.listed[k]) {
        m_totals[k] -= entry.use[k]->bytes;
        uses.splice(uses.end(), uses, entry.use[k]);
    } else {
        entry.use[k] = uses.insert(uses.end(), Use{page.weak_from_this(), 0});
        entry.listed[k] = true;
    }
    entry.use[k]->bytes = bytesOf(page, kind);
    m_totals[k] += entry.use[k]->bytes;
    evict(kind);
}

void RZPDFPageBitmapBudget::forget(Kind kind, UseList::iterator use)
{
    const size_t k = size_t(kind);
    m_totals[k] -= use->bytes;
    // The key orders by ownership, so the entry is found even after its page is gone. An entry
    // goes once no kind lists it.
    const auto it = m_entries.find(use->page);
    if (it != m_entries.end()) {
        it->second.listed[k] = false;
        if (std::none_of(it->second.listed.begin(), it->second.listed.end(), [](bool listed) { return listed; }))
            m_entries.erase(it);
    }
    m_uses[k].erase(use);
}

qint64 RZPDFPageBitmapBudget::bytes(Kind kind)
{
    qint64 total = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (const RZPDFPagePtr page = it->first.lock()) {
            total += bytesOf(*page, kind);
            ++it;
        } else {
            // A dead page's uses must leave the lists and totals before its entry, which holds the
            // only iterators to them.
            for (size_t k = 0; k < size_t(kindCount); ++k)
                if (it->second.listed[k]) {
                    m_totals[k] -= it->second.use[k]->bytes;
                    m_uses[k].erase(it->second.use[k]);
                }
            it = m_entries.erase(it);
        }
    }
    return total;
}

// Walks from the oldest use until the total fits. With a limit of 100 and uses of 60, 50 and 30,
// dropping the first leaves 80 and the walk stops. If the pages on screen alone exceed the limit,
// the total stays above it.
void RZPDFPageBitmapBudget::evict(Kind kind)
{
    const size_t k = size_t(kind);
    const qint64 limit = m_limits[k];
    if (m_totals[k] <= limit)
        return;
    // Pages on screen keep their bitmaps, whatever it costs.
    std::map<const RZPDFDocument *, std::set<const RZPDFPage *>> shown;
    const auto isShown = [&shown](const RZPDFPagePtr &page) {
        const RZPDFDocument *document = page->document();
        if (!document)
            return false;
        // The visible pages are asked for once per document and eviction, and only when a
        // candidate needs the answer.
        auto it = shown.find(document);
        if (it == shown.end()) {
            std::set<const RZPDFPage *> pages;
            const std::shared_ptr<RZPDFRenderSession> session = RZPDFRenderSession::sessionFor(document);
            if (const RZPDFRenderSession::Client *view = session ? session->client() : nullptr)
                for (const RZPDFPagePtr &p : view->pagesInRect(view->visibleRect()))
                    pages.insert(p.get());
            it = shown.emplace(document, std::move(pages)).first;
        }
        return it->second.count(page.get()) > 0;
    };
    UseList &uses = m_uses[k];
    for (auto use = uses.begin(); use != uses.end() && m_totals[k] > limit;) {
        // Taken before `forget` erases the current node and with it this iterator.
        const auto next = std::next(use);
        const RZPDFPagePtr page = use->page.lock();
        const qint64 now = page ? bytesOf(*page, kind) : 0;
        if (now == 0) {
            // Gone with its page, or dropped elsewhere.
            forget(kind, use);
        } else if (isShown(page)) {
            // Kept; its size may have changed since its last use.
            m_totals[k] += now - use->bytes;
            use->bytes = now;
        } else {
            drop(*page, kind);
            forget(kind, use);
        }
        use = next;
    }
}
