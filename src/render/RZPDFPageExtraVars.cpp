#include "render/RZPDFPageExtraVars.h"

#include "model/RZPDFPage.h"
#include "model/imprints/RZPDFImprint.h"
#include "render/RZPDFPageCaches.h"

#include <unordered_map>

namespace {

using Store = std::unordered_map<const RZPDFPage *, std::unique_ptr<RZPDFPageExtraVars>>;

// Every page's state, by the page's address. The page says when it goes,
// so an address is never found again by a page made there later. Kept for
// the program's life: pages held by other long-lived objects may go while
// static objects are torn down.
Store &store()
{
    static auto *states = new Store();
    return *states;
}

} // namespace

RZPDFPageExtraVars &RZPDFPageExtraVars::of(const RZPDFPage &page)
{
    std::unique_ptr<RZPDFPageExtraVars> &state = store()[&page];
    if (!state) {
        // From the first state on, pages report their changes and their end.
        RZPDFPageCaches::observePageChanges();
        state = std::make_unique<RZPDFPageExtraVars>();
    }
    return *state;
}

RZPDFPageExtraVars *RZPDFPageExtraVars::find(const RZPDFPage &page)
{
    const auto it = store().find(&page);
    return it == store().end() ? nullptr : it->second.get();
}

void RZPDFPageExtraVars::forget(const RZPDFPage &page)
{
    store().erase(&page);
}

RZPDFPageExtraVars::RZPDFPageExtraVars() = default;

RZPDFPageExtraVars::~RZPDFPageExtraVars() = default;

RZPDFPageExtraVars::Thumbnail RZPDFPageExtraVars::takeThumbnail(bool stale)
{
    if (stale)
        m_thumbnail = Thumbnail();
    return m_thumbnail;
}

QImage RZPDFPageExtraVars::objectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QSizeF &size,
                                        const RZDrawingOptions &options) const
{
    const auto it = m_imprintCache.find(imprint);
    if (it == m_imprintCache.end() || it->second.size != size || !(it->second.options == options))
        return {};
    return it->second.image;
}

void RZPDFPageExtraVars::setObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint, const QImage &image,
                                         const QSizeF &size, const RZDrawingOptions &options)
{
    // Objects released since leave their entries behind; drop those now.
    for (auto it = m_imprintCache.begin(); it != m_imprintCache.end();)
        it = it->first.expired() ? m_imprintCache.erase(it) : std::next(it);
    m_imprintCache[imprint] = ObjectBitmap{image, size, options};
}

void RZPDFPageExtraVars::releaseObjectBitmap(const std::shared_ptr<RZPDFImprint> &imprint)
{
    m_imprintCache.erase(imprint);
}

void RZPDFPageExtraVars::releaseAllObjectBitmaps(bool images)
{
    m_imprintCache.clear();
    if (images)
        m_imageCache.clear();
}

qint64 RZPDFPageExtraVars::objectBitmapBytes() const
{
    qint64 bytes = 0;
    for (const auto &[key, entry] : m_imprintCache)
        bytes += entry.image.sizeInBytes();
    for (const QImage &image : m_imageCache)
        bytes += image.sizeInBytes();
    return bytes;
}
