// Zoom and view state of the document view.
#include "view/RZPDFDocDisplay.h"
#include "view/RZPDFDocDisplayDrawing.h"

#include "view/RZPDFDocDisplayNavigation.h"
#include "view/RZPDFDocScrollingView.h"

#include <algorithm>

// This is the page zoom times m_viewingScale, so a zoom of 2 with a viewing scale of 0.5 gives 1.
double RZPDFDocDisplay::currentViewingScale() const
{
    return double(zoom() * m_viewingScale);
}

// The centre of the visible part is read before the resize, because the resize can move what is in
// view.
void RZPDFDocDisplay::setZoom(float z)
{
    z = std::min(z, maximumZoom);
    z = std::max(z, minimumZoom);
    RZPDFDocScrollingView *scrollView = enclosingScrollView();
    const QPointF centre = (scrollView ? scrollView->documentVisibleRect() : visibleRect()).center();

    setFrameSizeKeepingBounds(m_bounds.size() * double(z * m_viewingScale));
    if (scrollView) {
        const QRectF visible = scrollView->documentVisibleRect();
        // The scroll target is a corner, so half the visible size, read again after the resize,
        // comes off the centre: (300, 400) with 200 by 100 visible gives (200, 350).
        scrollToPoint(centre - QPointF(visible.width() / 2, visible.height() / 2));
    }
    m_drawing->clearZoomedRenderCache();
    prepareForDrawing();

    m_currentZoom[size_t(m_layout.viewState)] = z;
    postScaleFactor();
    update();
}

void RZPDFDocDisplay::setViewState(int state)
{
    if (isInWindow())
        resignViews();
    const qint64 remembered = m_startingPageInView;
    // Anything but 0 or 1 becomes 0. setZoom uses this value as an index, so a negative one must
    // not get in.
    m_layout.viewState = (state == 0 || state == 1) ? state : 0;
    setFramingForNewSinglePage();
    m_navigation->linkForwardStack().clear();
    m_navigation->linkBackStack().clear();
    if (remembered != -1)
        setStartingPageInView(remembered);
    newPageDisplayedLeaveUndo(false, true);
    postScaleFactor();
}
