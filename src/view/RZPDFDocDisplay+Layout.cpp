// Page layout and framing of the document view.
#include "view/RZPDFDocDisplayEditor.h"
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"
#include "view/RZPDFDocDisplayZooming.h"

#include "foundation/KWPreferencesManager.h"
#include "view/RZCenteringClipView.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFViewGeometry.h"

#include <algorithm>

namespace {
constexpr double pageScrollAmount = 0.05;
} // namespace

RZPDFViewGeometry RZPDFDocDisplay::geometry() const
{
    // The clip view knows the visible area's size even while this widget's
    // own resize is still on its way.
    const RZCenteringClipView *clip = clipView();
    // Outside a scroll view the frame starts at the origin and the whole widget counts as visible.
    if (!clip)
        return RZPDFViewGeometry(m_frameScale, QPointF(), QSizeF(size()));
    return RZPDFViewGeometry(m_frameScale, clip->bounds().topLeft(), clip->bounds().size());
}

QRectF RZPDFDocDisplay::visibleRect() const
{
    // The geometry's visible area reaches past the document where it is centred; the intersection
    // cuts that off.
    return m_bounds.intersected(geometry().visibleViewRect());
}

void RZPDFDocDisplay::scrollRectToVisible(const QRectF &rect)
{
    if (RZPDFDocScrollingView *scrollView = enclosingScrollView()) {
        const double s = m_frameScale;
        // The scroll view works in frame pixels, so view coordinates are multiplied by the frame
        // scale; a rectangle with negative width or height is turned round first.
        const QRectF r = rect.normalized();
        scrollView->scrollRectToVisible(QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
    }
}

void RZPDFDocDisplay::scrollToPoint(const QPointF &point)
{
    if (RZCenteringClipView *clip = clipView())
        clip->scrollToPoint(point * m_frameScale);
}

bool RZPDFDocDisplay::isScrollable() const
{
    const RZPDFDocScrollingView *scrollView = enclosingScrollView();
    if (!scrollView)
        return false;
    const QRectF visible = scrollView->documentVisibleRect();
    return m_bounds.width() > visible.width() || m_bounds.height() > visible.height();
}

void RZPDFDocDisplay::setFrameSizeKeepingBounds(const QSizeF &size)
{
    m_frameSize = size;
    // Derived from the widths, so m_bounds must be up to date before the call: a frame 1200 wide
    // over bounds 600 wide gives 2. Empty bounds take the zoom's own scale instead of dividing by
    // zero.
    m_frameScale = m_bounds.width() > 0 ? size.width() / m_bounds.width() : zooming().currentViewingScale();
    // Told after both size and scale are set, because the clip view reads them while it centres.
    // The text subviews follow last, once the scroll position has settled.
    if (RZPDFDocScrollingView *scrollView = enclosingScrollView())
        scrollView->documentFrameChanged();
    placeTextSubviews();
}

QRectF RZPDFDocDisplay::computeFramingBoundsRect()
{
    return m_layout.computeFramingBoundsRect(m_document, m_startingPageInView);
}

void RZPDFDocDisplay::setFramingParameters()
{
    const QRectF bounds = computeFramingBoundsRect();
    const double s = zooming().currentViewingScale();
    const QSizeF frame = bounds.size() * s;
    const bool frameDiffers =
        !RZPDFPageLayout::roughlyEqual(QRectF(QPointF(), m_frameSize), QRectF(QPointF(), frame));
    // Rounding differences alone do not count as a change, so calling this again with the same
    // layout does not recentre the document.
    if (frameDiffers || !RZPDFPageLayout::roughlyEqual(m_bounds, bounds)) {
        // Must come before setFrameSizeKeepingBounds, which divides the new frame width by the
        // width of these bounds.
        m_bounds = bounds;
        m_frameScale = s;
        setFrameSizeKeepingBounds(frame);
    }
    if (RZPDFDocScrollingView *scrollView = enclosingScrollView()) {
        scrollView->setLineScroll(RZPDFDocScrollingView::defaultLineScroll);
        scrollView->setPageScroll(pageScrollAmount);
    }
    update();
}

QRectF RZPDFDocDisplay::viewRectForPageNo(qint64 pageNo) const
{
    return m_layout.viewRectForPageNo(m_document, pageNo);
}

void RZPDFDocDisplay::needsCommentSpace()
{
    // The margin is added once; later calls leave the layout and the scroll position alone.
    if (m_layout.noteMargin > 0)
        return;
    m_layout.noteMargin = RZPDFPageLayout::commentMargin;
    // Read before the bounds grow, then moved right by the one margin that appears left of the
    // pages. The width grows by two, one for each side.
    QRectF visible = visibleRect();
    visible.translate(RZPDFPageLayout::commentMargin, 0);
    // Bitmaps kept by RZPDFDirectPageDrawing are placed in frame pixels. The pages shift here
    // while scale and generation stay the same, so nothing else would mark those bitmaps as stale.
    drawing().clearZoomedRenderCache();
    m_bounds.setWidth(m_bounds.width() + 2 * RZPDFPageLayout::commentMargin);
    // Multiplying by the present scale makes the frame grow with the bounds, so the scale worked
    // out from them stays the same.
    setFrameSizeKeepingBounds(m_bounds.size() * m_frameScale);
    // The pages stay where they were on screen.
    scrollRectToVisible(visible);
    update();
}

void RZPDFDocDisplay::placePDFPageViewNoFocus()
{
    setFramingParameters();
    // Looked up after the framing is set, so that the rectangle fits the current layout. As y runs
    // upwards, y + height - 1 is the strip at the page's top.
    const QRectF page = viewRectForPageNo(m_startingPageInView);
    // The bottom edge first, then the top: a page taller than the window
    // shows its top.
    scrollRectToVisible(QRectF(page.x(), page.y(), page.width(), 1));
    scrollRectToVisible(QRectF(page.x(), page.y() + page.height() - 1, page.width(), 1));
}

void RZPDFDocDisplay::placePDFPageView()
{
    placePDFPageViewNoFocus();
    editor().focusFirstFormField();
}

void RZPDFDocDisplay::setFramingForNewSinglePage()
{
    setFramingParameters();
    scrollRectToVisible(viewRectForPageNo(m_startingPageInView));
    // The first facing view shown in a window is zoomed to fit, once for this view. Outside a
    // window the flag is not used up, so the zoom still happens later.
    if (m_layout.viewState == 1 && !m_seenFacingPageView && isInWindow()) {
        m_seenFacingPageView = true;
        zooming().zoomToFit(nullptr);
    }
    prepareForDrawing();
}

void RZPDFDocDisplay::continuousScrolling(QAction *sender)
{
    Q_UNUSED(sender);
    m_layout.continuous = !m_layout.continuous;
    KWPreferencesManager::sharedManager()->setContinuousScrolling(m_layout.continuous);
    // Forgetting the prepared pages has to come before the new framing, which ends by preparing
    // the visible ones. In the other order those pages would be dropped again right after being
    // shown.
    if (isInWindow())
        resignViews();
    setFramingForNewSinglePage();
    newPageDisplayedLeaveUndo(false, true);
}

RZPDFPageList RZPDFDocDisplay::editingPages()
{
    const qint64 count = m_document ? m_document->pageCount() : 0;
    // Also keeps the clamp below valid, whose upper limit would be -1 for an empty document.
    if (count <= 0)
        return {};
    // The clamped number is stored, so a page number left too high after pages were removed is put
    // right: 9 in a document of 5 pages becomes 4.
    m_startingPageInView = std::clamp<qint64>(m_startingPageInView, 0, count - 1);
    return {m_document->pageAtIndex(int(m_startingPageInView))};
}

RZPDFPagePtr RZPDFDocDisplay::editingPage()
{
    const RZPDFPageList pages = editingPages();
    return pages.empty() ? nullptr : pages.front();
}

RZPDFPageList RZPDFDocDisplay::visiblePages() const
{
    const qint64 count = m_document ? m_document->pageCount() : 0;
    if (count <= 0)
        return {};
    // Clamped in a local copy, as this method is const; editingPages is the one that corrects the
    // member.
    const qint64 editing = std::clamp<qint64>(m_startingPageInView, 0, count - 1);
    // The editing page comes first and is listed even when it is scrolled out of sight in
    // continuous mode.
    RZPDFPageList pages{m_document->pageAtIndex(int(editing))};
    if (m_layout.continuous) {
        // There is no visible area to go by without a window, so the first page stands in. It is
        // listed twice if it is also the editing page, which prepareForDrawing tolerates.
        if (!isInWindow()) {
            pages.push_back(m_document->pageAtIndex(0));
            return pages;
        }
        for (const qint64 i : m_layout.pageNosMeeting(m_document, visibleRect()))
            if (i != editing)
                pages.push_back(m_document->pageAtIndex(int(i)));
    } else if (m_layout.viewState == 1) {
        pages.push_back(m_document->pageAtIndex(int(m_layout.partnerPageNo(editing, count))));
    }
    return pages;
}

bool RZPDFDocDisplay::isPageInSight(const RZPDFPagePtr &page) const
{
    // Goes by visiblePages, so the editing page counts as in sight wherever the view is scrolled
    // to.
    const RZPDFPageList pages = visiblePages();
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

RZPDFPageList RZPDFDocDisplay::pagesInRect(const QRectF &rect) const
{
    // The rectangle matters in continuous mode alone; otherwise the layout fixes which pages are
    // shown.
    if (!m_layout.continuous)
        return visiblePages();
    const qint64 count = m_document ? m_document->pageCount() : 0;
    if (count <= 0)
        return {};
    if (!isInWindow())
        return {m_document->pageAtIndex(0)};
    RZPDFPageList pages;
    // Unlike visiblePages, this adds no editing page, so the list is empty when the rectangle
    // meets no page.
    for (const qint64 i : m_layout.pageNosMeeting(m_document, rect))
        pages.push_back(m_document->pageAtIndex(int(i)));
    return pages;
}

RZPDFPageList RZPDFDocDisplay::reallyVisiblePages() const
{
    return pagesInRect(visibleRect());
}

void RZPDFDocDisplay::prepareForDrawing()
{
    if (!m_setup || !m_document || m_document->pageCount() <= 0)
        return;
    prepareForDrawingPages(visiblePages());
}

void RZPDFDocDisplay::prepareForDrawingPages(const RZPDFPageList &pages)
{
    for (const RZPDFPagePtr &page : pages)
        prepareForDrawing(page);
}

void RZPDFDocDisplay::prepareForDrawing(const RZPDFPagePtr &page)
{
    // A page is announced to the editor once until resignViews empties the list; null and repeated
    // pages end here.
    if (!page || std::find(m_preparedPages.begin(), m_preparedPages.end(), page) != m_preparedPages.end())
        return;
    // Listed before the editor is told, so a nested call for the same page returns at once.
    m_preparedPages.push_back(page);
    // Notes left open show again with their page.
    editor().followPages(RZPDFDocDisplayEditor::PagesChange::Shown, page);
}

void RZPDFDocDisplay::resignViews()
{
    // With the list empty, the next prepareForDrawing announces the visible pages to the editor
    // again.
    m_preparedPages.clear();
    editor().followPages(RZPDFDocDisplayEditor::PagesChange::Dropped);
}
