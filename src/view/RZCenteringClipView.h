#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QAbstractScrollArea;
class RZPDFDocDisplay;

// The scroll view holding a clip view, as the clip view sees it.
class RZCenteringClipViewScroller {
public:
    virtual void setHasHorizontalScroller(bool shown) = 0;
    virtual void setHasVerticalScroller(bool shown) = 0;
    // The clip view moved: the scroll view's bars and the rest follow.
    virtual void clipViewDidScroll() = 0;

protected:
    ~RZCenteringClipViewScroller() = default;
};

// Posted (object: the document view) after every scroll of the clip view.
extern const QString RZPDFClipViewScrolledNotification; // "RZPDFClipViewScrolledNotification"

// The visible part of the document view inside its scroll view. It keeps a
// document smaller than the visible area centred, shows a scroller only
// where the document is larger (the horizontal one may be kept), keeps the
// visible centre in place when the visible area changes size, and keeps the
// scroll position in range.
//
// Its bounds are the visible area in the document view's frame
// coordinates (pixels, y up, see RZPDFViewGeometry); the origin is negative
// on an axis where the document is centred. The scroll view shows the
// bounds through its scroll bars and the document view draws them.
class RZCenteringClipView : public QObject {
    Q_OBJECT
public:
    // Inside `scrollView` (its viewport is the visible area), which
    // `scroller` stands for.
    RZCenteringClipView(QAbstractScrollArea *scrollView, RZCenteringClipViewScroller *scroller);

    void setDocumentView(RZPDFDocDisplay *view);
    // The scroller is being destroyed: nothing is shown through it any more.
    void forgetScroller() { m_scroller = nullptr; }
    RZPDFDocDisplay *documentView() const { return m_documentView; }

    // A centring pass is running.
    bool centering() const { return m_centering; }
    bool ignoreCentering() const { return m_ignoreCentering; }
    void setIgnoreCentering(bool ignore) { m_ignoreCentering = ignore; }
    bool keepHorizontalScroller() const { return m_keepHorizontalScroller; }
    void setKeepHorizontalScroller(bool keep) { m_keepHorizontalScroller = keep; }
    // The bounds after the last centring pass.
    QRectF savedBounds() const { return m_savedBounds; }
    void setSavedBounds(const QRectF &bounds) { m_savedBounds = bounds; }

    QRectF bounds() const { return m_bounds; }
    // The document view's frame: (0, 0) and the frame size.
    QRectF documentRect() const;
    // The visible part of the document view, in its view coordinates
    // (page points), within its bounds.
    QRectF documentVisibleRect() const;

    // The visible area took a new size: the bounds take it and the
    // document is centred again.
    void setFrameSize(const QSizeF &size);
    void centerDocument();
    // The centring itself (without the scroller update).
    void centerDocumentNow();
    // A proposed bounds rectangle moved into the allowed range: centred on
    // an axis where the document is smaller, else within the document,
    // rounded to whole pixels. Shows or hides the scrollers to match.
    QRectF constrainBoundsRect(const QRectF &proposed);
    // Scrolls so that `point` (frame coordinates) is the bounds origin, as
    // far as allowed, and posts the scrolled notification.
    void scrollToPoint(const QPointF &point);
    // The document view's frame changed size: keep the origin in range.
    void documentFrameChanged();

private:
    QPointer<QAbstractScrollArea> m_scrollView;
    RZCenteringClipViewScroller *m_scroller = nullptr;
    QPointer<RZPDFDocDisplay> m_documentView;
    QRectF m_bounds;
    QRectF m_savedBounds;
    bool m_centering = false;
    bool m_ignoreCentering = false;
    bool m_keepHorizontalScroller = false;
};
