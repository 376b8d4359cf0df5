#include "render/RZPDFBackgroundPageRenderer.h"

#include "kwpdf/KWPixelBufferPool.h"

#include "kwpdf/KWPDFDocument.h"
#include "kwpdf/KWPDFPage.h"
#include "model/RZPDFPage.h"
#include "platform/WorkItem.h"
#include "platform/WorkLane.h"
#include "platform/WorkRoad.h"
#include "render/RZPDFDisplayListCache.h"
#include "render/RZPDFPageBitmapBudget.h"
#include "render/RZPDFPageCaches.h"
#include "render/RZPDFPageExtraVars.h"
#include "render/RZPDFViewGeometry.h"
#include "render/RZPDFZoomedSections.h"

#include <QPainter>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

const QString RZPDFBackgroundPageRenderer::queueName = QStringLiteral("com.yarrowlabs.pageRenderer");

namespace {

using platform::WorkItem;
using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;

// What a worker needs of a request: values and references that are safe on
// any thread. The application's page and the render session are carried
// only to find the request again on the main thread; neither is locked
// elsewhere. Workers read the session's sequence alone.
struct Job {
    enum class Kind { Thumbnail, PageCache, Zoomed };
    Kind kind = Kind::PageCache;
    quint64 id = 0;
    std::weak_ptr<RZPDFPage> page;
    std::weak_ptr<KWPDFPage> enginePage;
    const RZPDFDocument *document = nullptr;
    std::weak_ptr<RZPDFRenderSession> session;
    // Page caches and sections: the session's sequence and its number when
    // asked.
    std::shared_ptr<const RZPDFRenderSession::Sequence> sequence;
    int seq = -1;
    // The part of the page (engine space; null: all of it), the pixels per
    // point and the bitmap it lands in.
    QRectF engineRect;
    double pixelScale = 1;
    double ratio = 1;
    QSize size;
    // Thumbnails: their width and size in points, the page's thumbnail
    // epoch, and whether the engine page holds objects (found by the
    // worker, so the main thread need not wait for the document's lock).
    // Page caches: the page's cache epoch.
    double width = 0;
    QSizeF points;
    quint64 epoch = 0;
    bool hasObjects = false;
    // Sections: what was asked.
    RZPDFRenderSession::SectionInFlight section;
    std::weak_ptr<WorkItem> item;
};

// Cancels and forgets the pending work of `pages` (thumbnails or caches).
template <class Entries>
void cancelPages(Entries &entries, const RZPDFPageList &pages)
{
    // Asked with every page of a long document on each resize of the sidebar.
    if (entries.empty())
        return;
    for (const RZPDFPagePtr &page : pages) {
        const auto it = entries.find(page);
        if (it == entries.end())
            continue;
        it->second.item->cancel();
        entries.erase(it);
    }
}

// The same for all pending work of a document.
template <class Entries>
void cancelDocument(Entries &entries, const RZPDFDocument *document)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.document == document) {
            it->second.item->cancel();
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
}

// Before rendering (any thread): the session has moved its sequence on, or
// its view no longer shows the document.
bool staleForWorker(const Job &job)
{
    return !job.sequence || !job.sequence->isShown() || job.sequence->number() != job.seq;
}

// On delivery (main thread): the view showing the document now is another
// or has moved its sequence on; with none showing it, nothing is stale.
bool outOfSequence(const Job &job)
{
    const std::shared_ptr<RZPDFRenderSession> current = RZPDFRenderSession::sessionFor(job.document);
    return current && (current != job.session.lock() || current->renderingSeq() != job.seq);
}

// A view's bitmap (page cache or zoomed section) is worth handing over: it
// was rendered, its page is still in a document, and the view still wants it.
bool deliverable(const Job &job, bool rendered)
{
    if (!rendered)
        return false;
    const RZPDFPagePtr page = job.page.lock();
    return page && page->document() && !outOfSequence(job);
}

