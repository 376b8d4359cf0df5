/*
 * Moves page sections through three lists of the session: noted during drawing, in flight during
 * rendering, cached when done. prepareForZoomedDraw gives cached bitmaps to the page and notes a
 * gap; performZoomedRender prunes, stamps the noted requests and passes them to the renderer;
 * sectionRendered takes the result back and checks that it still fits. Pages are held weakly in
 * these lists, so a page may vanish between steps and its entries are then skipped or dropped.
 * While noting, sections are compared as whole device pixels, not as floating-point view
 * rectangles.
 */
#include "render/RZPDFZoomedSections.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A section keeps the page rectangle it was made for; once the pages are
// laid out anew its view rectangle shows another part of the page.
bool madeForLayout(const RZPDFPage &page, const QRectF &viewRectForPage, const QRectF &key, const QRectF &rect)
{
    // Projects the key again with the page's present view rectangle; if the page moved or changed
    // size, the outcome differs from the stored rectangle. The tolerance absorbs rounding between
    // layouts.
    const QRectF now = RZPDFZoomedSections::projectRectangle(page.bounds(), viewRectForPage, key);
    constexpr double tolerance = 1e-6;
    return std::abs(now.left() - rect.left()) < tolerance && std::abs(now.top() - rect.top()) < tolerance
        && std::abs(now.right() - rect.right()) < tolerance && std::abs(now.bottom() - rect.bottom()) < tolerance;
}

