#pragma once

#include "platform/Responder.h"
#include "view/RZCenteringClipView.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

class RZPDFDocDisplay;
class RZPDFDocument;
class RZRulerView;

// The document window's scroll view (view tag 111). Once it has a document
// it makes the document view (tag 110) and its centring clip view. The
// document view is a virtual canvas: a long continuous document at high
// zoom is far taller than any widget may be, so the view widget only
// covers the visible area and draws the part the clip view shows; the
// scroll bars stand for the whole document.
//
// Answers "toggleRuler:" and the four line-scroll commands.
class RZPDFDocScrollingView : public QAbstractScrollArea,
                              public platform::Responder,
                              public RZCenteringClipViewScroller {
    Q_OBJECT
public:
    static constexpr int viewTag = 111;
    // Scroll amounts in pixels once the document view has framed its pages.
    static constexpr double defaultLineScroll = 14;

    explicit RZPDFDocScrollingView(QWidget *parent = nullptr);
    ~RZPDFDocScrollingView() override;

    int tag() const { return viewTag; }

    RZPDFDocument *document() const { return m_document; }
    // Makes the document view the first time a document is set.
    void setDocument(RZPDFDocument *document);
    bool shouldCreateDocumentView() const { return m_shouldCreateDocumentView; }
    void createDocumentView();
    RZPDFDocDisplay *docDisplay() const { return m_docDisplay; }
    RZCenteringClipView *clipView() const { return m_clipView; }
    // The document view announces itself here while it is being made, so
    // its set-up already scrolls.
    void setDocumentView(RZPDFDocDisplay *view);

    // --- Signature badge ------------------------------------------------------
    QWidget *digitalSignatureIndicator() const { return m_digitalSignatureIndicator; }
    // Takes the badge (or none), removing the old one.
    void setDigitalSignatureIndicator(QWidget *indicator);
    // Lower right corner of the visible area.
    void positionDigitalSignatureIndicator();

    // --- Scrolling (frame coordinates unless said) ------------------------------
    double lineScroll() const { return m_lineScroll; }
    void setLineScroll(double amount);
    double pageScroll() const { return m_pageScroll; }
    void setPageScroll(double amount) { m_pageScroll = amount; }
    // The range of visible-area origins: the point clamped to it.
    QPointF limitPoint(const QPointF &point) const;
    void scrollLineUp();
    void scrollLineDown();
    void scrollLineLeft();
    void scrollLineRight();
    // Moves the visible area by (dx, dy) in document view coordinates.
    void scrollBy(double dx, double dy);
    // Centres the visible area on a point in document view coordinates.
    void scrollToCenterOnPoint(const QPointF &point);
    // Scrolls as little as possible to bring a frame rectangle into sight;
    // where it does not fit, its lower or left edge is shown.
    void scrollRectToVisible(const QRectF &frameRect);
    // The document's visible part in document view coordinates.
    QRectF documentVisibleRect() const;
    // The visible area this scroll view would have inside a frame of
    // `size`, with both scrollers and its border.
    QSizeF contentSizeForFrameSize(const QSizeF &size) const;

    // --- Scrollers ----------------------------------------------------------------
    void setHasHorizontalScroller(bool shown) override;
    void setHasVerticalScroller(bool shown) override;

    // --- Rulers -----------------------------------------------------------------
    // A horizontal ruler along the top, in the measurement unit of the
    // preferences.
    bool rulersVisible() const { return m_rulersVisible; }
    void setRulersVisible(bool visible);
    void toggleRuler();
    // The window became active: the ruler menu item follows this view.
    void windowDidBecomeMain();

    // The clip view moved: scroll bars, ruler and document view follow.
    void clipViewDidScroll() override;
    // The document view's frame changed size.
    void documentFrameChanged();

signals:
    // The visible area took a new size and everything in it followed.
    void visibleAreaResized();

protected:
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void viewportResized();
    void viewportSizeMayHaveChanged();
    void syncScrollBars();
    void updateRulerGeometry();
    void scrollLineVertically(double delta);
    void setRulerMenuItemState();

    QPointer<RZPDFDocument> m_document;
    RZPDFDocDisplay *m_docDisplay = nullptr;
    RZCenteringClipView *m_clipView = nullptr;
    QPointer<QWidget> m_digitalSignatureIndicator;
    RZRulerView *m_ruler = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_shouldCreateDocumentView = true;
    bool m_rulersVisible = false;
    bool m_syncing = false;
    bool m_inViewportResize = false;
    bool m_viewportResizeAgain = false;
    QSize m_lastViewportSize;
    double m_lineScroll = 10;
    double m_pageScroll = 10;
    // Scroll bar units per frame pixel stay whole numbers: a document
    // taller than an int counts in larger steps.
    double m_scrollUnit = 1;
};