// A request for `page` made for `session` (thumbnails: perhaps none); the
// view's bitmaps are checked against the session's sequence number.
std::shared_ptr<Job> makeJob(Job::Kind kind, const RZPDFPagePtr &page, const RZPDFPage::EnginePage &engine,
                             const RZPDFDocument *document, RZPDFRenderSession *session)
{
    auto job = std::make_shared<Job>();
    job->kind = kind;
    job->page = page;
    job->enginePage = engine;
    job->document = document;
    if (session) {
        job->session = session->weak_from_this();
        job->ratio = session->backingScale();
    }
    if (kind != Job::Kind::Thumbnail && session) {
        job->sequence = session->sequence();
        job->seq = session->renderingSeq();
    }
    return job;
}

QSize pixelSize(const QSizeF &points, double scale)
{
    // As the engine sizes its bitmaps.
    return QSize(std::max(1, int(std::ceil(points.width() * scale - 0.01))),
                 std::max(1, int(std::ceil(points.height() * scale - 0.01))));
}

QImage render(const Job &job, const KWPDFDisplayList &list)
{
    // What the view draws is drawn opaque, so the window's surface takes it
    // by a copy; thumbnails keep the engine's format.
    QImage image = job.kind != Job::Kind::Thumbnail ? list.renderOpaque(job.pixelScale, job.engineRect)
        : job.engineRect.isNull()                   ? list.render(job.pixelScale)
                                                    : list.render(job.pixelScale, job.engineRect);
    if (image.isNull())
        return image;
    if (job.size.isValid() && image.size() != job.size) {
        // The page's part sits at the bitmap's lower left, as its page
        // rectangle sits in the section.
        QImage fitted = KWPixelBufferPool::shared().image(job.size.width(), job.size.height(), image.format());
        if (fitted.isNull())
            return fitted;
        fitted.fill(Qt::white);
        QPainter painter(&fitted);
        painter.drawImage(QPoint(0, job.size.height() - image.height()), image);
        painter.end();
        image = fitted;
    }
    image.setDevicePixelRatio(job.ratio);
    return image;
}

} // namespace

// The pending requests belong to the main thread, which makes, cancels and
// delivers them all; only the lane's way back is shared with the workers.
struct RZPDFBackgroundPageRenderer::Core : std::enable_shared_from_this<Core> {
    struct Entry {
        quint64 id = 0;
        std::shared_ptr<platform::WorkItem> item;
        const RZPDFDocument *document = nullptr;
    };
    std::unique_ptr<platform::WorkRoad> road;
    // Results still on their way are dropped with the renderer.
    std::unique_ptr<platform::WorkLane> lane;
    std::map<std::weak_ptr<RZPDFPage>, Entry, PageKey> enqueuedThumbnailPages;
    std::map<std::weak_ptr<RZPDFPage>, Entry, PageKey> enqueuedCachePages;
    std::map<quint64, Entry> zoomedInFlight;
    std::set<const RZPDFDocument *> watchedDocuments;
    // Thumbnails asked for while a view's sharp sections were on their way,
    // with their delays: handed over once the sections are delivered, so
    // they never stand in the queue before the page the user waits for.
    std::vector<std::pair<double, std::shared_ptr<WorkItem>>> heldThumbnails;
    // Shared with the workers, which never hold the core itself: the last
    // reference to it must go on the main thread.
    std::shared_ptr<std::atomic<quint64>> renders = std::make_shared<std::atomic<quint64>>(0);
    quint64 nextId = 1;
    // The closing of the watched documents' idle copies, waiting for the
    // renderer to stay idle; any new work cancels it.
    std::shared_ptr<WorkItem> idleClose;
    std::shared_ptr<std::atomic<quint64>> closedCopies = std::make_shared<std::atomic<quint64>>(0);
    double copiesIdleDelay = RZPDFBackgroundPageRenderer::copiesIdleDelay;