// Compares ownership instead of locked pointers: two different destroyed pages would both lock to
// null and look equal, while here each still matches only itself.
bool samePage(const std::weak_ptr<RZPDFPage> &a, const std::weak_ptr<RZPDFPage> &b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

QRectF RZPDFZoomedSections::projectRectangle(const QRectF &fullPageRect, const QRectF &fullPageViewRect,
                                             const QRectF &pageSectionViewRect)
{
    // Guards the divisions by width and height below.
    if (fullPageViewRect.isEmpty())
        return {};
    const QPointF viewCentre = fullPageViewRect.center();
    const QPointF pageCentre = fullPageRect.center();
    // The factors apply from left to right. For a 600 × 800 page at the origin, shown at (100, 50)
    // with size 300 × 400, the scale is 2 and the centres are (250, 250) and (300, 400). Section
    // (150, 50) of size 50 × 400 then becomes (100, 0) of size 100 × 800.
    const QTransform projection = QTransform::fromTranslate(-viewCentre.x(), -viewCentre.y())
        * QTransform::fromScale(fullPageRect.width() / fullPageViewRect.width(),
                                fullPageRect.height() / fullPageViewRect.height())
        * QTransform::fromTranslate(pageCentre.x(), pageCentre.y());
    return projection.mapRect(pageSectionViewRect).intersected(fullPageRect);
}

QRectF RZPDFZoomedSections::preparedContentRect(const RZPDFRenderSession &session)
{
    const RZPDFRenderSession::Client *client = session.client();
    if (!client)
        return {};
    // Half a view more on every side, so short scrolls keep their sections.
    const QRectF visible = client->visibleRect();
    // A visible area of 800 × 600 grows to 1600 × 1200 around the same centre.
    const double dx = visible.width() / 2, dy = visible.height() / 2;
    return visible.adjusted(-dx, -dy, dx, dy);
}

void RZPDFZoomedSections::prepareForZoomedDraw(RZPDFRenderSession &session, const RZPDFPagePtr &page,
                                               const QRectF &visibleRectOfPageInView, float scale,
                                               const QRectF &viewRectForPage, const QRectF &drawRect)
{
    const RZPDFRenderSession::Client *client = session.client();
    if (!page || !client)
        return;
    const RZPDFViewGeometry geometry = client->geometry();
    const double ratio = session.backingScale();
    // The page rounds inward and the visible part outward, then the two are intersected. Partly
    // visible pixels are thus included, but pixels that cross the page's edge are not.
    const QRect pageDevice = geometry.viewToFrameDeviceInside(viewRectForPage, ratio);
    const QRect visibleDevice = geometry.viewToFrameDeviceCovering(visibleRectOfPageInView, ratio) & pageDevice;
    if (visibleDevice.isEmpty())
        return;
    std::vector<RZPDFPageExtraVars::ZoomedArea> &areas = RZPDFPageExtraVars::of(*page).zoomedAreas;
    bool covered = false;
    const auto cached = session.pageSectionsCached.find(page);
    if (cached != session.pageSectionsCached.end()) {
        auto &sections = cached->second;
        // Sections of a former layout go at once, whatever their scale, since their bitmaps would
        // show the wrong part of the page at this place.
        sections.erase(std::remove_if(sections.begin(), sections.end(),
                                      [&](const auto &section) {
                                          return !madeForLayout(*page, viewRectForPage, section.key, section.rect);
                                      }),
                       sections.end());
        for (const RZPDFRenderSession::Section &section : sections) {
            // Sections of other scales are passed over but stay cached, so a return to an earlier
            // zoom can use them again.
            if (section.scale != scale)
                continue;
            const QRect sectionDevice = geometry.viewToFrameDeviceCovering(section.key, ratio);
            if (!sectionDevice.intersects(visibleDevice))
                continue;
            areas.push_back({RZPDFViewGeometry::viewToPage(section.key, viewRectForPage), section.bitmap});
            // One section must hold the whole visible rectangle by itself. Two that cover it only
            // together are both drawn, yet a new section is still noted.
            if ((sectionDevice & visibleDevice) == visibleDevice)
                covered = true;
        }
    }
    if (!covered)
        noteWithPage(session, page, viewRectForPage, visibleDevice, double(scale), drawRect);
}

void RZPDFZoomedSections::noteWithPage(RZPDFRenderSession &session, const RZPDFPagePtr &page,
                                       const QRectF &viewRectForPage, const QRect &visibleDevice, double scale,
                                       const QRectF &drawRect)
{
    const RZPDFRenderSession::Client *client = session.client();
    if (!page || !client)
        return;
    const RZPDFViewGeometry geometry = client->geometry();
    const double ratio = session.backingScale();
    const QRect pageDevice = geometry.viewToFrameDeviceInside(viewRectForPage, ratio);
    // Takes the horizontal extent from the visible part and the vertical one from the page: a page
    // of (0, 0, 1000, 4000) with visible pixels (200, 1500, 600, 800) gives (200, 0, 600, 4000).
    const QRect device(visibleDevice.left(), pageDevice.top(), visibleDevice.width(), pageDevice.height());
    if (device.isEmpty())
        return;
    const QRectF section = geometry.frameDeviceToView(device, ratio);
    // The key went through a division by the scale, so it is rounded back to device pixels before
    // comparing.
    const auto sameSection = [&](const QRectF &key) {
        return geometry.viewToFrameDeviceCovering(key, ratio) == device;
    };
    const auto cached = session.pageSectionsCached.find(page);
    if (cached != session.pageSectionsCached.end())
        for (const auto &entry : cached->second)
            if (sameSection(entry.key))
                return;
    const auto noted = session.pageSectionsToCache.find(page);
    if (noted != session.pageSectionsToCache.end())
        for (const auto &entry : noted->second)
            if (sameSection(entry.key))
                return;
    // Only renders of the current sequence and the same scale count as under way; an older one
    // does not hold back a new request.
    const int seq = session.renderingSeq();
    for (const RZPDFRenderSession::SectionInFlight &flight : session.sectionsInFlight)
        if (flight.seq == seq && flight.device == device && flight.request.scale == float(scale)
            && flight.page.lock() == page)
            return;
    // Stored with the request so that madeForLayout can later tell whether the page was laid out
    // anew in the meantime.
    const QRectF pageRect = projectRectangle(page->bounds(), viewRectForPage, section);
    session.pageSectionsToCache[page].push_back({section, pageRect, float(scale), drawRect});
}

void RZPDFZoomedSections::prepareForZoomedRender(RZPDFRenderSession &session)
{
    const RZPDFRenderSession::Client *client = session.client();
    if (!client)
        return;
    const QRectF kept = preparedContentRect(session).united(client->visibleRect());
    std::set<const RZPDFPage *> keptPages;
    for (const RZPDFPagePtr &page : client->pagesInRect(kept))
        keptPages.insert(page.get());
    // Raw pointers serve as identities only. Locking the key first means a destroyed page cannot
    // match a new one that reuses its address.
    const auto isKept = [&keptPages](const std::weak_ptr<RZPDFPage> &key) {
        const RZPDFPagePtr page = key.lock();
        return page && keptPages.count(page.get()) > 0;
    };
    auto &cachedSections = session.pageSectionsCached;
    for (auto it = cachedSections.begin(); it != cachedSections.end();) {
        if (!isKept(it->first)) {
            it = cachedSections.erase(it);
            continue;
        }
        // A kept page may still have sections outside the kept area, for instance after scrolling
        // sideways on a wide page, so these are tested one by one.
        auto &sections = it->second;
        sections.erase(std::remove_if(sections.begin(), sections.end(),
                                      [&kept](const auto &section) { return !section.key.intersects(kept); }),
                       sections.end());
        ++it;
    }
    auto &noted = session.pageSectionsToCache;
    // Noted requests are pruned by page alone, not by their own rectangles.
    for (auto it = noted.begin(); it != noted.end();)
        it = isKept(it->first) ? std::next(it) : noted.erase(it);
}

void RZPDFZoomedSections::performZoomedRender(RZPDFRenderSession &session)
{
    performZoomedRender(session, RZPDFBackgroundPageRenderer::shared());
}

void RZPDFZoomedSections::performZoomedRender(RZPDFRenderSession &session, RZPDFBackgroundPageRenderer &renderer)
{
    const RZPDFRenderSession::Client *client = session.client();
    if (!client)
        return;
    // Pruning comes first so that pages scrolled away since they were noted are not rendered.
    prepareForZoomedRender(session);
    const int seq = session.renderingSeq();
    const double ratio = session.backingScale();
    const RZPDFViewGeometry geometry = client->geometry();
    auto &inFlight = session.sectionsInFlight;
    // Forget sections of a former sequence or of pages gone.
    inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                  [seq](const auto &f) { return f.seq != seq || f.page.expired(); }),
                   inFlight.end());
    // Moves the requests out before the loop, so anything noted while the renderer is called goes
    // to the session's list and not to the map being walked. The clear() leaves the moved-from map
    // definitely empty.
    const auto noted = std::move(session.pageSectionsToCache);
    session.pageSectionsToCache.clear();
    for (const auto &[key, entries] : noted) {
        const RZPDFPagePtr page = key.lock();
        if (!page)
            continue;
        for (const RZPDFRenderSession::SectionRequest &entry : entries) {
            // The epoch is taken as the render is requested; a content change during the render
            // then shows up as a mismatch in sectionRendered.
            const RZPDFRenderSession::SectionInFlight section{
                page, entry, geometry.viewToFrameDeviceCovering(entry.key, ratio), seq,
                RZPDFPageExtraVars::of(*page).cacheEpoch()};
            // Recorded before the renderer is called, so a result that came back during the call
            // would find its entry. The renderer gets the local object, not a reference into the
            // vector, which may reallocate.
            inFlight.push_back(section);
            renderer.computeZoomedRender(page, session, section);
        }
    }
}

