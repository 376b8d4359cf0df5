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

void RZPDFPageBitmapBudget::noteUse(RZPDFPage &page, Kind kind)
{
    m_entries[page.weak_from_this()].lastUse[size_t(kind)] = ++m_clock;
    evict(kind);
}

qint64 RZPDFPageBitmapBudget::bytes(Kind kind)
{
    qint64 total = 0;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (const RZPDFPagePtr page = it->first.lock()) {
            total += bytesOf(*page, kind);
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
    return total;
}

void RZPDFPageBitmapBudget::evict(Kind kind)
{
    qint64 total = bytes(kind);
    const qint64 limit = m_limits[size_t(kind)];
    if (total <= limit)
        return;
    struct Candidate {
        quint64 lastUse;
        RZPDFPagePtr page;
        qint64 bytes;
    };
    std::vector<Candidate> candidates;
    for (const auto &[key, entry] : m_entries) {
        RZPDFPagePtr page = key.lock();
        const qint64 size = page ? bytesOf(*page, kind) : 0;
        if (size > 0)
            candidates.push_back({entry.lastUse[size_t(kind)], std::move(page), size});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate &a, const Candidate &b) { return a.lastUse < b.lastUse; });
    // Pages on screen keep their bitmaps, whatever it costs.
    std::map<const RZPDFDocument *, std::set<const RZPDFPage *>> shown;
    const auto isShown = [&shown](const RZPDFPagePtr &page) {
        const RZPDFDocument *document = page->document();
        if (!document)
            return false;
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
    for (const Candidate &candidate : candidates) {
        if (total <= limit)
            break;
        if (isShown(candidate.page))
            continue;
        drop(*candidate.page, kind);
        total -= candidate.bytes;
    }
}