    std::shared_ptr<WorkItem> makeItem(const std::shared_ptr<Job> &job, WorkItem::QoS qos);
    static void run(const std::shared_ptr<Job> &job, const platform::WorkLane::Ticket &ticket,
                    const std::weak_ptr<Core> &core, std::atomic<quint64> &renders);
    void deliver(const std::shared_ptr<Job> &job, const QImage &image, bool rendered);
    void deliverThumbnail(const std::shared_ptr<Job> &job, const QImage &image, bool rendered);
    void deliverCache(const std::shared_ptr<Job> &job, const QImage &image, bool rendered);
    void deliverZoomed(const std::shared_ptr<Job> &job, const QImage &image, bool rendered);
    void watch(RZPDFDocument *document);
    bool sectionsPending() const { return !zoomedInFlight.empty(); }
    void releaseThumbnails();
    bool idle() const
    {
        return enqueuedThumbnailPages.empty() && enqueuedCachePages.empty() && zoomedInFlight.empty()
            && heldThumbnails.empty();
    }
    void scheduleIdleClose();
    void cancelIdleClose();
};

void RZPDFBackgroundPageRenderer::Core::scheduleIdleClose()
{
    // Restarted by every delivery that leaves the renderer idle.
    cancelIdleClose();
    if (!lane)
        return;
    // Taken now, on the main thread: the closers hold the copies, never the
    // documents, which must not end on a worker.
    std::vector<std::function<int()>> closers;
    for (const RZPDFDocument *document : watchedDocuments)
        if (const RZPDFDocument::EnginePtr engine = document->pdfDocument())
            if (std::function<int()> closer = engine->idleCopiesCloser())
                closers.push_back(std::move(closer));
    if (closers.empty())
        return;
    // Let go of once run: held, the copies would keep a closed document's
    // file in memory.
    auto held = std::make_shared<std::vector<std::function<int()>>>(std::move(closers));
    idleClose = lane->prepare(
        [held, count = closedCopies](const platform::WorkLane::Ticket &ticket) {
            if (!ticket.isCurrent())
                return;
            int closed = 0;
            for (const std::function<int()> &close : std::exchange(*held, {}))
                closed += close();
#ifdef __GLIBC__
            // What the copies held is scattered among what stays: only a
            // trim hands its free pages back.
            if (closed > 0)
                malloc_trim(0);
#endif
            *count += quint64(closed);
        },
        WorkItem::QoS::Background);
    lane->submit(idleClose, copiesIdleDelay);
}

void RZPDFBackgroundPageRenderer::Core::cancelIdleClose()
{
    if (idleClose)
        idleClose->cancel();
    idleClose.reset();
}

void RZPDFBackgroundPageRenderer::Core::releaseThumbnails()
{
    if (sectionsPending() || heldThumbnails.empty() || !lane)
        return;
    for (const auto &[delay, item] : std::exchange(heldThumbnails, {}))
        lane->submit(item, delay);
}

// --- Workers -----------------------------------------------------------------------------------------

std::shared_ptr<WorkItem> RZPDFBackgroundPageRenderer::Core::makeItem(const std::shared_ptr<Job> &job,
                                                                      WorkItem::QoS qos)
{
    cancelIdleClose();
    job->id = nextId++;
    auto item = lane->prepare([job, core = weak_from_this(), counter = renders](
                                  const platform::WorkLane::Ticket &ticket) { run(job, ticket, core, *counter); },
                              qos);
    job->item = item;
    return item;
}

void RZPDFBackgroundPageRenderer::Core::run(const std::shared_ptr<Job> &job, const platform::WorkLane::Ticket &ticket,
                                           const std::weak_ptr<Core> &core, std::atomic<quint64> &renders)
{
    const auto post = [&](QImage image, bool rendered) {
        ticket.deliver([core, job, image = std::move(image), rendered] {
            if (const std::shared_ptr<Core> alive = core.lock())
                alive->deliver(job, image, rendered);
        });
    };
    const std::shared_ptr<WorkItem> item = job->item.lock();
    const std::shared_ptr<KWPDFPage> engine = job->enginePage.lock();
    // Stale work stops before it renders.
    bool stale = !item || item->isCancelled() || !engine || !engine->document();
    if (!stale && job->kind != Job::Kind::Thumbnail)
        stale = staleForWorker(*job);
    if (stale) {
        post(QImage(), false);
        return;
    }
    QImage image = render(*job, RZPDFDisplayListCache::shared().listFor(engine));
    if (job->kind == Job::Kind::Thumbnail)
        job->hasObjects = engine->hasImprints();
    ++renders;
    if (job->kind == Job::Kind::PageCache && item->isCancelled()) {
        post(QImage(), false);
        return;
    }
    post(std::move(image), true);
}

