#pragma once

#include "model/RZPDFDocument.h"
#include "render/RZPDFRenderSession.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Renders page bitmaps away from the main thread and hands each result to
// the main thread: thumbnails for the thumbnail views, page caches (a page's
// content at scale 1 in backing pixels, drawn by the document view in every
// frame) and sharp zoomed sections for the document view.
//
// All work passes through one bounded queue, admitted in order; thumbnails
// asked for while sharp sections of a view are on their way join it once
// those are delivered, as the page on screen comes first. A page is
// never rendered twice at once for thumbnails or page caches: a request for
// a page already pending is ignored (a delayed thumbnail request restarts
// its delay instead). Page caches and zoomed sections carry their render
// session's sequence number from their request; one that no longer matches
// is dropped before rendering where possible and again on delivery.
//
// Every result comes back one way: it is kept (the page's thumbnail or page
// cache, the session's sections) and the render session it was made for
// says that its page changed.
//
// Requests, cancellations and deliveries happen on the main thread.
// Workers touch only the engine (whose pages render on any thread) and the
// sequence of the session they work for, never wait for the main thread,
// and never hold the application's pages.
class RZPDFBackgroundPageRenderer {
public:
    // The engine's allocation lock makes more workers than this slower, not
    // faster.
    static constexpr int maximumWidth = 4;
    static constexpr double thumbnailWidth = 150;
    // The delay of scheduled thumbnails, restarted by each new request.
    static constexpr double thumbnailDelay = 0.5;
    // How long the renderer has nothing to do before it closes the copies of
    // the documents' files its workers recorded pages on (each holds the
    // file's object table and what it parsed; the next render opens one
    // again).
    static constexpr double copiesIdleDelay = 2;
    // How long an idle worker stays before it ends, with the engine
    // contexts it kept (one for each copy it worked in, each with its own
    // glyph cache): before the copies are closed, so that the memory the
    // workers held goes back to the system at once. Starting one again
    // costs far less than any render.
    static constexpr std::chrono::seconds workerIdleExpiry{1};
    static const QString queueName;

    // The one renderer of the application, made on first use and kept.
    static RZPDFBackgroundPageRenderer &shared();
    // Active processors less one for the main thread, at least one and at
    // most maximumWidth.
    static int defaultWidth();

    // A renderer of its own with `width` workers (0: the default).
    explicit RZPDFBackgroundPageRenderer(int width = 0);
    ~RZPDFBackgroundPageRenderer();
    RZPDFBackgroundPageRenderer(const RZPDFBackgroundPageRenderer &) = delete;
    RZPDFBackgroundPageRenderer &operator=(const RZPDFBackgroundPageRenderer &) = delete;

    int width() const;

    // Thumbnails `width` points wide at the backing resolution of the
    // session's view, each installed as the page's thumbnail; the session
    // (held weakly; none: nobody is told) then says the page changed. With
    // a delay, pending thumbnails of the pages are cancelled first, so
    // repeated requests render once after the last.
    void computeThumbnails(const RZPDFPageList &pages, RZPDFRenderSession *session, double width,
                           std::optional<double> delay);
    void cancelThumbnailGeneration(const RZPDFPageList &pages);

    // The page's content at scale 1 in the backing pixels of the document
    // view showing it, installed as the page's cache unless the cache was
    // cleared or marked stale since; the view's session then says the page
    // changed. Nothing for a page whose document is shown in no window;
    // ignored while one is pending for the page.
    void computeCache(const RZPDFPagePtr &page);
    void cancelCacheGeneration(const RZPDFPageList &pages);

    // A section of a page for a document view's session: the request's key
    // (view coordinates) at the view's scale and backing resolution,
    // showing its rectangle of the page (page coordinates). Cannot be
    // cancelled; dropped when the session's sequence moves on. Delivered to
    // RZPDFZoomedSections::sectionRendered (a null bitmap when the render
    // failed).
    void computeZoomedRender(const RZPDFPagePtr &page, RZPDFRenderSession &session,
                             const RZPDFRenderSession::SectionInFlight &section);
    // Main thread: waits up to `most` for the zoomed sections of the
    // document still rendering, handing over whatever else arrives
    // meanwhile. True when none is left.
    bool awaitZoomedRenders(const RZPDFDocument *document, std::chrono::milliseconds most);

    // The pending thumbnail and page-cache work of every page of the
    // document. Also done by itself when a document is released.
    void cancelRenderingJobs(const RZPDFDocument *document);

    // --- State (tests and benchmarks) -----------------------------------------------------------
    bool isThumbnailPending(const RZPDFPagePtr &page) const;
    bool isCachePending(const RZPDFPagePtr &page) const;
    // Thumbnails, page caches and zoomed sections not yet delivered.
    int pendingCount() const;
    // Renders the workers have finished.
    quint64 renderCount() const;
    // The documents' copies the workers closed when idle, in all.
    quint64 idleClosedCopies() const;
    // Tests: another wait than copiesIdleDelay before the copies are closed.
    void setCopiesIdleDelay(double seconds);

private:
    struct Core;
    static void cancelJobs(Core &core, const RZPDFDocument *document);
    std::shared_ptr<Core> m_core;
};
