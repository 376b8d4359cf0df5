#include "render/RZPDFZoomedSections.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFBackgroundPageRenderer.h"
#include "render/RZPDFCachedPageDrawing.h"
#include "render/RZPDFPageExtraVars.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFExtVarsDocDisplay.h"
#include "view/RZPDFViewGeometry.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A section keeps the page rectangle it was made for; once the pages are
// laid out anew its view rectangle shows another part of the page.
bool madeForLayout(const RZPDFPage &page, const QRectF &viewRectForPage, const QRectF &key, const QRectF &rect)
{
    const QRectF now = RZPDFZoomedSections::projectRectangle(page.bounds(), viewRectForPage, key);
    constexpr double tolerance = 1e-6;
    return std::abs(now.left() - rect.left()) < tolerance && std::abs(now.top() - rect.top()) < tolerance
        && std::abs(now.right() - rect.right()) < tolerance && std::abs(now.bottom() - rect.bottom()) < tolerance;
}

template <class Map>
typename Map::iterator findPage(Map &map, const RZPDFPage *page)
{
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->first.lock().get() == page)
            return it;
    return map.end();
}

} // namespace

RZPDFZoomedSections::RZPDFZoomedSections() : m_state(std::make_shared<State>()) {}

RZPDFZoomedSections::~RZPDFZoomedSections() = default;

QRectF RZPDFZoomedSections::projectRectangle(const QRectF &fullPageRect, const QRectF &fullPageViewRect,
                                             const QRectF &pageSectionViewRect)
{
    if (fullPageViewRect.isEmpty())
        return {};
    const QPointF viewCentre = fullPageViewRect.center();
    const QPointF pageCentre = fullPageRect.center();
    const QTransform projection = QTransform::fromTranslate(-viewCentre.x(), -viewCentre.y())
        * QTransform::fromScale(fullPageRect.width() / fullPageViewRect.width(),
                                fullPageRect.height() / fullPageViewRect.height())
        * QTransform::fromTranslate(pageCentre.x(), pageCentre.y());
    return projection.mapRect(pageSectionViewRect).intersected(fullPageRect);
}

QRectF RZPDFZoomedSections::preparedContentRect(const RZPDFDocDisplay &view)
{
    // Half a view more on every side, so short scrolls keep their sections.
    const QRectF visible = view.visibleRect();
    const double dx = visible.width() / 2, dy = visible.height() / 2;
    return visible.adjusted(-dx, -dy, dx, dy);
}

void RZPDFZoomedSections::prepareForZoomedDraw(RZPDFDocDisplay &view, const RZPDFPagePtr &page,
                                               const QRectF &visibleRectOfPageInView, float scale,
                                               const QRectF &viewRectForPage, const QRectF &drawRect)
{
    if (!page)
        return;
    const RZPDFViewGeometry geometry = view.geometry();
    const double ratio = view.devicePixelRatioF();
    const QRect pageDevice = geometry.viewToFrameDeviceInside(viewRectForPage, ratio);
    const QRect visibleDevice = geometry.viewToFrameDeviceCovering(visibleRectOfPageInView, ratio) & pageDevice;
    if (visibleDevice.isEmpty())
        return;
    std::vector<RZPDFPageExtraVars::ZoomedArea> &areas = page->extraVars().zoomedAreas;
    bool covered = false;
    RZPDFExtVarsDocDisplay &vars = *view.extVars();
    const auto cached = vars.pageSectionsCached.find(page);
    if (cached != vars.pageSectionsCached.end()) {
        auto &sections = cached->second;
        sections.erase(std::remove_if(sections.begin(), sections.end(),
                                      [&](const auto &section) {
                                          return !madeForLayout(*page, viewRectForPage, section.key, section.rect);
                                      }),
                       sections.end());
        for (const RZPDFExtVarsDocDisplay::Section &section : sections) {
            if (section.scale != scale)
                continue;
            const QRect sectionDevice = geometry.viewToFrameDeviceCovering(section.key, ratio);
            if (!sectionDevice.intersects(visibleDevice))
                continue;
            areas.push_back({RZPDFViewGeometry::viewToPage(section.key, viewRectForPage), section.bitmap});
            if ((sectionDevice & visibleDevice) == visibleDevice)
                covered = true;
        }
    }
    if (!covered)
        noteWithPage(view, page, viewRectForPage, visibleDevice, double(scale), drawRect);
}

