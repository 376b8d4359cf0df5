/*
 * Keeps page recordings in a short list behind one mutex, found by page identity and generation. A
 * lookup that misses records the page with the mutex free, then takes it again to store the
 * result. A counter raised at each use marks the entry left unused longest, which gives way when
 * the list is full.
 */
#include "render/RZPDFDisplayListCache.h"

#include "kwpdf/KWPDFPage.h"

#include <algorithm>

namespace {

// Compared without taking a reference: a worker must not end up the last
// owner of a page.
bool samePage(const std::weak_ptr<KWPDFPage> &held, const std::shared_ptr<KWPDFPage> &page)
{
    // When neither orders before the other, both share one owner, which settles identity without
    // calling lock().
    return !held.owner_before(page) && !page.owner_before(held) && !held.expired();
}

} // namespace

RZPDFDisplayListCache &RZPDFDisplayListCache::shared()
{
    static RZPDFDisplayListCache cache;
    return cache;
}

// At least one, so that listFor always has an entry to erase when it finds the list full.
RZPDFDisplayListCache::RZPDFDisplayListCache(size_t capacity) : m_capacity(std::max<size_t>(1, capacity)) {}

KWPDFDisplayList RZPDFDisplayListCache::listFor(const std::shared_ptr<KWPDFPage> &page)
{
    if (!page)
        return {};
    const quint64 generation = page->generation();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (Entry &entry : m_entries) {
            if (samePage(entry.page, page) && entry.generation == generation) {
                entry.lastUse = ++m_clock;
                return entry.list;
            }
        }
    }
    // Recorded outside this lock: the recording takes the document's own
    // lock, and other pages' lists may be handed out meanwhile.
    KWPDFDisplayList list = page->displayList(false);
    // The generation was read before recording; a page that changed meanwhile gets its list handed
    // out but not kept.
    if (list.isNull() || list.generation() != generation)
        return list;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Another thread may have stored this page while the mutex was free, so its entry is replaced,
    // not doubled.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&page](const Entry &entry) {
                                       return entry.page.expired() || samePage(entry.page, page);
                                   }),
                    m_entries.end());
    if (m_entries.size() >= m_capacity) {
        const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                             [](const Entry &a, const Entry &b) { return a.lastUse < b.lastUse; });
        m_entries.erase(oldest);
    }
    m_entries.push_back(Entry{page, generation, list, ++m_clock});
    return list;
}

void RZPDFDisplayListCache::clear()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

size_t RZPDFDisplayListCache::size() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
