/*
 * Computes the framing rectangle of the view and the place of each page in it, for single pages or
 * pairs, paged or continuous. In continuous layout computeFramingBoundsRect caches the page
 * rectangles, and viewRectForPageNo and pageNosMeeting read that cache, so it must run again
 * whenever the document's pages or the layout settings change. Paged layout asks the document for
 * its bounds on each call. The pair arithmetic of pairStart underlies all placing of facing pages.
 */
#include "view/RZPDFPageLayout.h"

#include "model/RZPDFDocument.h"

#include <algorithm>
#include <cmath>
#include <ranges>
#include <utility>

namespace {

bool exists(qint64 index, qint64 count)
{
    return index >= 0 && index < count;
}

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2.
int rounded(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

// When page 0 opens a pair, starts are even: 3 gives 2 and 4 gives 4. Otherwise they are odd: 4
// gives 3 and 0 gives -1. Adding 2 before the second remainder keeps it at 0 or 1 for negative
// numbers.
qint64 RZPDFPageLayout::pairStart(qint64 pageNo) const
{
    if (facingPageOne)
        return pageNo - ((pageNo % 2) + 2) % 2;
    return (pageNo % 2) ? pageNo : pageNo - 1;
}

qint64 RZPDFPageLayout::partnerPageNo(qint64 pageNo, qint64 pageCount) const
{
    const qint64 start = pairStart(pageNo);
    const qint64 partner = pageNo == start ? pageNo + 1 : pageNo - 1;
    // Must come before the clamp, whose upper bound would otherwise lie below its lower one.
    if (pageCount <= 0)
        return 0;
    // With five pages and page 0 opening a pair, page 4 has partner 5, which is clamped back to 4.
    return std::clamp<qint64>(partner, 0, pageCount - 1);
}

bool RZPDFPageLayout::isLeftOfPair(qint64 pageNo) const
{
    const bool lower = pageNo == pairStart(pageNo);
    return pagesRightToLeft ? !lower : lower;
}

// Continuous layout works in two passes: the first sums heights and finds the widest page, the
// second places pages inside that frame. editingPage matters only in paged layout.
QRectF RZPDFPageLayout::computeFramingBoundsRect(const RZPDFDocument *document, qint64 editingPage)
{
    const qint64 count = document ? document->pageCount() : 0;
    QRectF rect;
    if (continuous) {
        // Each page's bounds read once: the framing and the page rectangles
        // below both go over every page.
        static const std::vector<QRectF> none;
        // The pointer is held to the end of the block because the reference below looks into what
        // it points to.
        const auto shared = count > 0 ? document->boundsOfPages() : nullptr;
        const std::vector<QRectF> &bounds = shared ? *shared : none;
        double height = 0, widest = 0;
        if (viewState == 1) {
            bool first = true;
            // Starting at -1 gives page 0 the second slot of a row of its own; the slot before it
            // fails exists and is skipped.
            for (qint64 start = facingPageOne ? 0 : -1; start < count; start += 2) {
                double pairHeight = 0;
                for (qint64 i : {start, start + 1}) {
                    if (!exists(i, count))
                        continue;
                    const QRectF b = bounds[size_t(i)];
                    pairHeight = std::max(pairHeight, b.height());
                    widest = std::max(widest, b.width());
                }
                height += pairHeight + (first ? 0 : pageGap);
                first = false;
            }
            // Both columns are given the widest page's width: 600 gives 2 * 600 + 6 = 1206.
            widest = count > 0 ? 2 * widest + pageGap : 0;
        } else {
            for (qint64 i = 0; i < count; ++i) {
                const QRectF b = bounds[size_t(i)];
                height += b.height() + (i > 0 ? pageGap : 0);
                widest = std::max(widest, b.width());
            }
        }
        if (height > 0)
            rect = QRectF(0, 0, widest + 2 * noteMargin, height);
        else
            rect = RZPDFDocument::defaultPageSizeWhenNone();

        // The page rectangles, from the top down.
        m_allPagesRect.assign(size_t(std::max<qint64>(count, 0)), QRectF());
        m_rowsDescend = std::none_of(bounds.begin(), bounds.end(), [](const QRectF &b) { return b.height() < 0; });
        const double width = rect.width();
        // With y up, the first page sits at the top, so y starts at the full height and is lowered
        // by each row and gap.
        double y = rect.height();
        if (viewState == 1) {
            for (qint64 start = facingPageOne ? 0 : -1; start < count; start += 2) {
                const qint64 lower = start, higher = start + 1;
                // The pair's width from the bounds read above; a slot without
                // a page counts as the document's size for a missing page.
                const auto boundsAt = [&](qint64 i) {
                    return exists(i, count) ? bounds[size_t(i)] : document->boundsOfPage(int(i));
                };
                const double pairWidth = exists(higher, count)
                    ? boundsAt(lower).width() + boundsAt(higher).width()
                    : 2 * boundsAt(lower).width();
                // The pair is as tall as its taller page, as the framing
                // counted it, so no page falls outside the bounds.
                double pairHeight = 0;
                QRectF lowerBounds, higherBounds;
                if (exists(lower, count))
                    pairHeight = std::max(pairHeight, (lowerBounds = bounds[size_t(lower)]).height());
                if (exists(higher, count))
                    pairHeight = std::max(pairHeight, (higherBounds = bounds[size_t(higher)]).height());
                // A missing partner counts as a page of the present one's width.
                if (!exists(lower, count))
                    lowerBounds = higherBounds;
                if (!exists(higher, count))
                    higherBounds = lowerBounds;
                // After this y is the bottom of the row, from which both pages are placed.
                y -= pairHeight;
                // For two pages 600 wide without a note margin, the width is 1206 and x0 is 3, so
                // the second page starts at 3 + 600 + 6 = 609.
                const double x0 = (width - pairWidth) / 2;
                double lowerX, higherX;
                if (pagesRightToLeft) {
                    higherX = x0;
                    lowerX = x0 + higherBounds.width() + pageGap;
                } else {
                    lowerX = x0;
                    higherX = x0 + lowerBounds.width() + pageGap;
                }
                // The shorter page is centred in the row: beside a page 800 tall, one of 600 sits
                // 100 above the row's bottom.
                if (exists(lower, count))
                    m_allPagesRect[size_t(lower)] =
                        QRectF(lowerX - noteMargin, y + (pairHeight - lowerBounds.height()) / 2,
                               lowerBounds.width(), lowerBounds.height());
                if (exists(higher, count))
                    m_allPagesRect[size_t(higher)] =
                        QRectF(higherX - noteMargin, y + (pairHeight - higherBounds.height()) / 2,
                               higherBounds.width(), higherBounds.height());
                y -= pageGap;
            }
        } else {
            for (qint64 i = 0; i < count; ++i) {
                const QRectF b = bounds[size_t(i)];
                y -= b.height();
                // The width includes the note margin on both sides, so taking one off leaves an x
                // that does not depend on it. With margin 150, widest page 600 and this page 400,
                // it is (900 - 400) / 2 - 150 = 100.
                m_allPagesRect[size_t(i)] = QRectF((width - b.width()) / 2 - noteMargin, y, b.width(), b.height());
                y -= pageGap;
            }
        }
    } else {
        const bool none = count <= 0;
        if (viewState == 1) {
            rect = none ? RZPDFDocument::defaultPageSizeWhenNone()
                        : document->boundsOfFacingPage(int(editingPage), facingPageOne);
            rect.moveTo(0, 0);
            rect.setWidth(rect.width() + pageGap + 2 * noteMargin);
        } else {
            rect = none ? RZPDFDocument::defaultPageSizeWhenNone() : document->boundsOfPage(int(editingPage));
            rect.moveTo(0, 0);
            rect.setWidth(rect.width() + 2 * noteMargin);
        }
    }
    // Added after the pages are placed, so the extra width lies on the right and does not shift
    // their centring.
    rect.setWidth(rect.width() + framingExtraWidth);
    return rect;
}

// In continuous layout this reads the cached rectangles, so computeFramingBoundsRect must have run
// for the present pages; an index beyond the cache gets the default page size.
QRectF RZPDFPageLayout::viewRectForPageNo(const RZPDFDocument *document, qint64 pageNo) const
{
    if (!document)
        return {};
    const qint64 count = document->pageCount();
    if (continuous) {
        if (exists(pageNo, count) && pageNo < qint64(m_allPagesRect.size()))
            return m_allPagesRect[size_t(pageNo)].translated(noteMargin, 0);
        return RZPDFDocument::defaultPageSizeWhenNone();
    }
    QRectF rect = document->boundsOfPage(int(pageNo));
    if (viewState != 1)
        return rect.translated(noteMargin, 0);

    const QRectF pair = document->boundsOfFacingPage(int(pageNo), facingPageOne);
    // Centres the page in the height of its pair, as the continuous layout does.
    rect.translate(0, (pair.height() - rect.height()) / 2);
    if (isLeftOfPair(pageNo)) {
        rect.translate(noteMargin, 0);
    } else {
        const qint64 start = pairStart(pageNo);
        const qint64 left = pagesRightToLeft ? start + 1 : start;
        // An empty left slot counts as wide as the page itself. When page 0 does not open a pair
        // and is 600 wide, reading left to right, it moves right by 606 plus the note margin.
        const double leftWidth = exists(left, count) ? document->boundsOfPage(int(left)).width() : rect.width();
        rect.translate(leftWidth + noteMargin + pageGap, 0);
    }
    return rect;
}

// Narrows the pages to a run of rows by two bisections, then tests each one exactly. If the cache
// does not fit the page count, or the rows may not descend, it tests every page.
std::vector<qint64> RZPDFPageLayout::pageNosMeeting(const RZPDFDocument *document, const QRectF &rect) const
{
    const qint64 count = document ? document->pageCount() : 0;
    qint64 first = 0, end = count;
    if (continuous && m_rowsDescend && qint64(m_allPagesRect.size()) == count) {
        // The lowest and highest y of the row that holds page i: a pair's
        // pages are centred in a band as tall as the taller one.
        const auto row = [&](qint64 i) {
            // QRectF calls the smaller y top, so in this y-up space top() is the lower edge and
            // bottom() the upper one.
            double low = m_allPagesRect[size_t(i)].top(), high = m_allPagesRect[size_t(i)].bottom();
            if (viewState == 1) {
                const qint64 start = pairStart(i);
                for (const qint64 j : {start, start + 1}) {
                    if (j == i || !exists(j, count))
                        continue;
                    low = std::min(low, m_allPagesRect[size_t(j)].top());
                    high = std::max(high, m_allPagesRect[size_t(j)].bottom());
                }
            }
            return std::pair{low, high};
        };
        // Rows go down the page without overlapping: the rows reaching
        // into the rectangle's height are one run of pages. Meeting is
        // judged on the rectangle normalized, so its height is too.
        const QRectF band = rect.normalized();
        // Skips the rows wholly above the band. For three pages 800 tall the rows begin at 1612,
        // 806 and 0; a band from 700 to 900 skips only the first, and the search below keeps the
        // other two. Whole rows are compared because the pages of a pair may differ in height,
        // which would break the order the bisection needs.
        first = *std::ranges::partition_point(std::views::iota(qint64(0), count),
                                              [&](qint64 i) { return row(i).first > band.bottom(); });
        end = *std::ranges::partition_point(std::views::iota(first, count),
                                            [&](qint64 i) { return row(i).second >= band.top(); });
    }
    std::vector<qint64> pageNos;
    // The run is judged by height alone and includes rows that merely touch the band, so each
    // page's own rectangle still decides.
    for (qint64 i = first; i < end; ++i)
        if (viewRectForPageNo(document, i).intersects(rect))
            pageNos.push_back(i);
    return pageNos;
}

// Leaves out the note margin and framingExtraWidth, unlike the framing rectangle, so only the
// pages and their gap are fitted.
QSizeF RZPDFPageLayout::sizeToFit(const RZPDFDocument *document, qint64 editingPage) const
{
    if (!document || document->pageCount() <= 0)
        return RZPDFDocument::defaultPageSizeWhenNone().size();
    if (viewState == 1) {
        const QSizeF pair = document->boundsOfFacingPage(int(editingPage), facingPageOne).size();
        return {pair.width() + pageGap, pair.height()};
    }
    return document->boundsOfPage(int(editingPage)).size();
}

bool RZPDFPageLayout::roughlyEqual(const QRectF &a, const QRectF &b)
{
    return rounded(a.x()) == rounded(b.x()) && rounded(a.y()) == rounded(b.y())
        && rounded(a.width()) == rounded(b.width()) && rounded(a.height()) == rounded(b.height());
}