void RZPDFZoomedSections::noteWithPage(RZPDFDocDisplay &view, const RZPDFPagePtr &page,
                                       const QRectF &viewRectForPage, const QRect &visibleDevice, double scale,
                                       const QRectF &drawRect)
{
    const RZPDFViewGeometry geometry = view.geometry();
    const double ratio = view.devicePixelRatioF();
    const QRect pageDevice = geometry.viewToFrameDeviceInside(viewRectForPage, ratio);
    const QRect device(visibleDevice.left(), pageDevice.top(), visibleDevice.width(), pageDevice.height());
    if (device.isEmpty())
        return;
    const QRectF section = geometry.frameDeviceToView(device, ratio);
    RZPDFExtVarsDocDisplay &vars = *view.extVars();
    const auto sameSection = [&](const QRectF &key) {
        return geometry.viewToFrameDeviceCovering(key, ratio) == device;
    };
    const auto cached = vars.pageSectionsCached.find(page);
    if (cached != vars.pageSectionsCached.end())
        for (const auto &entry : cached->second)
            if (sameSection(entry.key))
                return;
    const auto noted = vars.pageSectionsToCache.find(page);
    if (noted != vars.pageSectionsToCache.end())
        for (const auto &entry : noted->second)
            if (sameSection(entry.key))
                return;
    const int seq = vars.renderingSeq();
    for (const InFlight &flight : m_state->inFlight)
        if (flight.seq == seq && flight.device == device && flight.scale == float(scale)
            && flight.page.lock() == page)
            return;
    const QRectF pageRect = projectRectangle(page->bounds(), viewRectForPage, section);
    vars.pageSectionsToCache[page].push_back({section, pageRect, float(scale), drawRect});
}

void RZPDFZoomedSections::prepareForZoomedRender(RZPDFDocDisplay &view)
{
    RZPDFExtVarsDocDisplay &vars = *view.extVars();
    const QRectF kept = preparedContentRect(view).united(view.visibleRect());
    std::set<const RZPDFPage *> keptPages;
    for (const RZPDFPagePtr &page : view.pagesInRect(kept))
        keptPages.insert(page.get());
    const auto isKept = [&keptPages](const std::weak_ptr<RZPDFPage> &key) {
        const RZPDFPagePtr page = key.lock();
        return page && keptPages.count(page.get()) > 0;
    };
    for (auto it = vars.pageSectionsCached.begin(); it != vars.pageSectionsCached.end();) {
        if (!isKept(it->first)) {
            it = vars.pageSectionsCached.erase(it);
            continue;
        }
        auto &sections = it->second;
        sections.erase(std::remove_if(sections.begin(), sections.end(),
                                      [&kept](const auto &section) { return !section.key.intersects(kept); }),
                       sections.end());
        ++it;
    }
    for (auto it = vars.pageSectionsToCache.begin(); it != vars.pageSectionsToCache.end();)
        it = isKept(it->first) ? std::next(it) : vars.pageSectionsToCache.erase(it);
}

void RZPDFZoomedSections::performZoomedRender(RZPDFDocDisplay &view)
{
    performZoomedRender(view, RZPDFBackgroundPageRenderer::shared());
}