// --- Deliveries (main thread) -------------------------------------------------------------------

void RZPDFBackgroundPageRenderer::Core::deliver(const std::shared_ptr<Job> &job, const QImage &image, bool rendered)
{
    switch (job->kind) {
    case Job::Kind::Thumbnail: deliverThumbnail(job, image, rendered); break;
    case Job::Kind::PageCache: deliverCache(job, image, rendered); break;
    case Job::Kind::Zoomed: deliverZoomed(job, image, rendered); break;
    }
    if (idle())
        scheduleIdleClose();
}

void RZPDFBackgroundPageRenderer::Core::deliverThumbnail(const std::shared_ptr<Job> &job, const QImage &image,
                                                         bool rendered)
{
    const auto it = enqueuedThumbnailPages.find(job->page);
    const bool current = it != enqueuedThumbnailPages.end() && it->second.id == job->id;
    if (current)
        enqueuedThumbnailPages.erase(it);
    const RZPDFPagePtr page = job->page.lock();
    if (!page)
        return;
    const std::shared_ptr<RZPDFRenderSession> session = job->session.lock();
    // A thumbnail cancelled while it rendered is still a good picture. Its
    // objects are drawn here, on the main thread; the page's own list, once
    // built, knows best whether there are any.
    if (rendered && !image.isNull()) {
        const bool objects = page->isImprintListBuilt() ? page->hasImprints() : job->hasObjects;
        QWidget *view = current && session ? session->view() : nullptr;
        RZPDFPageCaches(*page).installThumbnail(view, job->width, job->points, image, job->epoch, objects);
    }
    if (current && session)
        session->pageDidChange(*page);
}

void RZPDFBackgroundPageRenderer::Core::deliverCache(const std::shared_ptr<Job> &job, const QImage &image,
                                                     bool rendered)
{
    const auto it = enqueuedCachePages.find(job->page);
    // Cancelled, perhaps asked for again since: not this request's to end.
    if (it == enqueuedCachePages.end() || it->second.id != job->id)
        return;
    const Core::Entry entry = std::move(it->second);
    enqueuedCachePages.erase(it);
    if (!deliverable(*job, rendered) || entry.item->isCancelled() || image.isNull())
        return;
    const RZPDFPagePtr page = job->page.lock();
    RZPDFPageExtraVars &vars = RZPDFPageExtraVars::of(*page);
    // A page cache asked for before the page's cache was cleared or marked
    // stale shows the old content: it is not installed.
    if (vars.cacheEpoch() != job->epoch)
        return;
    vars.setPageCache(image);
    vars.setNeedsCacheRefresh(false);
    RZPDFPageBitmapBudget::shared().noteUse(*page, RZPDFPageBitmapBudget::Kind::PageCache);
    if (const std::shared_ptr<RZPDFRenderSession> session = RZPDFRenderSession::sessionFor(page->document()))
        session->pageDidChange(*page);
}

void RZPDFBackgroundPageRenderer::Core::deliverZoomed(const std::shared_ptr<Job> &job, const QImage &image,
                                                      bool rendered)
{
    if (zoomedInFlight.erase(job->id) == 0)
        return;
    const std::shared_ptr<RZPDFRenderSession> session = job->session.lock();
    if (session && deliverable(*job, rendered))
        RZPDFZoomedSections::sectionRendered(*session, job->section, image);
    releaseThumbnails();
}

void RZPDFBackgroundPageRenderer::Core::watch(RZPDFDocument *document)
{
    if (!document || !watchedDocuments.insert(document).second)
        return;
    std::weak_ptr<Core> weak = weak_from_this();
    QObject::connect(document, &QObject::destroyed, [weak, document] {
        if (const std::shared_ptr<Core> core = weak.lock()) {
            core->watchedDocuments.erase(document);
            // Its copies go with it, not when the renderer is next idle.
            core->cancelIdleClose();
            RZPDFBackgroundPageRenderer::cancelJobs(*core, document);
        }
    });
}

