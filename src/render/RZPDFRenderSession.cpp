/*
 * Keeps track of which session serves which document and widget, and voids background work that a
 * zoom or a change of view has overtaken. All sessions share two registries: the constructor
 * enters a session with a client under its view, setShown enters it under its document, and
 * detach, which the destructor also runs, removes both entries. Workers see these changes only
 * through the atomics of the shared Sequence.
 */
#include "render/RZPDFRenderSession.h"

#include "model/RZPDFPage.h"
#include "render/RZPDFPageCaches.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace {

// The session of each document shown in a window, and of each document
// view. Main thread: workers never look sessions up, they carry theirs.
// Kept for the program's life, like the sessions' owners may be.
QHash<const RZPDFDocument *, std::weak_ptr<RZPDFRenderSession>> &shownSessions()
{
    static auto *sessions = new QHash<const RZPDFDocument *, std::weak_ptr<RZPDFRenderSession>>();
    return *sessions;
}

QHash<const QWidget *, RZPDFRenderSession *> &viewSessions()
{
    static auto *sessions = new QHash<const QWidget *, RZPDFRenderSession *>();
    return *sessions;
}

template <class Map>
typename Map::iterator findPage(Map &map, const RZPDFPage *page)
{
    // The maps are ordered by ownership and the caller has only a raw pointer, so the keys are
    // compared one by one. A key whose page is gone locks to null and matches no live page.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->first.lock().get() == page)
            return it;
    return map.end();
}

} // namespace

RZPDFRenderSession::Client::~Client() = default;

RZPDFRenderSession::RZPDFRenderSession(QWidget *view, RZPDFDocument *document, Client *client)
    : m_view(view), m_document(document), m_client(client)
{
    // Pages report their changes to the render state from now on.
    RZPDFPageCaches::observePageChanges();
    if (view && client)
        viewSessions().insert(view, this);
}

RZPDFRenderSession::~RZPDFRenderSession()
{
    detach();
}

std::shared_ptr<RZPDFRenderSession> RZPDFRenderSession::sessionFor(const RZPDFDocument *document)
{
    return document ? shownSessions().value(document).lock() : nullptr;
}

RZPDFRenderSession *RZPDFRenderSession::sessionOfView(const QWidget *view)
{
    return view ? viewSessions().value(view) : nullptr;
}

double RZPDFRenderSession::backingScale() const
{
    return m_view ? m_view->devicePixelRatioF() : 1.0;
}

void RZPDFRenderSession::setShown(bool shown)
{
    const RZPDFDocument *document = m_document.data();
    auto &sessions = shownSessions();
    // With the document already gone, a request to show falls through and withdraws the session
    // instead.
    if (shown && document) {
        // One view shows a document at a time: work for the one it replaces
        // is void.
        if (const std::shared_ptr<RZPDFRenderSession> before = sessions.value(document).lock(); before
            && before.get() != this)
            before->m_sequence->m_shown = false;
        sessions.insert(document, weak_from_this());
        m_sequence->m_shown = true;
        return;
    }
    m_sequence->m_shown = false;
    // Searched by session, not by document, because m_document may be null by now. During
    // destruction this session's own weak pointer has expired too, so the test for null is what
    // removes its entry.
    for (auto it = sessions.begin(); it != sessions.end();) {
        const std::shared_ptr<RZPDFRenderSession> session = it->lock();
        // This session, or one already gone (its weak pointer expired).
        if (!session || session.get() == this)
            it = sessions.erase(it);
        else
            ++it;
    }
}

void RZPDFRenderSession::detach()
{
    setShown(false);
    if (m_client) {
        // Matched by value because m_view turns null once the widget is destroyed, while its
        // address is still a key here. A second detach finds m_client null and skips this.
        for (auto it = viewSessions().begin(); it != viewSessions().end();)
            it = it.value() == this ? viewSessions().erase(it) : std::next(it);
    }
    m_client = nullptr;
    m_view = nullptr;
}

void RZPDFRenderSession::clearZoomedRenderCache()
{
    pageSectionsToCache.clear();
    pageSectionsCached.clear();
    sectionsInFlight.clear();
    int seq = m_sequence->m_number.load();
    // Wraps within 0 to 999, so 999 is followed by 0. When the exchange fails, seq is reloaded and
    // the next number is worked out from the fresh value.
    while (!m_sequence->m_number.compare_exchange_weak(seq, (seq + 1) % 1000)) {
    }
}

int RZPDFRenderSession::inFlightCount() const
{
    const int seq = renderingSeq();
    // Entries from an older sequence or for a page that is gone may still be listed, but they
    // don't count.
    return int(std::count_if(sectionsInFlight.begin(), sectionsInFlight.end(),
                             [seq](const SectionInFlight &f) { return f.seq == seq && !f.page.expired(); }));
}

void RZPDFRenderSession::removeZoomedCacheFor(const RZPDFPage *page)
{
    const auto cached = findPage(pageSectionsCached, page);
    if (cached != pageSectionsCached.end())
        pageSectionsCached.erase(cached);
    const auto noted = findPage(pageSectionsToCache, page);
    if (noted != pageSectionsToCache.end())
        pageSectionsToCache.erase(noted);
    sectionsInFlight.erase(std::remove_if(sectionsInFlight.begin(), sectionsInFlight.end(),
                                          [page](const SectionInFlight &f) { return f.page.lock().get() == page; }),
                           sectionsInFlight.end());
}

void RZPDFRenderSession::pageDidChange(const RZPDFPage &page, const QRectF &viewRect)
{
    const int index = page.pageIndex();
    // The signal names the page by index, so a page outside a document, with a negative index, has
    // nothing to report.
    if (index >= 0)
        emit pageChanged(index, viewRect);
}