void RZPDFZoomedSections::performZoomedRender(RZPDFDocDisplay &view, RZPDFBackgroundPageRenderer &renderer)
{
    prepareForZoomedRender(view);
    RZPDFExtVarsDocDisplay &vars = *view.extVars();
    const int seq = vars.renderingSeq();
    const double ratio = view.devicePixelRatioF();
    const RZPDFViewGeometry geometry = view.geometry();
    auto &inFlight = m_state->inFlight;
    // Forget sections of a former sequence or of pages gone.
    inFlight.erase(std::remove_if(inFlight.begin(), inFlight.end(),
                                  [seq](const InFlight &f) { return f.seq != seq || f.page.expired(); }),
                   inFlight.end());
    const auto noted = std::move(vars.pageSectionsToCache);
    vars.pageSectionsToCache.clear();
    for (const auto &[key, entries] : noted) {
        const RZPDFPagePtr page = key.lock();
        if (!page)
            continue;
        for (const RZPDFExtVarsDocDisplay::SectionRequest &entry : entries) {
            const QRect device = geometry.viewToFrameDeviceCovering(entry.key, ratio);
            inFlight.push_back({page, device, entry.scale, seq});
            const std::weak_ptr<State> weakState = m_state;
            const std::weak_ptr<RZPDFPage> weakPage = page;
            const QPointer<RZPDFDocDisplay> target(&view);
            const quint64 epoch = page->extraVars().cacheEpoch();
            renderer.computeZoomedRender(
                page, &view, entry.rect, entry.key,
                [weakState, weakPage, target, entry, device, seq, epoch](const QImage &bitmap) {
                    if (const std::shared_ptr<State> state = weakState.lock()) {
                        auto &list = state->inFlight;
                        const auto it = std::find_if(list.begin(), list.end(), [&](const InFlight &f) {
                            return f.seq == seq && f.device == device && f.scale == entry.scale
                                && !f.page.owner_before(weakPage) && !weakPage.owner_before(f.page);
                        });
                        if (it != list.end())
                            list.erase(it);
                    }
                    const RZPDFPagePtr page = weakPage.lock();
                    // Made for another scale, for content changed since or
                    // for a former layout.
                    if (!target || !page || bitmap.isNull() || target->currentViewingScale() != double(entry.scale)
                        || page->extraVars().cacheEpoch() != epoch || !target->document())
                        return;
                    const int index = target->document()->indexOfPage(page);
                    if (index < 0 || !madeForLayout(*page, target->viewRectForPageNo(index), entry.key, entry.rect))
                        return;
                    auto &sections = target->extVars()->pageSectionsCached[page];
                    for (const auto &section : sections)
                        if (section.key == entry.key && section.scale == entry.scale)
                            return;
                    sections.push_back({entry.key, entry.rect, entry.scale, bitmap});
                    const QRect dirty = target->geometry().viewToWidget(entry.key).toAlignedRect().adjusted(-1, -1, 1, 1);
                    target->update(dirty & target->rect());
                });
        }
    }
}

void RZPDFZoomedSections::clearInFlight()
{
    m_state->inFlight.clear();
}

int RZPDFZoomedSections::inFlightCount(const RZPDFDocDisplay &view) const
{
    const int seq = view.extVars()->renderingSeq();
    return int(std::count_if(m_state->inFlight.begin(), m_state->inFlight.end(),
                             [seq](const InFlight &f) { return f.seq == seq && !f.page.expired(); }));
}

void RZPDFZoomedSections::removeZoomedCacheFor(RZPDFDocDisplay &view, const RZPDFPage *page)
{
    RZPDFExtVarsDocDisplay &vars = *view.extVars();
    const auto cached = findPage(vars.pageSectionsCached, page);
    if (cached != vars.pageSectionsCached.end())
        vars.pageSectionsCached.erase(cached);
    const auto noted = findPage(vars.pageSectionsToCache, page);
    if (noted != vars.pageSectionsToCache.end())
        vars.pageSectionsToCache.erase(noted);
    if (auto *drawing = dynamic_cast<RZPDFCachedPageDrawing *>(view.pageDrawing())) {
        auto &list = drawing->sections().m_state->inFlight;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [page](const InFlight &f) { return f.page.lock().get() == page; }),
                   list.end());
    }
}

void RZPDFZoomedSections::removeZoomedCacheFor(const RZPDFDocument *document, const RZPDFPage *page)
{
    if (RZPDFDocDisplay *view = RZPDFDocDisplay::docDisplayFor(document))
        removeZoomedCacheFor(*view, page);
}
