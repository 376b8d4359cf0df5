/*
 * Computes which part of the document's frame is visible and moves it. A size change enters
 * through setFrameSize or documentFrameChanged, runs a centring pass that updates the scrollers
 * and picks an origin, and ends in scrollToPoint, where direct scrolls enter too. There
 * constrainBoundsRect has the last word on the origin, the scroll view is told and the
 * notification is posted. The saved bounds carry the size from one pass to the next.
 */
#include "view/RZCenteringClipView.h"

#include "platform/NotificationCenter.h"
#include "view/RZPDFDocDisplay.h"

#include <QAbstractScrollArea>
#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

const QString RZPDFClipViewScrolledNotification = QStringLiteral("RZPDFClipViewScrolledNotification");

RZCenteringClipView::RZCenteringClipView(QAbstractScrollArea *scrollView, RZCenteringClipViewScroller *scroller)
    : QObject(scrollView), m_scrollView(scrollView), m_scroller(scroller)
{
    if (scrollView)
        m_bounds = QRectF(QPointF(0, 0), QSizeF(scrollView->viewport()->size()));
    // Equal to the bounds at the start, so a first pass at the same size shifts nothing.
    m_savedBounds = m_bounds;
}

void RZCenteringClipView::setDocumentView(RZPDFDocDisplay *view)
{
    m_documentView = view;
}

QRectF RZCenteringClipView::documentRect() const
{
    if (!m_documentView)
        return {};
    return QRectF(QPointF(0, 0), m_documentView->frameSize());
}

QRectF RZCenteringClipView::documentVisibleRect() const
{
    if (!m_documentView)
        return {};
    // From frame pixels to page points: at scale 2, a visible width of 600 pixels is 300 points.
    const double s = m_documentView->frameScale();
    const QRectF visible = m_bounds.intersected(documentRect());
    if (visible.isEmpty())
        return {};
    return {visible.x() / s, visible.y() / s, visible.width() / s, visible.height() / s};
}

void RZCenteringClipView::setFrameSize(const QSizeF &size)
{
    m_bounds.setSize(size);
    centerDocument();
}

void RZCenteringClipView::centerDocument()
{
    // Showing or hiding a scroller can resize the viewport and lead back here; the flag ends that
    // recursion.
    if (m_centering)
        return;
    const QScopedValueRollback<bool> guard(m_centering, true);
    if (!m_scrollView || !m_documentView)
        return;
    const QSizeF frame = m_documentView->frameSize();
    if (m_scroller) {
        m_scroller->setHasHorizontalScroller(m_keepHorizontalScroller || m_bounds.width() <= frame.width());
        m_scroller->setHasVerticalScroller(m_bounds.height() <= frame.height());
    }
    // Showing or hiding a scroller resizes the visible area.
    m_bounds.setSize(QSizeF(m_scrollView->viewport()->size()));
    centerDocumentNow();
}

void RZCenteringClipView::centerDocumentNow()
{
    // While centring is ignored the saved bounds stay as they are, so the next real pass makes up
    // for the whole size change since then.
    if (m_ignoreCentering || !m_documentView)
        return;
    const QSizeF f = m_documentView->frameSize();
    const QRectF b = m_bounds;
    const QRectF s = m_savedBounds;
    double x, y;
    // A document 300 wide in an area 500 wide gives x = -100, which leaves 100 pixels free on both
    // sides.
    if (b.width() > f.width())
        x = std::round(float(f.width() - b.width()) * 0.5f);
    else
        x = b.x() - float(b.width() - s.width()) * 0.5f;
    if (b.height() > f.height())
        y = std::round(float(f.height() - b.height()) * 0.5f);
    else
        y = b.y() - float(b.height() - s.height()) * 0.5f;
    scrollToPoint(QPointF(x, y));
    // Taken after the scroll, so a repeated pass at the same size finds no difference and does not
    // drift.
    m_savedBounds = m_bounds;
}

QRectF RZCenteringClipView::constrainBoundsRect(const QRectF &proposed)
{
    if (!m_scrollView || !m_documentView)
        return proposed;
    const QSizeF f = m_documentView->frameSize();
    const QRectF b = m_bounds;
    const float dx = float(f.width() - b.width());
    const float dy = float(f.height() - b.height());
    double x, y;
    bool horizontal = true, vertical = true;
    if (b.width() > f.width()) {
        x = std::round(dx * 0.5f);
        // A centred axis needs no scroller; the horizontal one stays if it is to be kept, while
        // the vertical one has no such setting.
        horizontal = m_keepHorizontalScroller;
    } else {
        // The largest origin is the frame width less the visible width: 800 in 500 allows 0 to
        // 300. The difference is not negative in this branch.
        x = std::round(std::max(0.0, std::min(proposed.x(), double(dx))));
    }
    if (b.height() > f.height()) {
        y = std::round(dy * 0.5f);
        vertical = false;
    } else {
        y = std::round(std::max(0.0, std::min(proposed.y(), double(dy))));
    }
    if (m_scroller) {
        m_scroller->setHasHorizontalScroller(horizontal);
        m_scroller->setHasVerticalScroller(vertical);
    }
    return {QPointF(x, y), proposed.size()};
}

void RZCenteringClipView::scrollToPoint(const QPointF &point)
{
    const QRectF constrained = constrainBoundsRect(QRectF(point, m_bounds.size()));
    // The scroller update above may have resized the visible area.
    if (m_scrollView)
        m_bounds.setSize(QSizeF(m_scrollView->viewport()->size()));
    m_bounds.moveTo(constrained.topLeft());
    if (m_scrollView && m_scroller)
        m_scroller->clipViewDidScroll();
    // Posted even when the constrained origin equals the old one.
    platform::NotificationCenter::defaultCenter().post(RZPDFClipViewScrolledNotification, m_documentView.data());
}

void RZCenteringClipView::documentFrameChanged()
{
    centerDocument();
    // centerDocument does nothing while a pass runs; the origin must still
    // come back into range.
    if (m_centering)
        scrollToPoint(m_bounds.topLeft());
}