// --- The renderer ----------------------------------------------------------------------------------------

RZPDFBackgroundPageRenderer &RZPDFBackgroundPageRenderer::shared()
{
    // Kept for the program's life: workers may still be finishing when
    // static objects are torn down.
    static auto *renderer = new RZPDFBackgroundPageRenderer();
    return *renderer;
}

int RZPDFBackgroundPageRenderer::defaultWidth()
{
    return std::min(platform::WorkRoad::defaultWidth(), maximumWidth);
}

RZPDFBackgroundPageRenderer::RZPDFBackgroundPageRenderer(int width) : m_core(std::make_shared<Core>())
{
    m_core->road = std::make_unique<platform::WorkRoad>(queueName, width >= 1 ? width : defaultWidth());
    m_core->road->setIdleWorkerExpiry(workerIdleExpiry);
    m_core->lane = std::make_unique<platform::WorkLane>(*m_core->road);
}

RZPDFBackgroundPageRenderer::~RZPDFBackgroundPageRenderer()
{
    // Work not admitted is dropped; running work finishes first.
    m_core->road.reset();
}

int RZPDFBackgroundPageRenderer::width() const
{
    return m_core->road->width();
}

void RZPDFBackgroundPageRenderer::computeThumbnails(const RZPDFPageList &pages, RZPDFRenderSession *session,
                                                    double width, std::optional<double> delay)
{
    Core &core = *m_core;
    if (delay)
        cancelThumbnailGeneration(pages);
    // Every request is made before the first is handed over: reading a
    // page's size takes the engine's document lock, which the workers hold
    // while they record pages, and the main thread must not queue behind
    // the renders it has just started.
    std::vector<std::shared_ptr<WorkItem>> items;
    for (const RZPDFPagePtr &page : pages) {
        if (!page || core.enqueuedThumbnailPages.count(page))
            continue;
        const QRectF bounds = page->bounds();
        const RZPDFPage::EnginePage engine = page->pdfPage();
        if (bounds.isEmpty() || !engine || !(width > 0))
            continue;
        const std::shared_ptr<Job> job = makeJob(Job::Kind::Thumbnail, page, engine, page->document(), session);
        job->pixelScale = width / bounds.width() * job->ratio;
        job->points = QSizeF(width, width / bounds.width() * bounds.height());
        job->size = pixelSize(job->points, job->ratio);
        job->width = width;
        job->epoch = RZPDFPageExtraVars::of(*page).thumbnailEpoch();
        std::shared_ptr<WorkItem> item = core.makeItem(job, WorkItem::QoS::Utility);
        core.enqueuedThumbnailPages[page] = Core::Entry{job->id, item, job->document};
        core.watch(page->document());
        items.push_back(std::move(item));
    }
    for (const std::shared_ptr<WorkItem> &item : items) {
        if (core.sectionsPending())
            core.heldThumbnails.emplace_back(delay.value_or(0), item);
        else
            core.lane->submit(item, delay.value_or(0));
    }
}

void RZPDFBackgroundPageRenderer::cancelThumbnailGeneration(const RZPDFPageList &pages)
{
    cancelPages(m_core->enqueuedThumbnailPages, pages);
}

void RZPDFBackgroundPageRenderer::computeCache(const RZPDFPagePtr &page)
{
    Core &core = *m_core;
    if (!page || core.enqueuedCachePages.count(page))
        return;
    RZPDFDocument *document = page->document();
    const std::shared_ptr<RZPDFRenderSession> session = RZPDFRenderSession::sessionFor(document);
    const RZPDFPage::EnginePage engine = page->pdfPage();
    const QRectF bounds = page->bounds();
    if (!session || !engine || bounds.isEmpty())
        return;
    const std::shared_ptr<Job> job = makeJob(Job::Kind::PageCache, page, engine, document, session.get());
    job->pixelScale = job->ratio;
    job->size = pixelSize(bounds.size(), job->ratio);
    job->epoch = RZPDFPageExtraVars::of(*page).cacheEpoch();
    std::shared_ptr<WorkItem> item = core.makeItem(job, WorkItem::QoS::Default);
    core.enqueuedCachePages[page] = Core::Entry{job->id, item, document};
    core.watch(document);
    core.lane->submit(item);
}

