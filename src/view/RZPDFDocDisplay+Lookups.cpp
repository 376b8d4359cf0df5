// Lookups of the document view: the page at the centre or under a point,
// the pages a page command applies to, conversions to and from other widgets.
#include "view/RZPDFDocDisplay.h"

#include "model/RZPDFPage.h"
#include "view/RZPDFDocScrollingView.h"
#include "render/RZPDFViewGeometry.h"

#include <QApplication>

#include <cmath>
#include <limits>

qint64 RZPDFDocDisplay::pageNoCurrentlyClosestToCenter() const
{
    const RZPDFDocScrollingView *scrollView = enclosingScrollView();
    if (!scrollView || !m_document)
        return 0;
    const QRectF visible = scrollView->documentVisibleRect();
    // The framing's extra width sits right of the pages: measured from the
    // visible centre, a centred facing pair would always have its right
    // page nearer. Measure from the middle of the pages' own width.
    const QPointF centre = visible.center() - QPointF(RZPDFPageLayout::framingExtraWidth / 2, 0);
    qint64 best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const RZPDFPagePtr &page : pagesInRect(visible)) {
        const qint64 pageNo = m_document->indexOfPage(page);
        if (pageNo < 0)
            continue;
        const QPointF d = viewRectForPageNo(pageNo).center() - centre;
        const double distance = d.x() * d.x() + d.y() * d.y();
        // Strictly nearer (beyond rounding): on a tie the page listed first stays.
        if (distance < bestDistance - 1e-6) {
            bestDistance = distance;
            best = pageNo;
        }
    }
    return best;
}

qint64 RZPDFDocDisplay::selectedPageAtPoint(const QPointF &p) const
{
    const qint64 count = m_document ? m_document->pageCount() : 0;
    const qint64 editing = startingPageInView();
    if (count <= 0)
        return editing;
    if (layout().continuous) {
        for (qint64 i = count - 1; i >= 0; --i)
            if (viewRectForPageNo(i).contains(p))
                return i;
        // Between pages: the nearest centre, the later page on a tie.
        float best = 10000.0f;
        qint64 answer = 0;
        for (qint64 i = count - 1; i >= 0; --i) {
            const QPointF c = viewRectForPageNo(i).center();
            const float d = float(std::hypot(c.x() - p.x(), c.y() - p.y()));
            if (d < best) {
                best = d;
                answer = i;
            }
        }
        return answer;
    }
    if (layout().viewState == 1) {
        const qint64 partner = layout().partnerPageNo(editing, count);
        const QRectF partnerRect = viewRectForPageNo(partner);
        const QRectF editingRect = viewRectForPageNo(editing);
        const auto distance = [&p](const QRectF &r) {
            return std::hypot(r.center().x() - p.x(), r.center().y() - p.y());
        };
        if (partnerRect != editingRect && distance(partnerRect) < distance(editingRect))
            return partner;
    }
    return editing;
}

bool RZPDFDocDisplay::isThumbsViewEarlierInResponderChain() const
{
    const QWidget *top = window();
    if (!isInWindow() || !top)
        return false;
    // The focus chain of the window: its focus widget and its ancestors.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != top)
        focus = top->focusWidget();
    for (QWidget *w = focus; w; w = w->parentWidget()) {
        if (w->inherits("RZPDFThumbDisplay"))
            return true;
        if (qobject_cast<RZPDFDocDisplay *>(w))
            return false;
    }
    return false;
}

RZPDFPageList RZPDFDocDisplay::combinedSelectedPages()
{
    // The thumbnails' own selection takes part once the sidebar lists pages.
    return editingPages();
}

QRectF RZPDFDocDisplay::convertRectOnPageNoToView(const QRectF &rect, qint64 pageNo, const QWidget *view) const
{
    const QRectF inWidget = geometry().viewToWidget(RZPDFViewGeometry::pageToView(rect, viewRectForPageNo(pageNo)));
    if (!view || view == this)
        return inWidget;
    const QPointF offset = view->mapFromGlobal(mapToGlobal(QPointF(0, 0)));
    return inWidget.translated(offset);
}

QPointF RZPDFDocDisplay::pageConvertPointFromView(const QPointF &point, const QWidget *view) const
{
    const QWidget *from = view ? view : window();
    const QPointF inWidget = from == this ? point : mapFromGlobal(from->mapToGlobal(point));
    return geometry().widgetToPage(inWidget, viewRectForPageNo(m_startingPageInView));
}
