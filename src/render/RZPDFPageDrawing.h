#pragma once

#include "graphics/RZDrawingOptions.h"
#include "model/RZPDFDocument.h"

#include <QRectF>

class QPainter;
class QWidget;
class RZPDFRenderSession;
class RZPDFViewGeometry;

// How the document view gets page content on screen: the view decides
// which pages to draw and where, this draws one page's content into a
// rectangle of it, and keeps whatever bitmaps it needs with the view's
// render session, which says when a page has something new to show. The
// view calls it on the main thread only, inside its paint pass.
class RZPDFPageDrawing {
public:
    // One page as the paint pass draws it.
    struct PageDraw {
        // The view drawing.
        QWidget *view = nullptr;
        RZPDFPagePtr page;
        qint64 pageNo = -1;
        // Pages in the view's document, and whether the view numbers them.
        qint64 pageCount = 0;
        bool showPageNumbers = false;
        // Zoom times viewing scale, as the view computes it.
        float scale = 1;
        // The page's rectangle in the view (view coordinates).
        QRectF viewRectForPage;
        // The part of the page's rectangle inside the dirty rectangle (view
        // coordinates).
        QRectF visibleRectOfPageInView;
        // The same in page coordinates: what to draw.
        QRectF rectInPage;
        // The dirty rectangle of the pass (view coordinates).
        QRectF drawRect;
        double alpha = 1.0;
        // What the view shows over the page's objects.
        RZDrawingOptions options;
    };

    virtual ~RZPDFPageDrawing();

    // Before each page is drawn: the sections the page will want.
    virtual void prepareForZoomedDraw(RZPDFRenderSession &session, const PageDraw &draw);
    // Draws the page's content. The painter draws in widget pixels, clipped
    // to the page; `geometry` places the page.
    virtual void drawPage(QPainter &painter, const RZPDFViewGeometry &geometry, const PageDraw &draw) = 0;
    // After each page is drawn.
    virtual void clearAllZoomedAreas(const RZPDFPagePtr &page);
    // Every bitmap made for the present zoom or layout is stale (the
    // session has dropped its sections and moved its sequence on).
    virtual void clearZoomedRenderCache(RZPDFRenderSession &session);
    // Drawing has paused: render what the last passes noted.
    virtual void performZoomedRender(RZPDFRenderSession &session);
    // Waits up to `mostMs` for the renders asked for, so the next pass can
    // draw them. True when all have arrived.
    virtual bool awaitZoomedRender(RZPDFRenderSession &session, int mostMs);
};