void RZPDFBackgroundPageRenderer::cancelCacheGeneration(const RZPDFPageList &pages)
{
    cancelPages(m_core->enqueuedCachePages, pages);
}

void RZPDFBackgroundPageRenderer::computeZoomedRender(const RZPDFPagePtr &page, RZPDFRenderSession &session,
                                                      const RZPDFRenderSession::SectionInFlight &section)
{
    Core &core = *m_core;
    const RZPDFRenderSession::Client *client = session.client();
    if (!page || !client)
        return;
    RZPDFDocument *document = page->document();
    const RZPDFPage::EnginePage engine = page->pdfPage();
    const QRectF &pageRect = section.request.rect, &renderRect = section.request.key;
    if (!document || !engine || pageRect.isEmpty() || renderRect.isEmpty())
        return;
    // View units are page points; the frame carries zoom and viewing scale.
    const double ratio = session.backingScale();
    const double k = client->geometry().scale() * ratio;
    const QSize size(qRound(renderRect.width() * k), qRound(renderRect.height() * k));
    if (size.isEmpty())
        return;
    const std::shared_ptr<Job> job = makeJob(Job::Kind::Zoomed, page, engine, document, &session);
    job->pixelScale = k;
    job->size = size;
    job->engineRect = RZPDFViewGeometry::pageToEngineTransform(*page).mapRect(pageRect);
    job->section = section;
    std::shared_ptr<WorkItem> item = core.makeItem(job, WorkItem::QoS::UserInitiated);
    core.zoomedInFlight[job->id] = Core::Entry{job->id, item, document};
    core.watch(document);
    core.lane->submit(item);
}

bool RZPDFBackgroundPageRenderer::awaitZoomedRenders(const RZPDFDocument *document, std::chrono::milliseconds most)
{
    const std::shared_ptr<Core> core = m_core;
    const auto rendering = [&] {
        return std::any_of(core->zoomedInFlight.begin(), core->zoomedInFlight.end(),
                           [document](const auto &entry) { return entry.second.document == document; });
    };
    const auto deadline = std::chrono::steady_clock::now() + most;
    while (rendering()) {
        if (!core->lane->mailbox().waitForDelivery(deadline))
            return false;
        core->lane->mailbox().deliverAll();
    }
    return true;
}

void RZPDFBackgroundPageRenderer::cancelJobs(Core &core, const RZPDFDocument *document)
{
    cancelDocument(core.enqueuedThumbnailPages, document);
    cancelDocument(core.enqueuedCachePages, document);
}

void RZPDFBackgroundPageRenderer::cancelRenderingJobs(const RZPDFDocument *document)
{
    cancelJobs(*m_core, document);
}

bool RZPDFBackgroundPageRenderer::isThumbnailPending(const RZPDFPagePtr &page) const
{
    return page && m_core->enqueuedThumbnailPages.count(page) > 0;
}

bool RZPDFBackgroundPageRenderer::isCachePending(const RZPDFPagePtr &page) const
{
    return page && m_core->enqueuedCachePages.count(page) > 0;
}

int RZPDFBackgroundPageRenderer::pendingCount() const
{
    const Core &core = *m_core;
    return int(core.enqueuedThumbnailPages.size() + core.enqueuedCachePages.size() + core.zoomedInFlight.size());
}

quint64 RZPDFBackgroundPageRenderer::renderCount() const
{
    return m_core->renders->load();
}

quint64 RZPDFBackgroundPageRenderer::idleClosedCopies() const
{
    return m_core->closedCopies->load();
}

void RZPDFBackgroundPageRenderer::setCopiesIdleDelay(double seconds)
{
    m_core->copiesIdleDelay = seconds;
}
