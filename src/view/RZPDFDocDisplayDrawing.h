#pragma once

#include "model/RZPDFPage.h"
#include "render/RZPDFPageDrawing.h"
#include "render/RZPDFViewGeometry.h"

#include <QRectF>
#include <QTimer>

#include <functional>
#include <memory>

class QPaintEvent;
class QPainter;
class RZPDFDocDisplay;

// How the document view draws: the pages meeting the dirty area, borders,
// the editing page's overlays, and the pacing of the sharp render. Main
// thread only.
class RZPDFDocDisplayDrawing {
public:
    // The zoomed render is asked for once drawing has paused this long.
    static constexpr int zoomedRenderDelayMs = 170;

    // Made by the view once its render session exists.
    explicit RZPDFDocDisplayDrawing(RZPDFDocDisplay &view);
    ~RZPDFDocDisplayDrawing();

    RZPDFPageDrawing *pageDrawing() const { return m_pageDrawing.get(); }
    void setPageDrawing(std::unique_ptr<RZPDFPageDrawing> drawing);
    void setNeedsDisplayOfPageNo(qint64 pageNo);
    void setNeedsDisplayInPageRect(const QRectF &rect);
    // Forgets every zoomed section; work started before is dropped.
    void clearZoomedRenderCache();
    // A discrete move (opening, a jump to a page, a zoom step): the sharp
    // render after the next drawing starts at once instead of waiting for
    // continuous scrolling or zooming to pause.
    void renderSharpAtOnce() { m_renderSharpAtOnce = true; }
    // What the pass draws besides the pages.
    bool showPageNumbers() const { return m_showPageNumbers; }
    void setShowPageNumbers(bool on) { m_showPageNumbers = on; }
    bool highlightLinks() const { return m_highlightLinks; }
    bool highlightFormFields() const { return m_highlightFormFields; }
    // Set the highlighting and redraw.
    void setHighlightLinks(bool on);
    void setHighlightFormFields(bool on);
    bool viewGrid() const { return m_viewGrid; }
    void setViewGrid(bool on) { m_viewGrid = on; }
    bool viewFormNumbers() const { return m_viewFormNumbers; }
    void setViewFormNumbers(bool on) { m_viewFormNumbers = on; }
    // The recognised text of the editing page drawn legibly over its page,
    // which fades so the text stands out. Off for a new view.
    bool showsOCRLayer() const { return m_showsOCRLayer; }
    void setShowsOCRLayer(bool on) { m_showsOCRLayer = on; }
    // The faded page's opacity under the shown layer.
    static constexpr double pageAlphaUnderOCRLayer = 0.15;
    // The grid step last drawn or read from the preferences.
    float lastGridValue() const { return m_lastGridValue; }
    void setLastGridValue(float step) { m_lastGridValue = step; }

    // What the view's parts above the drawing show over the pages, each in
    // the pass's geometry; set by the view once it has made them.
    struct Overlays {
        // A page's selection feedback (-1: the editing page's).
        std::function<void(QPainter &, const RZPDFViewGeometry &, qint64 pageNo)> selection;
        // Over the editing page: the gesture's overlay and the tool's handles.
        std::function<void(QPainter &, const RZPDFViewGeometry &)> gesture;
        // The focus ring, under the guides.
        std::function<void(QPainter &, const RZPDFViewGeometry &)> focusRing;
        // Over everything: the tool's measurement and the hand.
        std::function<void(QPainter &, const RZPDFViewGeometry &)> pointer;
    };
    void setOverlays(Overlays overlays) { m_overlays = std::move(overlays); }

    // The view's paint pass.
    void paint(const QPaintEvent &event);
    // After a paint pass: the first time the pages in sight were drawn
    // sharp, the document is told, once the frame is on its way (its
    // reading settles then, see RZPDFDocumentReading::firstPagesDrawn), and
    // RZPDFDocDisplayFirstPagesDrawnNotification is posted.
    void noteFirstPagesDrawn();
    // Something new of a page arrived (widget coordinates): its area is
    // drawn again.
    void renderedAreaChanged(const QRect &changed);
    // The window's first layout is done before its first frame: the pages
    // in sight start rendering while the window system shows it.
    void askSharpSectionsInSight();

private:
    struct Pass {
        RZPDFViewGeometry geometry;
        // The dirty area in view coordinates.
        QRectF dirty;
        float scale = 1;
    };

    void drawPageInPass(QPainter &painter, const Pass &pass, qint64 pageNo, bool clipToPage, double alpha);
    bool pageDrawInPass(const Pass &pass, qint64 pageNo, double alpha, RZPDFPageDrawing::PageDraw &draw);
    Pass passOver(const QRect &widgetRect) const;
    // A discrete move is pending and there are pages to render for it.
    bool rendersSharpAtOnce() const;
    // After a discrete move the pass asks for the sharp sections of the
    // pages it draws before it draws them, and never waits for them: it
    // shows what is ready, and each section repaints its area as it arrives.
    void askSharpSections(const Pass &pass);
    void drawEmptyDocument(QPainter &painter, const RZPDFViewGeometry &geometry);
    void drawBorder(QPainter &painter, const RZPDFViewGeometry &geometry, qint64 pageNo, bool highlighted);
    void drawGrid(QPainter &painter, const RZPDFViewGeometry &geometry, const QRectF &pageViewRect);
    void drawFormNumbers(QPainter &painter, const RZPDFViewGeometry &geometry, const RZPDFPagePtr &page,
                         const QRectF &pageViewRect);
    void drawOCRLayer(QPainter &painter, const RZPDFViewGeometry &geometry, const RZPDFPagePtr &page,
                      const QRectF &pageViewRect);
    double alphaOfPage(qint64 pageNo, qint64 editing) const;

    RZPDFDocDisplay &m_view;
    Overlays m_overlays;
    std::unique_ptr<RZPDFPageDrawing> m_pageDrawing;
    QTimer m_zoomedRenderTimer;
    bool m_renderSharpAtOnce = true;   // the first drawing is a discrete move
    bool m_firstPagesDrawnTold = false;
    float m_lastGridValue = 18;
    bool m_showPageNumbers = true;
    bool m_highlightLinks = false;
    bool m_highlightFormFields = false;
    bool m_viewGrid = false;
    bool m_viewFormNumbers = false;
    bool m_showsOCRLayer = false;
};
