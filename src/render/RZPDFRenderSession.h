#pragma once

#include "model/RZPDFDocument.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class QWidget;
class RZPDFViewGeometry;

// The renderer's side of one view that shows pages: what background
// rendering and page drawing need of the view, and what they keep for it.
// The document view makes its session with itself, owns it (shared) and
// keeps it for its life; a thumbnail view may make one too. Requests hold
// their session weakly, so a result for a view that is gone is dropped.
//
// The rendering sequence number moves on whenever the view is zoomed or
// laid out anew; work asked for under an older number is dropped before it
// renders where possible and again when it arrives. The number and whether
// the view still shows its document are all a worker reads, from the
// session's Sequence, never from the view.
//
// Every result comes back one way: it is kept (in the page's render state
// or in the session's sections), and the session says which page changed
// (pageChanged); the view repaints it.
//
// Main thread, except the Sequence.
class RZPDFRenderSession : public QObject, public std::enable_shared_from_this<RZPDFRenderSession> {
    Q_OBJECT
public:
    // What page drawing asks of the document view it draws for, on the main
    // thread: the view answers from its own geometry, layout and zoom.
    class Client {
    public:
        virtual ~Client();
        virtual RZPDFViewGeometry geometry() const = 0;
        // The visible part of the view (view coordinates).
        virtual QRectF visibleRect() const = 0;
        virtual RZPDFPageList pagesInRect(const QRectF &rect) const = 0;
        virtual QRectF viewRectForPageNo(qint64 pageNo) const = 0;
        // Zoom times viewing scale.
        virtual double currentViewingScale() const = 0;
    };

    // The part of a session workers read, shared with the requests: the
    // sequence number and whether the view is the one showing its document.
    class Sequence {
    public:
        // 0 to 999.
        int number() const { return m_number.load(); }
        bool isShown() const { return m_shown.load(); }

    private:
        friend class RZPDFRenderSession;
        std::atomic<int> m_number{0};
        std::atomic<bool> m_shown{false};
    };

    // A section of a page still to render: its key rectangle (view
    // coordinates), the rectangle to render (page coordinates), the scale,
    // the dirty rectangle it was noted in.
    struct SectionRequest {
        QRectF key;
        QRectF rect;
        float scale = 0;
        QRectF visibleRect;
    };
    // A rendered section, ready to draw.
    struct Section {
        QRectF key;
        QRectF rect;
        float scale = 0;
        QImage bitmap;
    };
    // A section asked of the renderer: where it lies on the view's device
    // pixels, under which sequence number, for which page cache epoch.
    struct SectionInFlight {
        std::weak_ptr<RZPDFPage> page;
        SectionRequest request;
        QRect device;
        int seq = 0;
        quint64 epoch = 0;
    };
    using PageKey = std::owner_less<std::weak_ptr<RZPDFPage>>;
    template <class T>
    using PageMap = std::map<std::weak_ptr<RZPDFPage>, std::vector<T>, PageKey>;

    // A session for `view` showing `document` (either may be null; without
    // a view pictures are made at backing scale 1). With a client it is a
    // document view's session: page drawing treats the view as one.
    RZPDFRenderSession(QWidget *view, RZPDFDocument *document, Client *client = nullptr);
    ~RZPDFRenderSession() override;

    // --- Lookups --------------------------------------------------------------------------
    // The session of the document view showing `document` in a window.
    static std::shared_ptr<RZPDFRenderSession> sessionFor(const RZPDFDocument *document);
    // The session of a document view, none for any other widget.
    static RZPDFRenderSession *sessionOfView(const QWidget *view);

    QWidget *view() const { return m_view.data(); }
    RZPDFDocument *document() const { return m_document.data(); }
    Client *client() const { return m_client; }
    // Device pixels per pixel of the view; 1 without a view.
    double backingScale() const;

    // The view shows its document in a window from now on (the session
    // becomes the document's, replacing any other), or no longer.
    void setShown(bool shown);
    bool isShown() const { return m_sequence->isShown(); }
    // The view is going: no more questions to it, no more work for it.
    void detach();

    // --- Sequence -------------------------------------------------------------------------
    int renderingSeq() const { return m_sequence->number(); }
    std::shared_ptr<const Sequence> sequence() const { return m_sequence; }
    // Empties both section maps, forgets the sections rendering and moves
    // the sequence number on, so work started under the old number is
    // dropped when it completes.
    void clearZoomedRenderCache();

    // --- Zoomed sections (see RZPDFZoomedSections) ------------------------------------------
    PageMap<SectionRequest> pageSectionsToCache;
    PageMap<Section> pageSectionsCached;
    std::vector<SectionInFlight> sectionsInFlight;
    // Sections asked for and not yet back, under the current sequence.
    int inFlightCount() const;
    // Drops the page's sections, cached, noted and rendering.
    void removeZoomedCacheFor(const RZPDFPage *page);

    // --- Results ---------------------------------------------------------------------------
    // What `page` shows changed; `viewRect` (view coordinates) narrows it
    // to a part of the view. Nothing for a page in no document.
    void pageDidChange(const RZPDFPage &page, const QRectF &viewRect = QRectF());

signals:
    // `pageNo`: the page's index in its document. `viewRect`: the part of
    // the view to redraw; null for all the page shows.
    void pageChanged(qint64 pageNo, const QRectF &viewRect);

private:
    QPointer<QWidget> m_view;
    QPointer<RZPDFDocument> m_document;
    Client *m_client = nullptr;
    const std::shared_ptr<Sequence> m_sequence = std::make_shared<Sequence>();
};