void RZPDFZoomedSections::sectionRendered(RZPDFRenderSession &session,
                                          const RZPDFRenderSession::SectionInFlight &section, const QImage &bitmap)
{
    // The entry is removed before the result is judged, so a failed or outdated render also stops
    // blocking a new request for the same section.
    auto &list = session.sectionsInFlight;
    const auto it = std::find_if(list.begin(), list.end(), [&](const RZPDFRenderSession::SectionInFlight &f) {
        return f.seq == section.seq && f.device == section.device && f.request.scale == section.request.scale
            && samePage(f.page, section.page);
    });
    if (it != list.end())
        list.erase(it);
    const RZPDFPagePtr page = section.page.lock();
    const RZPDFRenderSession::Client *client = session.client();
    const RZPDFRenderSession::SectionRequest &entry = section.request;
    // Made for another scale, for content changed since or for a former
    // layout.
    if (!client || !page || bitmap.isNull() || client->currentViewingScale() != double(entry.scale)
        || RZPDFPageExtraVars::of(*page).cacheEpoch() != section.epoch || !session.document())
        return;
    // A negative index means the page no longer belongs to the document. Otherwise its present
    // view rectangle decides whether the section still fits.
    const int index = session.document()->indexOfPage(page);
    if (index < 0 || !madeForLayout(*page, client->viewRectForPageNo(index), entry.key, entry.rect))
        return;
    // If the same key and scale are already cached, the first bitmap stays and no change is
    // reported.
    auto &sections = session.pageSectionsCached[page];
    for (const auto &kept : sections)
        if (kept.key == entry.key && kept.scale == entry.scale)
            return;
    sections.push_back({entry.key, entry.rect, entry.scale, bitmap});
    // Reports only the section's rectangle as changed, in view coordinates, not the whole page.
    session.pageDidChange(*page, entry.key);
}
